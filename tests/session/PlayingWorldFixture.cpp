/*
 * Sets up and drives a playing state for tests. The constructor points the shared globals at the
 * fixture's own config and random generator, which the state needs before enter() creates it.
 * Settings from localSession() go into enter(), and frame() or runUntil() then moves the session
 * on.
 */
#include "session/PlayingWorldFixture.h"
#include "core/DebugOutput.h"
#include "core/Timer.h"
#include <chrono>

PlayingWorldFixture::FreshLog::FreshLog() {
    // Members are built in declaration order, so this runs before `log` starts capturing.
    DebugOutput::destroyInstance();
}

PlayingWorldFixture::PlayingWorldFixture() {
    config.fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
    config.searchFolders.clear();
    config.autoSaveTime = 60.0f;
    globals->gameConfig = &config;
    globals->random = &random;
}

PlayingWorldFixture::~PlayingWorldFixture() {
    // The state goes first, while the globals it may use are still set.
    state.reset();
    globals->playingState = nullptr;
    globals->currentState = nullptr;
    globals->gameConfig = nullptr;
    globals->random = nullptr;
}

PlayingSession::Settings PlayingWorldFixture::localSession(const std::wstring& worldName, int workers) const {
    PlayingSession::Settings s;
    s.worldName = worldName;
    s.tcpPort = 0;
    s.workerCount = workers;
    s.server.udpPort = 0;
    s.server.listenAddress = "127.0.0.1";
    s.server.timeFilePath = (folder.path / "no-timedata.txt").wstring();
    s.server.saveFolder = (folder.path / "saves").wstring();
    // The host numbers the object types from the same content.
    const GameConfig* assets = &config;
    // Holds a pointer to the fixture's config, so the settings must not be used after the fixture
    // is gone.
    s.server.assetResolver = [assets](const std::wstring& relative) { return assets->getAssetPath(relative); };
    return s;
}

void PlayingWorldFixture::enter(const PlayingSession::Settings& settings) {
    state = std::make_unique<GameStatePlaying>(renderer);
    state->Initialize();
    // The size of the window the HUD is laid out in.
    state->windowResize(1920, 1080);
    state->setNextSession(settings);
    globals->currentState = state.get();
    globals->playingState = state.get();  // the scripts' block size
    state->Enter();
}

void PlayingWorldFixture::frame() {
    clock.advance(1.0 / 60.0);
    globals->timer->tick();
    state->Process();
}

bool PlayingWorldFixture::runUntil(const std::function<bool()>& done, double seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // Checked only between frames, so a slow frame can overrun the bound; a condition that
        // already holds runs no frame.
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        frame();
    }
    return true;
}
