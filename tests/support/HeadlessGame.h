#pragma once
// What a headless run of the game's states stands on: a fresh log
// captured, the shipped content read from the source tree, the saves and the
// user settings in a temp folder, a hand-moved clock and a renderer that
// records. Tests take it through HeadlessStates; a helper program of the
// tests stands on it alone.
#include "app/states/BaseGameState.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "input/FakeClock.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/TempFolder.h"
#include "ui/UIObject.h"
#include <filesystem>
#include <string>

class HeadlessGame {
public:
    HeadlessGame() : config(GameConfig::DefaultsOnly{}) {
        g = EngineGlobals::getInstance();
        g->gameConfig = &config;
        useAssets(VORRICK_SOURCE_DIR L"/Assets");
        config.saveFolder = (folder.path / "Saves").wstring() + L"/";
        config.configPath = (folder.path / "user_config.txt").wstring();
        std::filesystem::create_directories(folder.path / "Saves");
    }
    virtual ~HeadlessGame() {
        InputSystem::flushDeferred();
        g->gameConfig = nullptr;
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    void useAssets(const std::wstring& path) {
        config.fallbackDirectory = path;
        config.searchFolders.clear();
    }
    // One frame of the state at the clock's time, and what the frame deferred.
    int frameOf(BaseGameState& state) {
        g->timer->tick();
        const int result = state.Process();
        InputSystem::flushDeferred();
        UIObject::flushDeferredDeletes();
        return result;
    }

    // A fresh log before the capture attaches to it.
    struct FreshLog {
        FreshLog() { DebugOutput::destroyInstance(); }
    } freshLog;
    TempFolder folder;
    GameConfig config;
    LogCapture log;
    EngineGlobals* g = nullptr;
    FakeClock clock;
    RecordingRenderer renderer;
};
