/*
 * Drives the three real game states, the state switch, the window procedure and the device
 * start-up inside one process with no window. The fixture wires a Game to the shared EngineGlobals
 * and steps a fake clock by hand, so timelines and key presses run without waiting. Log lines
 * arrive through a debugger sink, and the tests read state changes and failure reasons from them.
 * EngineGlobals, DebugOutput and D3DGlobals are process-wide, so each test has to clear or destroy
 * what it put there before its own locals go.
 */
#include "../input/FakeClock.h"
#include "support/RecordingRenderer.h"
#include "app/Game.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "app/states/GameStateIntro.h"
#include "app/states/GameStateMenu.h"
#include "app/states/GameStatePlaying.h"
#include "core/InputSystem.h"
#include "support/TempFolder.h"
#include "app/states/WindowManager.h"
#include "render/D3DGlobals.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
// The test's own context for the device layer; no X11 types wanted.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace {
// The three real states, headless (no window, no device), with the Game's
// state switch and a captured log.
class GameShellTest : public ::testing::Test {
protected:
    // The configuration is put into the globals before Game is built, then the globals are fetched
    // and filled again afterwards, so nothing rests on the pointer taken before Game's constructor
    // ran. The window manager, the states and the switch callback need those globals and come
    // after.
    GameShellTest() : folder(true), config(GameConfig::DefaultsOnly{}) {
        log = DebugOutput::getInstance();
        log->setDebuggerSink([this](const std::wstring& l) { lines.push_back(l); });
        log->setOwnerThread();
        g = EngineGlobals::getInstance();
        g->gameConfig = &config;
        clock = std::make_unique<FakeClock>();
        clock->advance(5.0);
        game = std::make_unique<Game>();
        g = EngineGlobals::getInstance();
        g->gameConfig = &config;
        g->timer = clock->timer.get();
        g->windowManager = new WindowManager();
        // States request a change by number through this callback: 0 is the intro, 1 the menu, 2
        // the playing state. It goes to the fixture's Game, so a change made inside Process takes
        // the same path as a direct call.
        g->changeState = [this](int s) { game->changeState(s); };
        g->playingState = new GameStatePlaying(renderer);
        g->introState = new GameStateIntro(renderer);
        g->menuState = new GameStateMenu(renderer);
        g->introState->Initialize();
        g->menuState->Initialize();
        g->playingState->Initialize();
        // Drops whatever the setup logged, so stateLines() holds only what the test itself causes.
        lines.clear();
    }
    // The order matters: the borrowed pointers are cleared while the globals still exist, then the
    // shutdown runs, then Game goes. The log sink writes into this fixture's lines, which is still
    // alive throughout because members are destroyed only after this body.
    ~GameShellTest() override {
        // The fixture owns the configuration and the clock, not the Game.
        g->gameConfig = nullptr;
        g->timer = nullptr;
        game->shutdown();
        game.reset();  // deletes the logger and the globals
    }
    // Picks the state change lines in log order and cuts off everything before "Now", keeping the
    // trailing newline. A line with "game state" in it must also contain "Now", since substr
    // throws on npos.
    std::vector<std::wstring> stateLines() const {
        std::vector<std::wstring> out;
        for (const auto& l : lines)
            if (l.find(L"game state") != std::wstring::npos)
                out.push_back(l.substr(l.find(L"Now")));
        return out;
    }

    RecordingRenderer renderer;
    TempFolder folder;
    GameConfig config;
    // Both raw pointers are borrowed from singletons and dangle once game.reset() has run.
    DebugOutput* log;
    EngineGlobals* g;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<Game> game;
    std::vector<std::wstring> lines;
};
}

TEST_F(GameShellTest, StateChangesLeaveThenEnterAndInitialEnterRunsOnce) {
    // Game and the globals each hold the current state. No changeState has run yet, so both are
    // set by hand, and Enter is called directly; that is why the log starts with an entry and no
    // leaving line.
    game->currentState = g->introState;
    g->currentState = g->introState;
    g->introState->Enter();
    ASSERT_NE(g->introState->titlePicture, nullptr) << "the first entry runs InitialEnter";
    EXPECT_EQ(g->uiManager, g->introState->getUIManager());
    EXPECT_EQ(g->inputSystem, g->introState->getInputSystem());

    g->introState->getInputSystem()->keyStates->state['A'] = InputSystem::eKeyHeld;
    game->changeState(1);
    EXPECT_EQ(g->introState->getInputSystem()->keyStates->state['A'], InputSystem::eKeyUp)
        << "the keys of the state left are reset";
    EXPECT_EQ(g->currentState, g->menuState);
    EXPECT_EQ(g->inputSystem, g->menuState->getInputSystem());
    game->changeState(7);  // not a state: leaves and enters the current one again
    game->changeState(0);
    // Kept to compare by address: a second InitialEnter would put a new widget in this field.
    UISprite* title = g->introState->titlePicture;
    game->changeState(2);
    game->changeState(0);
    EXPECT_EQ(g->introState->titlePicture, title) << "InitialEnter does not run again";

    // Eleven lines: one from the direct Enter, then a leave and an enter for each of the five
    // changeState calls, including the one with 7.
    EXPECT_EQ(stateLines(),
              (std::vector<std::wstring>{L"Now entering game state: Intro\n", L"Now leaving game state: Intro\n",
                                         L"Now entering game state: Menu\n", L"Now leaving game state: Menu\n",
                                         L"Now entering game state: Menu\n", L"Now leaving game state: Menu\n",
                                         L"Now entering game state: Intro\n", L"Now leaving game state: Intro\n",
                                         L"Now entering game state: Playing\n", L"Now leaving game state: Playing\n",
                                         L"Now entering game state: Intro\n"}));
}

TEST_F(GameShellTest, TheIntroRunsItsTimelineIntoTheMenu) {
    game->currentState = g->introState;
    g->currentState = g->introState;
    g->introState->Enter();
    GameStateIntro* intro = g->introState;
    // Processes whatever state is current rather than the intro, so a frame after the switch goes
    // to the new state.
    auto frame = [&](double seconds) {
        clock->advance(seconds);
        g->currentState->Process();
    };
    // Ten frames of 0.1 s end the fade-in. The opacity is compared with a tolerance because the
    // steps add up in floating point.
    for (int i = 0; i < 10; ++i)
        frame(0.1);
    EXPECT_NEAR(intro->titlePicture->controller.opacity, 1.0f, 1e-3) << "faded in over one second";
    EXPECT_EQ(intro->engineCaption, nullptr);
    // Twenty more frames bring the total to 3 s: the first step fires at 2 s and creates the
    // captions, and the title's fade has then had its full second.
    for (int i = 0; i < 20; ++i)  // step 0 at 2 s, the title fades out over one second
        frame(0.1);
    ASSERT_NE(intro->engineCaption, nullptr);
    EXPECT_EQ(intro->introStep, 1);
    // Both captions centred across the screen, "Powered By" above.
    for (UIStaticText* caption : {intro->engineCaption, intro->poweredByCaption}) {
        EXPECT_TRUE(caption->centeredText);
        // 960 is half of the 1920 units of width that the interface is laid out in.
        EXPECT_FLOAT_EQ(caption->controller.position[0], 960.0f);
    }
    EXPECT_LT(intro->poweredByCaption->controller.position[1], intro->engineCaption->controller.position[1]);
    EXPECT_EQ(intro->engineCaption->text, L"The Caldrith Engine");
    EXPECT_EQ(intro->poweredByCaption->fontName, L"VorrickChat");
    EXPECT_EQ(g->currentState, intro);
    // At most 4 s more. The bound makes a stuck intro fail the check below instead of looping for
    // ever.
    for (int i = 0; i < 40 && g->currentState == intro; ++i)  // 2.5 s, then the last fades
        frame(0.1);
    EXPECT_EQ(g->currentState, g->menuState);
    // Back in the intro later: faded-out widgets only, and it stays there.
    game->changeState(0);
    // Half a second of frames would show a finished timeline that still asks for the menu on each
    // Process.
    for (int i = 0; i < 5; ++i)
        frame(0.1);
    EXPECT_EQ(g->currentState, intro);
}

TEST_F(GameShellTest, SkipIntroLeavesAtOnceOnItsKey) {
    game->currentState = g->introState;
    g->currentState = g->introState;
    g->introState->Enter();
    InputSystem* input = g->introState->getInputSystem();
    // 27 is the virtual key code of Escape. The binding is written straight into the map, so
    // finalizeBindings runs before the key is pressed.
    input->comboToAction[27] = L"SKIP INTRO";
    input->finalizeBindings();
    input->keyStates->state[27] = InputSystem::eKeyWentDown;
    clock->advance(0.1);
    g->introState->Process();
    EXPECT_EQ(g->currentState, g->menuState);
}

TEST_F(GameShellTest, EveryEntryOfThePlayingStateRebuildsItsInputUserBindingsFirst) {
    config.userKeybinds[L"F3"] = L"Gamestate 2";
    game->currentState = g->playingState;
    g->currentState = g->playingState;
    g->playingState->Enter();
    InputSystem* first = g->inputSystem;
    ASSERT_NE(first, nullptr);
    // 114 is the virtual key code of F3. The action's number is one above the state's index, so
    // "Gamestate 2" leads to changeState(1), the menu.
    first->keyStates->state[114] = InputSystem::eKeyWentDown;
    clock->advance(0.1);
    g->playingState->Process();
    EXPECT_EQ(g->currentState, g->menuState);
    // A binding added since the first entry is there after the second: the
    // bindings were read again, not kept.
    config.userKeybinds[L"F4"] = L"Gamestate 1";
    game->changeState(2);
    ASSERT_NE(g->inputSystem, nullptr);
    // 115 is F4, which was bound only after the first entry.
    EXPECT_EQ(g->inputSystem->comboToAction.count(115), 1u);
    // The deferred list is static and outlives the fixture; the next test needs it empty at its
    // start.
    InputSystem::flushDeferred();
}

// A key of the playing state that enters the playing state again rebuilds the
// input system inside that system's own update: the running one must outlive
// the update and goes only when the frame ends.
TEST_F(GameShellTest, AnInputSystemReplacedInsideItsOwnUpdateIsDeletedAtTheEndOfTheFrame) {
    config.userKeybinds[L"F3"] = L"Gamestate 3";
    game->currentState = g->playingState;
    g->currentState = g->playingState;
    g->playingState->Enter();
    InputSystem* first = g->inputSystem;
    ASSERT_NE(first, nullptr);
    // The count of one below means something only if nothing was waiting before.
    ASSERT_EQ(InputSystem::deferredCount(), 0u);
    first->keyStates->state[114] = InputSystem::eKeyWentDown;
    clock->advance(0.1);
    g->playingState->Process();
    EXPECT_EQ(g->currentState, g->playingState);
    // The old system is still allocated at this point, so the new one cannot have been given its
    // address.
    EXPECT_NE(g->inputSystem, first);
    EXPECT_EQ(InputSystem::deferredCount(), 1u) << "the system whose update ran waits for the end of the frame";
    InputSystem::flushDeferred();
    EXPECT_EQ(InputSystem::deferredCount(), 0u);
}

TEST(WindowManagerTest, FieldOfViewGivesTheProjectionAndFarPlane) {
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.windowWidth = 1600;
    config.windowHeight = 900;
    config.viewDistance = 5;
    config.fov = 90.0f;
    EngineGlobals::getInstance()->gameConfig = &config;
    {
        WindowManager wm;
        EXPECT_FLOAT_EQ(wm.nearPlane, 0.1f);
        EXPECT_FLOAT_EQ(wm.aspectRatio, 1600.0f / 900.0f);
        // With a view distance of 5 this is (5 + 1) * 34 * sqrt(3), about 353.3.
        const float far = static_cast<float>(6.0 * 34.0 * 1.7320508075688772);
        EXPECT_FLOAT_EQ(wm.farPlane, far);
        // The angle is half of 90 degrees in radians, so h is 1: the vertical scale is 1 and the
        // horizontal one 900 / 1600 = 0.5625. The field of view is therefore the vertical one.
        const float h = std::cos(0.7853982f) / std::sin(0.7853982f);
        EXPECT_NEAR(wm.projection[0], h * 900.0f / 1600.0f, 1e-6);
        EXPECT_NEAR(wm.projection[5], h, 1e-6);
        EXPECT_FLOAT_EQ(wm.projection[10], -(far + 0.1f) / (far - 0.1f));
        EXPECT_FLOAT_EQ(wm.projection[11], -1.0f);
        EXPECT_FLOAT_EQ(wm.projection[14], -(2.0f * far * 0.1f) / (far - 0.1f));
        EXPECT_FLOAT_EQ(wm.projection[15], 0.0f);
        wm.setFov(60.0f);
        EXPECT_FLOAT_EQ(wm.fov, 60.0f);
        // Half of 60 degrees is 30, whose cotangent is sqrt(3); setFov rebuilds the projection at
        // once.
        EXPECT_NEAR(wm.projection[5], 1.7320508f, 1e-5);
    }
    // config is a local, so the global pointer must not outlive this test. The inner scope has
    // already destroyed the window manager.
    EngineGlobals::getInstance()->gameConfig = nullptr;
}

TEST(WindowProcedureTest, SizingKeepsTheTopLeftAndTheMinimumSize) {
    struct Case {
        RECT in, out;
    };
    // The minimum is 800 by 600 and only right and bottom move. In the first case 100 + 800 gives
    // 900 and 50 + 600 gives 650.
    const Case cases[] = {
        {{100, 50, 500, 350}, {100, 50, 900, 650}},    // too small both ways
        {{0, 0, 1200, 400}, {0, 0, 1200, 600}},        // too low only
        {{10, 10, 1930, 1090}, {10, 10, 1930, 1090}},  // large enough: unchanged
        {{0, 0, 3000, 600}, {0, 0, 3000, 600}},        // wide: keeps its height
    };
    for (const auto& c : cases) {
        RECT r = c.in;
        Game::clampSizingRect(r);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

TEST_F(GameShellTest, TheWindowProcedureRoutesSizeFocusAndClose) {
    game->currentState = g->menuState;
    g->currentState = g->menuState;
    g->menuState->Enter();
    EXPECT_EQ(game->windowProc(nullptr, WM_SIZE, 0, makeSizeLParam(1280, 720)), 0);
    EXPECT_FLOAT_EQ(g->windowManager->clientWidth, 1280.0f);
    EXPECT_FLOAT_EQ(g->menuState->getUIManager()->uiScale, 1280.0f / 1920.0f);
    // Minimising sends a size of zero here; taking it would make the client width and the
    // interface scale zero.
    game->windowProc(nullptr, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FLOAT_EQ(g->windowManager->clientWidth, 1280.0f) << "a minimised window changes nothing";

    InputSystem* input = g->menuState->getInputSystem();
    input->keyStates->state['A'] = InputSystem::eKeyHeld;
    // The release of a held key goes to whichever window has the focus, so without this reset the
    // key would stay held.
    game->windowProc(nullptr, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(input->keyStates->state['A'], InputSystem::eKeyUp);

    RawInputRecord raw;
    raw.type = RIM_TYPEKEYBOARD;
    raw.vkey = 'B';
    EXPECT_EQ(game->windowProc(nullptr, WM_INPUT, 0, reinterpret_cast<LPARAM>(&raw)), 0);
    EXPECT_EQ(input->keyStates->state['B'], InputSystem::eKeyWentDown);

    EXPECT_FALSE(game->quit);
    game->windowProc(nullptr, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    EXPECT_FALSE(game->quit);
    // Closing only raises the flag.
    game->windowProc(nullptr, WM_CLOSE, 0, 0);
    EXPECT_TRUE(game->quit);
}

// The start-up logs the Severe failure line (and so shows one message box)
// when the device cannot be made; the device layer only adds the reason.
TEST(DeviceFailureTest, TheDeviceLeavesTheSevereLineToTheStartUp) {
    std::vector<std::wstring> lines;
    DebugOutput* log = DebugOutput::getInstance();
    log->setOwnerThread();
    log->setDebuggerSink([&](const std::wstring& l) { lines.push_back(l); });
    int boxes = 0;
    log->setMessageBoxHook([&](const std::wstring&) { ++boxes; });
    // No GL context is current on this thread: the device cannot be made.
    EXPECT_FALSE(D3DGlobals::getInstance()->createDevice([] {}, 320, 180, false));
    // Queued lines reach the sink only when flushed, so this comes before the counting.
    log->flushQueue();
    size_t severe = 0, reason = 0;
    for (const auto& l : lines) {
        severe += l.find(L"DirectX has failed to initialize") != std::wstring::npos;
        reason += l.find(L"OpenGL 4.5 is required") != std::wstring::npos;
    }
    EXPECT_EQ(severe, 0u);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(reason, 1u);
    EXPECT_EQ(D3DGlobals::getInstance()->failure, gpu::DeviceFailure::NoContext);
    // The sink and the hook capture locals by reference, so the logger has to go before they do.
    // Destroying the device layer also drops the recorded failure, which the next test would
    // otherwise inherit.
    D3DGlobals::destroyInstance();
    DebugOutput::destroyInstance();
}

// A context older than 4.5 (an OpenGL ES 3 one here) is told apart from none
// at all: the start-up's failure line carries the cause's number.
TEST(DeviceFailureTest, AnOldContextIsItsOwnFailure) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_NE(getPlatformDisplay, nullptr);
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_TRUE(display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr));
    // eglCreateContext makes a context for the API bound to this thread, so this has to come
    // first.
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    // Neither a config nor a surface is needed, as nothing is drawn.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));

    std::vector<std::wstring> lines;
    DebugOutput* log = DebugOutput::getInstance();
    log->setOwnerThread();
    log->setDebuggerSink([&](const std::wstring& l) { lines.push_back(l); });
    EXPECT_FALSE(D3DGlobals::getInstance()->createDevice([] {}, 320, 180, false));
    EXPECT_EQ(D3DGlobals::getInstance()->failure, gpu::DeviceFailure::OldContext);
    // Pins the number itself, because it appears in the failure line and reordering the enum would
    // change its meaning.
    EXPECT_EQ(int(gpu::DeviceFailure::OldContext), 2);
    log->flushQueue();
    // Matches only up to "3." since the driver may give a later minor version than was asked for.
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(),
                     [](const std::wstring& l) { return l.find(L"the context offers 3.") != std::wstring::npos; }),
        lines.end());

    // A context that is still current is not destroyed until it is released, so it is released
    // first. The thread is then bound back to desktop OpenGL for whatever runs after.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglBindAPI(EGL_OPENGL_API);
    D3DGlobals::destroyInstance();
    DebugOutput::destroyInstance();
}
