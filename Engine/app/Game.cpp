/*
 * Brings the engine's subsystem objects up, drives the frame loop and takes the objects down
 * again. init() creates them in dependency order and stores them in globals, picking the first
 * state but leaving its entry to run(). Each pass of run() drains window messages, ticks the
 * timer, then calls Process and Render on globals->currentState, which changeState() may swap in
 * between. Window messages come back through the published Game into windowProc(), which shares
 * that state pointer and the quit flag with the loop. shutdown() comes after the loop and joins
 * the background terrain step before it deletes anything.
 */
#include "app/Game.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/FrameRateCalculator.h"
#include "core/GameConfig.h"
#include "core/ContentManager.h"
#include "app/states/GameCommands.h"
#include "app/states/GameStateIntro.h"
#include "app/states/GameStateLoading.h"
#include "app/states/GameStateMenu.h"
#include "app/states/GameStatePlaying.h"
#include "core/InputSystem.h"
#include "core/StopWatch.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "app/states/WindowManager.h"
#include "render/BackBuffer.h"
#include "render/D3DGlobals.h"
#include "render/ShaderManager.h"
#include "render/Text.h"
#include "sound/SoundSystem.h"
#include "scripting/ScriptingEngine.h"
#include "ui/UIGpuRenderer.h"
#include "world/generation/Noise.h"
#include "world/terrain/Terrain.h"
#include "Platform/Window/Diagnostics.h"
#include "Platform/Window/PlatformWindow.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {
// Set by init() once the window exists. shutdown() and the destructor clear it just when it still
// points at the Game being torn down, so another instance's entry is left alone.
Game* publishedGame = nullptr;

void logInfo(const wchar_t* text) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"%s", text);
}

// Nulling the pointer lets later null checks see that the object is gone, and makes a second call
// harmless, since deleting null does nothing.
template <typename T>
void deleteAndClear(T*& pointer) {
    delete pointer;
    pointer = nullptr;
}

// Release() runs while the object is still whole, then the destructor. Null is skipped, which is
// the case when start-up stopped before the state was created.
template <typename State>
void releaseAndDelete(State*& state) {
    if (!state)
        return;
    state->Release();
    deleteAndClear(state);
}
}

Game* Game::published() {
    return publishedGame;
}

Game::Game() {
    globals->instanceHandle = this;
    currentState = nullptr;
    quit = false;
}

Game::~Game() {
    if (publishedGame == this)
        publishedGame = nullptr;
    DebugOutput::destroyInstance();
    // The stored function captured this Game, so it is emptied before the Game's memory goes away.
    globals->changeState = nullptr;
    EngineGlobals::destroyInstance();
}

// Does nothing until init() has created the loading state, and nothing again once shutdown() has
// deleted it.
void Game::showProgress(const wchar_t* text) {
    if (globals->loadingState)
        globals->loadingState->showProgress(text);
}

int Game::init() {
    DebugOutput* log = DebugOutput::getInstance();
    log->setOwnerThread();

    // With the error_code overload a failed query is reported in ec instead of thrown. The path is
    // relative, so the working directory decides whether the folder is found.
    std::error_code ec;
    const auto assets = std::filesystem::status("Assets/", ec);
    if (ec || !std::filesystem::exists(assets)) {
        log->printChannelPriority(eDebugChannelSystem, ePrioritySevere,
                                  L"The game is missing an Assets folder.  Running from the wrong folder? Exiting.\n");
        return 1;
    }

    logInfo(L"-- Initializing Game Config...\n");
    globals->gameConfig = new GameConfig();
    logInfo(L"-- Initializing Game Commands...\n");
    globals->gameCommands = new GameCommands(globals->gameConfig->getAssetPath(L"Data/commands.txt"));

    // The seed has a resolution of whole seconds: two starts within the same second get the same
    // sequence.
    globals->random = new std::mt19937(static_cast<uint32_t>(std::time(nullptr)));

    logInfo(L"-- Initializing Timer...\n");
    globals->timer = new Timer();
    globals->timer->timeScale = 1.0f;
    globals->timer->start();
    // A first tick is taken before the calculator's first update, the same order run() keeps in
    // each frame.
    globals->timer->tick();

    globals->frameRateCalculator = new FrameRateCalculator(globals->timer);
    globals->frameRateCalculator->update();
    globals->windowManager = new WindowManager();
    globals->stopWatch = new StopWatch();

    logInfo(L"Initializing Game...\n");
    logInfo(L"Initializing Window...\n");
    WindowManager* wm = globals->windowManager;
    if (!wm->createWindow())
        return 1;
    // Published before the procedure is installed, so the first message through it already finds
    // the Game.
    publishedGame = this;
    PlatformWindow* window = wm->window();
    // The procedure captures nothing and asks published() for each message. Once shutdown() has
    // cleared the pointer, late messages get the default handling instead of reaching a Game that
    // is being torn down.
    window->setProcedure([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (Game* game = Game::published())
            return game->windowProc(h, m, w, l);
        return PlatformWindow::defaultProcedure(h, m, w, l);
    });

    D3DGlobals* d3d = D3DGlobals::getInstance();
    const bool contextReady = window->createGLContext(4, 5);
    // The && keeps createDevice() from running without a context. The swap callback holds the raw
    // window pointer, so the window must outlive the device, an order shutdown() keeps.
    const bool deviceReady = contextReady && d3d->createDevice([window] { window->swapBuffers(); }, wm->clientWidth,
                                                               wm->clientHeight, globals->gameConfig->fullscreen);
    if (!deviceReady) {
        // d3d->failure is read just when createDevice() has run; without a context the cause is
        // NoContext.
        const gpu::DeviceFailure why = contextReady ? d3d->failure : gpu::DeviceFailure::NoContext;
        log->printChannelPriority(
            eDebugChannelSystem, ePrioritySevere,
            L"DirectX has failed to initialize. DirectX 11 is required for Vorrick. Exiting. Error #%d\n", int(why));
        Diagnostics::run(FileSystem::userDataFolder() / "Halvane");
        return 1;
    }
    d3d->setViewport(wm->clientWidth, wm->clientHeight);
    // The swap chain's buffer as the frame's last target (tone mapping).
    d3d->backBuffer = new BackBuffer();

    globals->shaderManager = new ShaderManager(globals->gameConfig->textureFilter);

    logInfo(L"-- Initializing Font...\n");
    globals->text = new Text();

    logInfo(L"Initializing Caldrith Scripting Engine\n");
    scriptingEngine = new ScriptingEngine();
    globals->scriptingEngine = scriptingEngine;
    scriptingEngine->start();

    // Created ahead of the slower steps, because showProgress() has no effect without it.
    globals->loadingState = new GameStateLoading();
    globals->changeState = [this](int state) { changeState(state); };

    showProgress(L"Initializing Content Manager...");
    logInfo(L"Initializing Content Manager...\n");
    globals->contentManager = new ContentManager();
    // Must exist before the three states below, as each is constructed with a reference to it.
    uiRenderer = std::make_unique<UIGpuRenderer>();

    showProgress(L"Creating Game States...");
    globals->playingState = new GameStatePlaying(*uiRenderer);
    globals->introState = new GameStateIntro(*uiRenderer);
    globals->menuState = new GameStateMenu(*uiRenderer);

    showProgress(L"Initializing Sound System...");
    logInfo(L"Initializing Sound System...\n");
    globals->soundSystem = new SoundSystem();
    globals->soundSystem->progress = [this](const std::wstring& text) { showProgress(text.c_str()); };
    // Interface sounds by name: an effect plays flat, else a stereo track once.
    uiRenderer->soundHook = [](const std::wstring& name) {
        // Looked up at each call rather than captured, so a sound system that is not there simply
        // means no sound.
        SoundSystem* sounds = EngineGlobals::getInstance()->soundSystem;
        if (!sounds)
            return;
        if (Sound* effect = sounds->getSound(name))
            effect->play();
        else if (Sound* track = sounds->getStereoSound(name))
            track->playStereo(false);
    };

    bool skipMenu = false;
    // The file's presence is the whole switch; its content is not read. It makes the playing state
    // the first one and also keeps the sound system from being initialized below.
    if (FILE* f = std::fopen("skipmenu.txt", "r")) {
        std::fclose(f);
        skipMenu = true;
    }
    // Without a device the game runs on silent: every look-up gives none.
    if (!skipMenu && !globals->gameConfig->disableSound && globals->soundSystem->Initialize()) {
        // Reached when the menu is not skipped, the config allows sound and Initialize()
        // succeeded, tested in that order.
        globals->soundSystem->loadSoundList();
        globals->soundSystem->setStarted(true);
    }

    logInfo(L"Initializing Game State Menu\n");
    showProgress(L"Initializing Intro...");
    globals->introState->Initialize();
    showProgress(L"Initializing Menu...");
    globals->menuState->Initialize();
    showProgress(L"Initializing Playing...");
    globals->playingState->Initialize();

    initGradientNoise();
    // Build threads and their heap, readied behind the intro before the
    // player asks for a world; the title screen does not wait for them.
    Terrain::prepareProcessInBackground();

    // The state is merely chosen here. run() makes it current and calls its Enter().
    firstState = skipMenu ? static_cast<BaseGameState*>(globals->playingState)
                          : static_cast<BaseGameState*>(globals->introState);
    return 0;
}

int Game::run() {
    logInfo(L"Starting Run Loop...\n");
    // The pointer is kept twice, here and in globals. The loop and windowProc() read the copy in
    // globals, so both must change together, as changeState() also does.
    currentState = firstState;
    globals->currentState = currentState;
    if (currentState)
        currentState->Enter();
    // With no window manager the pointer is null and the loop runs without handling messages.
    PlatformWindow* window = globals->windowManager ? globals->windowManager->window() : nullptr;
    for (;;) {
        bool quitMessage = false;
        MSG msg;
        while (window && window->peekMessage(msg)) {
            quitMessage = msg.message == WM_QUIT;
            window->dispatchMessage(msg);
        }
        DebugOutput::getInstance()->flushQueue();
        if (quitMessage)
            break;
        globals->timer->tick();
        globals->frameRateCalculator->update();
        // globals->currentState is read afresh for Process and for Render, because Process may
        // change the state. The new state, already entered, then renders in the same frame. A
        // nonzero result from either call ends the loop.
        if (globals->currentState && globals->currentState->Process() != 0)
            break;
        if (globals->currentState && globals->currentState->Render() != 0)
            break;
        InputSystem::flushDeferred();
        // Tested at the end of the pass, so a close request seen while draining messages still
        // lets the current frame finish.
        if (quit)
            break;
    }
    if (globals->currentState)
        globals->currentState->Leave();
    // Breaking out on a state's result skips the flush inside the loop, and Leave() has run since,
    // so the deferred work is flushed once more.
    InputSystem::flushDeferred();
    return 0;
}

void Game::changeState(int state) {
    if (globals->inputSystem)
        globals->inputSystem->resetKeyStates();
    // The old state is left while currentState still points at it; the new one is entered after
    // both pointers have moved, so code called from Enter() sees itself as current.
    if (currentState)
        currentState->Leave();
    switch (state) {
        case 0:
            currentState = globals->introState;
            break;
        case 1:
            currentState = globals->menuState;
            break;
        case 2:
            currentState = globals->playingState;
            break;
        // An unknown number keeps the current state, which has been left above and is entered
        // again below.
        default:
            break;
    }
    globals->currentState = currentState;
    if (currentState)
        currentState->Enter();
}

void Game::shutdown() {
    // A start-up step still readying build threads ends before anything goes.
    Terrain::joinBackgroundPrepare();
    // Cleared first, so that nothing reaches a state through these pointers while the states are
    // being deleted.
    currentState = nullptr;
    globals->currentState = nullptr;
    if (publishedGame == this)
        publishedGame = nullptr;

    releaseAndDelete(globals->introState);
    releaseAndDelete(globals->menuState);
    releaseAndDelete(globals->playingState);
    InputSystem::flushDeferred();
    // The states were built with a reference to this renderer, so it goes after them.
    uiRenderer.reset();

    deleteAndClear(globals->loadingState);
    // The playing state's Leave stopped the sound thread; the destructor
    // stops one that is still running.
    deleteAndClear(globals->soundSystem);
    deleteAndClear(globals->timer);
    deleteAndClear(globals->frameRateCalculator);
    deleteAndClear(globals->text);
    deleteAndClear(globals->random);

    deleteAndClear(globals->gameCommands);
    if (globals->gameConfig) {
        // Saving needs the live object, so it comes before the delete. The null check covers a
        // start-up that stopped before the config was created.
        globals->gameConfig->save();
        deleteAndClear(globals->gameConfig);
    }
    // After the states (their objects may still call scripts) and before the
    // content manager: script content outlives the interpreter.
    if (scriptingEngine) {
        scriptingEngine->shutdown();
        globals->scriptingEngine = nullptr;
        deleteAndClear(scriptingEngine);
    }

    deleteAndClear(globals->stopWatch);
    deleteAndClear(globals->contentManager);
    deleteAndClear(globals->shaderManager);

    if (D3DGlobals* d3d = D3DGlobals::getInstance()) {
        // The back buffer is deleted while the device still exists, then the device is released
        // and its singleton destroyed.
        delete d3d->backBuffer;
        d3d->backBuffer = nullptr;
        d3d->release();
        D3DGlobals::destroyInstance();
    }
    // The context goes after the device that was created on it, and before the window manager,
    // through which the window is reached.
    if (globals->windowManager && globals->windowManager->window())
        globals->windowManager->window()->deleteGLContext();
    deleteAndClear(globals->windowManager);
}

// With left 100 and right 500 the width of 400 is raised to 800 and right becomes 900. With top 50
// and bottom 1050 the height of 1000 is kept and bottom stays.
void Game::clampSizingRect(RECT& rect) {
    const int width = std::max(800, rect.right - rect.left);
    const int height = std::max(600, rect.bottom - rect.top);
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
}

LRESULT Game::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BaseGameState* state = globals->currentState;
    switch (message) {
        case WM_INPUT:
        case WM_KEYDOWN:
            // A result of 0 means the state has consumed the message. Anything else, or having no
            // state, passes it on to the default procedure.
            if (state && state->handleMessage(window, message, wParam, lParam) == 0)
                return 0;
            break;
        case WM_SIZE: {
            const int width = loWord(lParam);
            const int height = hiWord(lParam);
            // Minimizing reports 0 by 0. Returning here keeps the last real size, so the viewport
            // and buffers are not resized to nothing.
            if (width == 0 && height == 0)
                return 0;
            if (WindowManager* wm = globals->windowManager) {
                wm->clientWidth = static_cast<float>(width);
                wm->clientHeight = static_cast<float>(height);
            }
            if (state)
                state->windowResize(width, height);
            D3DGlobals* d3d = D3DGlobals::getInstance();
            d3d->setViewport(static_cast<float>(width), static_cast<float>(height));
            // One resize of the swap chain's buffer, its views following it.
            if (d3d->backBuffer)
                d3d->backBuffer->resize(static_cast<float>(width), static_cast<float>(height));
            else if (d3d->swapChain)
                d3d->swapChain->resizeBuffers(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
            return 0;
        }
        case WM_SETFOCUS:
            if (state)
                state->setWindowFocus();
            return 0;
        case WM_KILLFOCUS:
            if (state)
                state->loseWindowFocus();
            return 0;
        case WM_CLOSE:
            // Just a flag: run() ends the loop after the frame, and returning 0 keeps the default
            // procedure out of it.
            quit = true;
            return 0;
        case WM_SYSCOMMAND: {
            // Windows uses the low four bits of the command internally, so they are masked off
            // before comparing: 0xF062 becomes 0xF060, which is SC_CLOSE. Closing still goes on to
            // the default procedure, while the screen saver and monitor power requests are
            // swallowed here.
            const WPARAM command = wParam & 0xFFF0;
            if (command == SC_CLOSE)
                quit = true;
            else if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
                return 0;
            break;
        }
        // For this message lParam points at the drag rectangle, which is changed in place.
        case WM_SIZING:
            if (lParam)
                clampSizingRect(*reinterpret_cast<RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return PlatformWindow::defaultProcedure(window, message, wParam, lParam);
}
