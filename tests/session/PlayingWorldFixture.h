#pragma once
#include "app/states/GameStatePlaying.h"
#include "app/session/PlayingSession.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "input/FakeClock.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/TempFolder.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>

// The real playing state without a window: the shipped content, a world on
// the in-process host in a temp folder, and frames run on a hand-moved
// clock. The globals it sets are cleared again when the test ends.
class PlayingWorldFixture : public ::testing::Test {
protected:
    PlayingWorldFixture();
    ~PlayingWorldFixture() override;

    // A session on the in-process host on free ports, saving under the
    // temp folder.
    PlayingSession::Settings localSession(const std::wstring& worldName, int workers = 3) const;
    // A playing state that starts the session on its first Enter.
    void enter(const PlayingSession::Settings& settings);
    // One frame of 1/60 s.
    void frame();
    // Frames until `done` holds; false when `seconds` of real time passed
    // first (the world's threads run on real time).
    bool runUntil(const std::function<bool()>& done, double seconds);
    bool runUntilEntered() { return runUntil([this] { return state->isWorldEntered(); }, 280.0); }

    // A fresh log for each test, captured from the start.
    struct FreshLog {
        FreshLog();
    } freshLog;
    LogCapture log;
    TempFolder folder;
    GameConfig config{GameConfig::DefaultsOnly{}};
    std::mt19937 random;
    EngineGlobals* globals = EngineGlobals::getInstance();
    FakeClock clock;
    RecordingRenderer renderer;
    std::unique_ptr<GameStatePlaying> state;
};
