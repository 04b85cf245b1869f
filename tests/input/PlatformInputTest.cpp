#include "Platform/Window/CursorCounter.h"
#include "Platform/Window/EventTranslator.h"
#include "Platform/Window/KeyTranslation.h"
#include <SDL.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

TEST(KeyTranslation, KeysMapToTheirVirtualKeyCodes) {
    struct Case {
        SDL_Scancode scancode;
        int vk;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A'},           {SDL_SCANCODE_Z, 'Z'},          {SDL_SCANCODE_1, '1'},
        {SDL_SCANCODE_9, '9'},           {SDL_SCANCODE_0, '0'},          {SDL_SCANCODE_F1, 112},
        {SDL_SCANCODE_F12, 123},         {SDL_SCANCODE_F13, 124},        {SDL_SCANCODE_LSHIFT, 16},
        {SDL_SCANCODE_RSHIFT, 16},       {SDL_SCANCODE_LCTRL, 17},       {SDL_SCANCODE_RCTRL, 17},
        {SDL_SCANCODE_LALT, 18},         {SDL_SCANCODE_RALT, 18},        {SDL_SCANCODE_SEMICOLON, 186},
        {SDL_SCANCODE_EQUALS, 187},      {SDL_SCANCODE_COMMA, 188},      {SDL_SCANCODE_MINUS, 189},
        {SDL_SCANCODE_PERIOD, 190},      {SDL_SCANCODE_SLASH, 191},      {SDL_SCANCODE_GRAVE, 192},
        {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},  {SDL_SCANCODE_RIGHTBRACKET, 221},
        {SDL_SCANCODE_APOSTROPHE, 222},  {SDL_SCANCODE_KP_0, 96},        {SDL_SCANCODE_KP_9, 105},
        {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},    {SDL_SCANCODE_KP_MINUS, 109},
        {SDL_SCANCODE_KP_PERIOD, 110},   {SDL_SCANCODE_KP_DIVIDE, 111},  {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_RETURN, 13},       {SDL_SCANCODE_ESCAPE, 27},      {SDL_SCANCODE_SPACE, 32},
        {SDL_SCANCODE_BACKSPACE, 8},     {SDL_SCANCODE_TAB, 9},          {SDL_SCANCODE_PAGEUP, 33},
        {SDL_SCANCODE_PAGEDOWN, 34},     {SDL_SCANCODE_END, 35},         {SDL_SCANCODE_HOME, 36},
        {SDL_SCANCODE_LEFT, 37},         {SDL_SCANCODE_UP, 38},          {SDL_SCANCODE_RIGHT, 39},
        {SDL_SCANCODE_DOWN, 40},         {SDL_SCANCODE_INSERT, 45},      {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_PRINTSCREEN, 44},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyTranslation::virtualKeyFromScancode(c.scancode), c.vk) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(KeyTranslation::virtualKeyFromScancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(KeyTranslation::virtualKeyFromScancode(-1), 0);
    EXPECT_EQ(KeyTranslation::virtualKeyFromScancode(SDL_NUM_SCANCODES), 0);
}

namespace {
SDL_Event keyEvent(Uint32 type, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event windowEvent(Uint8 which, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}
}

TEST(EventTranslator, KeysBecomeARawRecordThenTheKeyMessage) {
    EventTranslator t;
    std::vector<MSG> out;
    t.translate(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, true), nullptr, out);
    t.translate(keyEvent(SDL_KEYUP, SDL_SCANCODE_RSHIFT), nullptr, out);
    t.translate(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN), nullptr, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].message, WM_INPUT);
    EXPECT_EQ(out[0].raw.type, RIM_TYPEKEYBOARD);
    EXPECT_EQ(out[0].raw.vkey, 16);
    EXPECT_EQ(out[0].raw.keyFlags, RI_KEY_MAKE);
    EXPECT_EQ(out[1].message, WM_KEYDOWN);
    EXPECT_EQ(out[1].wParam, 16u);
    EXPECT_NE(out[1].lParam & (LPARAM(1) << 30), 0) << "auto-repeat marks the key as already down";
    EXPECT_EQ(out[2].raw.keyFlags, RI_KEY_BREAK);
    EXPECT_EQ(out[3].message, WM_KEYUP);
}

TEST(EventTranslator, MouseGivesRelativeRecordsButtonsAndWheel) {
    EventTranslator t;
    std::vector<MSG> out;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 50;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    t.translate(motion, nullptr, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].message, WM_INPUT);
    EXPECT_EQ(out[0].raw.mouseFlags, MOUSE_MOVE_RELATIVE);
    EXPECT_EQ(out[0].raw.lastX, 3);
    EXPECT_EQ(out[0].raw.lastY, -2);
    EXPECT_EQ(out[1].message, WM_MOUSEMOVE);

    // The motion that a cursor warp causes is not a movement of the mouse.
    out.clear();
    t.expectWarp(100, 50);
    t.translate(motion, nullptr, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, WM_MOUSEMOVE);

    // A movement measured from where the pointer was, whether its event
    // comes before the warp back to the centre or after it (a slow frame
    // warps while the movement's event still waits, and SDL then reports
    // the movement with no relative motion and the echo as the way back).
    struct Step {
        bool warp;    // a warp to (400, 300) requested before this event
        int x, y;     // the event's place
        int xrel, yrel;  // SDL's relative motion
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int turnedX, turnedY;
    };
    const Case cases[] = {
        {"seen before the warp", {{true, 400, 300, 0, 0}, {false, 500, 300, 100, 0}, {true, 400, 300, -100, 0}}, 100, 0},
        {"seen after the warp", {{true, 400, 300, 0, 0}, {true, 500, 300, 0, 0}, {false, 400, 300, -100, 0}}, 100, 0},
        {"two moves, one warp", {{true, 400, 300, 0, 0}, {true, 500, 300, 0, 0}, {false, 500, 350, 0, 50},
                                 {false, 400, 300, -100, -50}}, 100, 50},
    };
    for (const Case& c : cases) {
        EventTranslator moved;
        int turnedX = 0, turnedY = 0;
        for (const Step& step : c.steps) {
            if (step.warp)
                moved.expectWarp(400, 300);
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.x = step.x;
            e.motion.y = step.y;
            e.motion.xrel = step.xrel;
            e.motion.yrel = step.yrel;
            std::vector<MSG> got;
            moved.translate(e, nullptr, got);
            for (const MSG& m : got)
                if (m.message == WM_INPUT && m.raw.mouseFlags == MOUSE_MOVE_RELATIVE) {
                    turnedX += m.raw.lastX;
                    turnedY += m.raw.lastY;
                }
        }
        EXPECT_EQ(turnedX, c.turnedX) << c.name;
        EXPECT_EQ(turnedY, c.turnedY) << c.name;
    }

    struct Button {
        Uint32 type;
        Uint8 button;
        uint16_t flag;
    };
    const Button buttons[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, RI_MOUSE_LEFT_BUTTON_DOWN},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, RI_MOUSE_LEFT_BUTTON_UP},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, RI_MOUSE_RIGHT_BUTTON_DOWN},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, RI_MOUSE_MIDDLE_BUTTON_UP},
    };
    for (const auto& b : buttons) {
        out.clear();
        SDL_Event e{};
        e.type = b.type;
        e.button.button = b.button;
        t.translate(e, nullptr, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].raw.buttonFlags, b.flag);
    }

    for (int y : {1, -1}) {
        out.clear();
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = y;
        t.translate(wheel, nullptr, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].raw.buttonFlags, RI_MOUSE_WHEEL);
        EXPECT_EQ(out[0].raw.wheelDelta, y * WHEEL_DELTA);
    }
}

TEST(EventTranslator, WindowEventsBecomeSizeFocusAndCloseMessages) {
    EventTranslator t;
    std::vector<MSG> out;
    t.translate(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768), nullptr, out);
    t.translate(windowEvent(SDL_WINDOWEVENT_MINIMIZED), nullptr, out);
    t.translate(windowEvent(SDL_WINDOWEVENT_RESTORED), nullptr, out);
    t.translate(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), nullptr, out);
    t.translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), nullptr, out);
    t.translate(windowEvent(SDL_WINDOWEVENT_CLOSE), nullptr, out);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    t.translate(quit, nullptr, out);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0].message, WM_SIZE);
    EXPECT_EQ(loWord(out[0].lParam), 1024);
    EXPECT_EQ(hiWord(out[0].lParam), 768);
    EXPECT_EQ(out[1].message, WM_SIZE);
    EXPECT_EQ(out[1].lParam, 0) << "minimising reports 0 by 0";
    EXPECT_EQ(loWord(out[2].lParam), 1024) << "restoring reports the size again";
    EXPECT_EQ(out[3].message, WM_SETFOCUS);
    EXPECT_EQ(out[4].message, WM_KILLFOCUS);
    EXPECT_EQ(out[5].message, WM_CLOSE);
    EXPECT_EQ(out[6].message, WM_CLOSE) << "a quit request from the session is a close request";
}

TEST(CursorCounter, VisibleWhileTheCounterIsNotNegative) {
    std::vector<bool> applied;
    CursorCounter c([&](bool visible) { applied.push_back(visible); });
    EXPECT_TRUE(c.visible());
    EXPECT_EQ(c.showCursor(false), -1);
    EXPECT_EQ(c.showCursor(false), -2);
    EXPECT_EQ(c.showCursor(true), -1);
    EXPECT_FALSE(c.visible()) << "two hides need two shows";
    EXPECT_EQ(c.showCursor(true), 0);
    EXPECT_EQ(c.showCursor(true), 1);
    EXPECT_EQ(applied, (std::vector<bool>{false, true})) << "only crossings change the cursor";
}

#include "Platform/Window/PlatformWindow.h"
#include "support/OwnDisplay.h"
#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {
// A window of that title and client size with no GL context: these tests
// look at messages and the pointer only.
PlatformWindow::Options windowWithoutGL(const char* title, int width, int height) {
    PlatformWindow::Options options;
    options.title = title;
    options.clientWidth = width;
    options.clientHeight = height;
    options.openGL = false;
    return options;
}
}  // namespace

TEST(PlatformWindowTest, MessagesQueueAndReachTheProcedure) {
    // SDL's dummy video driver: a window without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    PlatformWindow window;
    PlatformWindow::Options options = windowWithoutGL("test", 640, 480);
    ASSERT_TRUE(window.create(options)) << window.lastError();
    EXPECT_EQ(PlatformWindow::mainWindow(), &window);

    std::vector<UINT> seen;
    uint16_t rawKey = 0;
    window.setProcedure([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        EXPECT_EQ(h, window.handle());
        seen.push_back(m);
        if (m == WM_INPUT)
            rawKey = reinterpret_cast<const RawInputRecord*>(l)->vkey;
        return PlatformWindow::defaultProcedure(h, m, w, l);
    });

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F5;
    SDL_PushEvent(&key);
    window.postMessage(WM_SYSCOMMAND, SC_CLOSE);
    MSG msg;
    while (window.peekMessage(msg))
        window.dispatchMessage(msg);
    // The close command went to the default procedure, which asked to close.
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_CLOSE), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_KEYDOWN), seen.end());
    EXPECT_EQ(rawKey, 116) << "the raw record is reachable through lparam while dispatched";

    window.postQuitMessage(3);
    ASSERT_TRUE(window.peekMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PlatformWindow::getKeyState('A') & 0x8000);
    window.destroy();
    EXPECT_EQ(PlatformWindow::mainWindow(), nullptr);
    unsetenv("SDL_VIDEODRIVER");
}

TEST(PlatformWindowTest, TheClientAreaIsFittedToTheUsableDisplay) {
    using Size = PlatformWindow::Size;
    struct Case {
        Size wanted, usable, expected;
    } cases[] = {
        {{1600, 900}, {1280, 720}, {1194, 672}},   // a small laptop screen: shrunk, still 16:9
        {{1600, 900}, {1920, 1080}, {1600, 900}},  // fits: kept
        {{1600, 900}, {1616, 948}, {1600, 900}},   // fits exactly with its frame
        {{1600, 900}, {1615, 948}, {1599, 899}},  {{1600, 900}, {800, 600}, {800, 600}},  // never below the minimum
        {{640, 480}, {0, 0}, {640, 480}},                                                 // no usable area known
    };
    for (const Case& c : cases) {
        Size got = PlatformWindow::fitClientSize(c.wanted, c.usable, {800, 600});
        EXPECT_EQ(got.width, c.expected.width) << c.usable.width << "x" << c.usable.height;
        EXPECT_EQ(got.height, c.expected.height) << c.usable.width << "x" << c.usable.height;
    }

    // On a real display (the suite runs under Xvfb): an oversized window is
    // made to fit.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    PlatformWindow window;
    PlatformWindow::Options options = windowWithoutGL("fit", 4000, 2250);
    ASSERT_TRUE(window.create(options)) << window.lastError();
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    EXPECT_LE(window.clientWidth(), usable.w - PlatformWindow::kFrameAllowanceX);
    EXPECT_LE(window.clientHeight(), usable.h - PlatformWindow::kFrameAllowanceY);
    EXPECT_NEAR(double(window.clientWidth()) / window.clientHeight(), 16.0 / 9.0, 0.01);
}

// Without a display SDL would fall back to a driver that shows nothing, and
// the game would run unseen; only an asked-for offscreen run may do that.
TEST(PlatformWindowTest, NoDisplayIsAnErrorUnlessAnOffscreenRunIsAskedFor) {
    struct SavedEnv {
        std::string name;
        std::optional<std::string> value;
        explicit SavedEnv(const char* n) : name(n) {
            if (const char* v = std::getenv(n))
                value = v;
            unsetenv(n);
        }
        ~SavedEnv() {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    } display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");

    PlatformWindow::Options options = windowWithoutGL("headless", 640, 480);
    {
        PlatformWindow window;
        if (window.create(options)) {
            // Some real display driver (a console's) opened: that is fine.
            EXPECT_FALSE(PlatformWindow::isHeadlessDriver(SDL_GetCurrentVideoDriver()));
        } else {
            EXPECT_NE(window.lastError().find("no display was found"), std::string::npos) << window.lastError();
            EXPECT_NE(window.lastError().find("SDL_VIDEODRIVER=offscreen"), std::string::npos);
        }
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PlatformWindow window;
    ASSERT_TRUE(window.create(options)) << window.lastError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
}

// An X server of the test's own as DISPLAY while it lives: a test that
// moves the pointer on the suite's shared display loses it to the windows
// and moves of the tests beside it.
class DisplayOfItsOwn {
public:
    DisplayOfItsOwn() {
        if (const char* was = std::getenv("DISPLAY"))
            displayWas = was;
        if (server.start(120.0))
            setenv("DISPLAY", server.name.c_str(), 1);
    }
    ~DisplayOfItsOwn() {
        if (displayWas)
            setenv("DISPLAY", displayWas->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    bool started() const { return !server.name.empty(); }

private:
    OwnDisplay server;
    std::optional<std::string> displayWas;
};

// On a real display of its own: the cursor position the
// interface hovers with follows a pointer moved by others (a warp, a
// synthetic event), not only the moves that come with a button.
TEST(PlatformWindowTest, TheCursorFollowsAPointerMovedFromOutside) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    DisplayOfItsOwn own;
    ASSERT_TRUE(own.started()) << "Xvfb did not start";
    PlatformWindow window;
    PlatformWindow::Options options = windowWithoutGL("pointer follows", 640, 480);
    ASSERT_TRUE(window.create(options)) << window.lastError();
    window.show();
    MSG msg;
    // The window's events as they come (a bounded wait for each).
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            while (window.peekMessage(msg))
                window.dispatchMessage(msg);
        }
        return done();
    };
    auto client = [&] { return window.screenToClient(window.cursorScreenPosition()); };
    for (const POINT& to : {POINT{100, 80}, POINT{420, 300}}) {
        const std::string move = "xdotool search --name '^pointer follows$' mousemove --window %1 " +
                                 std::to_string(to.x) + " " + std::to_string(to.y) + " > /dev/null 2>&1";
        bool there = false;
        // A window still being mapped may miss the first move.
        for (int attempt = 0; attempt < 3 && !there; ++attempt) {
            ASSERT_EQ(std::system(move.c_str()), 0);
            there = pumpUntil([&] { return client().x == to.x && client().y == to.y; });
        }
        EXPECT_TRUE(there) << "at " << client().x << ", " << client().y << " for " << to.x << ", " << to.y;
    }
}

// On a real display of its own (other tests' windows and moves would take
// the pointer): the pointer moved while a frame runs and warped back to the
// centre by that frame before the movement's event is read still counts as
// the whole movement, and the warp's echo as none.
TEST(PlatformWindowTest, AMovementWarpedBackBeforeItsEventIsReadStillCounts) {
    if (!OwnDisplay::available())
        GTEST_SKIP() << "Xvfb is not installed";
    DisplayOfItsOwn own;
    ASSERT_TRUE(own.started()) << "Xvfb did not start";
    PlatformWindow window;
    PlatformWindow::Options options = windowWithoutGL("warp", 640, 480);
    ASSERT_TRUE(window.create(options)) << window.lastError();
    window.show();
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const int middleX = window.clientWidth() / 2, middleY = window.clientHeight() / 2;
    const POINT centre = window.clientToScreen(POINT{middleX, middleY});

    // Reads the window's messages until one at the centre comes (the
    // warp's echo) or a generous deadline passes; the relative movement read.
    auto readUntilCentre = [&](int& movedX, int& movedY) {
        movedX = movedY = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            MSG msg;
            while (window.peekMessage(msg)) {
                if (msg.message == WM_INPUT && msg.raw.type == RIM_TYPEMOUSE &&
                    msg.raw.mouseFlags == MOUSE_MOVE_RELATIVE) {
                    movedX += msg.raw.lastX;
                    movedY += msg.raw.lastY;
                }
                if (msg.message == WM_MOUSEMOVE && loWord(msg.lParam) == middleX &&
                    hiWord(msg.lParam) == middleY)
                    return true;
            }
            std::this_thread::yield();
        }
        return false;
    };
    int x = 0, y = 0;
    // Into the window from elsewhere first: a warp to where the pointer
    // already is moves nothing.
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, int(centre.x) - 50, int(centre.y) - 50);
    XSync(other, False);
    window.setCursorScreenPosition(centre);
    ASSERT_TRUE(readUntilCentre(x, y)) << "the pointer never reached the window's centre";

    // The player's movement, then the frame's warp back, then the events.
    XWarpPointer(other, None, None, 0, 0, 0, 0, 100, -40);
    XSync(other, False);
    window.setCursorScreenPosition(centre);
    ASSERT_TRUE(readUntilCentre(x, y)) << "no echo of the warp";
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, -40);
    XCloseDisplay(other);
}
