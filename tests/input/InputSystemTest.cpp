/*
 * Drives InputSystem with hand-made raw input records and a FakeClock, and checks which bound
 * callbacks run, when, and with which pressed flag. A typical test binds key texts to Fired
 * recorders, calls finalizeBindings, sends records through handleRawInput and then runs update
 * once per simulated frame. Bindings are keyed by an integer code, the key plus its modifier bits,
 * which leads to an upper-case action name. The record of held keys is shared between InputSystem
 * objects, so the fixture clears it after each test. The last tests read binding files, including
 * the shipped one.
 */
#include "FakeClock.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/DataBlock.h"
#include "core/DataFile.h"
#include "core/InputSystem.h"
#include "support/TempFolder.h"
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <fstream>
#include <gtest/gtest.h>

namespace {
// Logs each callback call with the clock time and the pressed flag. The function it hands out
// keeps the address of this object and of the clock, so a Fired must stay where it is for as long
// as the system it is bound to is updated.
struct Fired {
    std::vector<std::pair<double, bool>> calls;
    InputSystem::Callback callback(FakeClock& clock) {
        return [this, &clock](bool pressed) { calls.emplace_back(clock.now(), pressed); };
    }
    int presses() const {
        int n = 0;
        for (auto& c : calls)
            n += c.second ? 1 : 0;
        return n;
    }
    // A call is either a press or a release, so what is not a press is a release.
    int releases() const { return static_cast<int>(calls.size()) - presses(); }
};

// Holds one clock and one system per test. The helpers feed raw records to the system, and frame()
// moves time and then lets it call the bindings.
class InputSystemTest : public ::testing::Test {
protected:
    // A key time of 0 means "none": the clock starts away from 0, as a
    // running game's does.
    InputSystemTest() { clock.advance(1.0); }
    // The held keys outlive a single InputSystem. Some tests end with a key still down, such as A
    // in BindingTheSameActionTwiceKeepsTheFirst, and without this the next test's press of A would
    // look like auto-repeat and fire nothing.
    void TearDown() override {
        InputSystem::forgetHeldKeys();
        EngineGlobals::destroyInstance();
    }

    // Sends one make or break through the same entry a window procedure would use, with the
    // record's address in lParam. A keyboard record is answered with -1 and a mouse record with 0,
    // so key() and mouse() expect different results.
    void key(int vk, bool down) {
        RawInputRecord raw;
        raw.type = RIM_TYPEKEYBOARD;
        raw.vkey = static_cast<uint16_t>(vk);
        raw.keyFlags = down ? RI_KEY_MAKE : RI_KEY_BREAK;
        EXPECT_EQ(input.handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw)), -1);
    }
    // One record carries either button flags or a wheel turn; wheel matters only together with
    // RI_MOUSE_WHEEL.
    void mouse(uint16_t buttonFlags, int16_t wheel = 0) {
        RawInputRecord raw;
        raw.type = RIM_TYPEMOUSE;
        raw.buttonFlags = buttonFlags;
        raw.wheelDelta = wheel;
        EXPECT_EQ(input.handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw)), 0);
    }
    // Binds a combination text directly to an action (as a file line would).
    void bindKey(const std::wstring& keyText, const std::wstring& action, Fired& fired, float interval) {
        // comboToAction holds upper-case names, as loadBindings leaves them ("Debug All" is stored
        // as DEBUG ALL), while bind takes the name in its own case. Skipping this step would leave
        // the key without a matching action.
        std::wstring upper = action;
        for (auto& c : upper)
            c = static_cast<wchar_t>(std::towupper(c));
        input.comboToAction[InputSystem::parseKeyCombo(keyText)] = upper;
        input.bind(action, fired.callback(clock), interval);
    }
    // Time moves before the update, so callbacks see the new time: the first frame(0.01) of a test
    // reports 1.01.
    void frame(double seconds) {
        clock.advance(seconds);
        input.update();
    }

    // Declared before input, so the timer is already published when the InputSystem is built and
    // is still there when it is destroyed.
    FakeClock clock;
    InputSystem input;
};
}

TEST(InputKeyNames, ParseNamesAndCombinations) {
    struct Case {
        const wchar_t* text;
        int value;
    };
    // Letters and digits give their upper-case character code, and names are matched without
    // regard to case. Modifiers are or-ed on as bits, so Ctrl-S is 83 with kCtrlBit. "Control"
    // gives 67, the code of its first letter, and not 17, the code that DisplayNames shows as
    // Control.
    const Case cases[] = {
        {L"w", 87},
        {L"7", 55},
        {L"", 0},
        {L"LClick", 1},
        {L"RCLICK", 2},
        {L"mousewheelup", 3},
        {L"MouseWheelDown", 4},
        {L"enter", 13},
        {L"return", 13},
        {L"printscreen", 42},
        {L"F1", 112},
        {L"f12", 123},
        {L"numpad0", 96},
        {L"Numpad9", 105},
        {L"Control", 67},
        {L"\\", 220},
        {L"`", 192},
        {L"-", 0},
        {L"Ctrl-S", 83 | InputSystem::kCtrlBit},
        {L"Ctrl-Shift-S", 83 | InputSystem::kCtrlBit | InputSystem::kShiftBit},
        {L"alt-F4", 115 | InputSystem::kAltBit},
        {L"Shift", 16 | InputSystem::kShiftBit},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputSystem::parseKeyCombo(c.text), c.value) << std::wstring(c.text).size();
    // Overlong texts are cut at 255 characters, not read past.
    EXPECT_EQ(InputSystem::parseKeyCombo(std::wstring(400, L'x')), 'X');
}

TEST(InputKeyNames, DisplayNames) {
    struct Case {
        int code;
        const wchar_t* name;
    };
    // These are codes without modifier bits; letters and digits are shown as the character itself.
    const Case cases[] = {{1, L"LClick"},   {17, L"Control"},  {13, L"Enter"}, {42, L"PrintScreen"},
                          {96, L"Numpad0"}, {105, L"Numpad9"}, {112, L"F1"},   {123, L"F12"},
                          {220, L"\\"},     {65, L"A"},        {55, L"7"}};
    for (const auto& c : cases)
        EXPECT_EQ(InputSystem::getKeyName(c.code), c.name) << c.code;
}

TEST_F(InputSystemTest, RepeatIntervalsOverOneSecondHeld) {
    Fired repeated, once, everyFrame;
    // The three kinds of interval side by side: a repeat time in seconds, once for each press, and
    // 0 for a call on every frame while the key is held.
    bindKey(L"a", L"Repeated", repeated, 0.25f);
    bindKey(L"b", L"Once", once, InputSystem::kOncePerPress);
    bindKey(L"c", L"EveryFrame", everyFrame, 0.0f);
    input.finalizeBindings();

    key('A', true);
    key('B', true);
    key('C', true);
    input.update();  // t = 0: every binding fires on the frame its key went down
    for (int i = 0; i < 100; ++i)
        frame(0.01);  // held for one second at 100 frames a second
    key('A', false);
    key('B', false);
    key('C', false);
    frame(0.01);
    // The second frame is there to catch a release that is reported twice.
    frame(0.01);  // nothing more after the release frame

    std::vector<double> times;
    for (auto& c : repeated.calls)
        if (c.second)
            times.push_back(c.first);
    ASSERT_EQ(times.size(), 5u);
    const double expected[] = {1.0, 1.25, 1.5, 1.75, 2.0};
    // A repeat may come one 0.01 s frame late, but the lateness must not add up: repeats 0.26 s
    // apart would reach 1.52 instead of 1.5 and fail.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(times[i], expected[i], 0.011);
    EXPECT_EQ(repeated.releases(), 1);
    EXPECT_FALSE(repeated.calls.back().second);

    EXPECT_EQ(once.presses(), 1);
    EXPECT_EQ(once.releases(), 1);
    // One call from the first update and one from each of the hundred frames; the release frame
    // reports only false.
    EXPECT_EQ(everyFrame.presses(), 101);
    EXPECT_EQ(everyFrame.releases(), 1);
}

TEST_F(InputSystemTest, CombinationsAndThePlainKeyFallback) {
    Fired save, s;
    bindKey(L"Ctrl-S", L"Save", save, InputSystem::kOncePerPress);
    bindKey(L"S", L"S Action", s, InputSystem::kOncePerPress);
    input.finalizeBindings();

    // 17 is the Ctrl key's own code. It goes down first, so S is looked up with kCtrlBit set.
    key(17, true);
    key('S', true);
    input.update();
    EXPECT_EQ(save.presses(), 1);
    EXPECT_EQ(s.presses(), 0) << "Ctrl+S fires only the Ctrl-S binding";
    key('S', false);
    key(17, false);
    frame(0.01);
    // With Ctrl up again, the same key is looked up as plain 83, so S Action fires and Save stays
    // at one press.
    key('S', true);
    frame(0.01);
    EXPECT_EQ(s.presses(), 1);
    EXPECT_EQ(save.presses(), 1);
}

TEST_F(InputSystemTest, OnlyThePlainKeyBoundFiresForTheCombination) {
    Fired slow, fast;
    // Neither key has a Ctrl binding, so both fall back to the plain one. They are held for 30 *
    // 0.02 = 0.6 s, long enough for an interval of 0.1 to come round several times if the key's
    // time were left alone.
    bindKey(L"S", L"Slow", slow, 0.1f);
    bindKey(L"D", L"Fast", fast, 0.0f);
    input.finalizeBindings();
    key(17, true);
    key('S', true);
    key('D', true);
    input.update();
    for (int i = 0; i < 30; ++i)
        frame(0.02);
    // The missing Ctrl-S binding has interval 0 and renews the key's time
    // every frame, so the plain binding's interval is never reached again.
    EXPECT_EQ(slow.presses(), 1);
    // The first update plus 30 frames: an interval of 0 does not wait for the key's time, so its
    // renewal does no harm here.
    EXPECT_EQ(fast.presses(), 31);
}

TEST_F(InputSystemTest, MouseButtonsAndWheel) {
    Fired left, wheelDown, wheelUp;
    bindKey(L"LClick", L"Left", left, InputSystem::kOncePerPress);
    bindKey(L"mousewheeldown", L"Down", wheelDown, InputSystem::kOncePerPress);
    bindKey(L"mousewheelup", L"Up", wheelUp, InputSystem::kOncePerPress);
    input.finalizeBindings();

    // Set before the press, because the position is copied while the button record is handled; the
    // two checks below run before any update.
    input.cursorClient = POINT{12, 34};
    mouse(RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(input.keyStates->mousePositions[0], 12);
    EXPECT_EQ(input.keyStates->mousePositions[1], 34);
    input.update();
    mouse(RI_MOUSE_LEFT_BUTTON_UP);
    frame(0.01);
    EXPECT_EQ(left.presses(), 1);
    EXPECT_EQ(left.releases(), 1);

    // The middle button is code 4: press and release fire the wheel-down binding.
    mouse(RI_MOUSE_MIDDLE_BUTTON_DOWN);
    frame(0.01);
    frame(0.01);
    mouse(RI_MOUSE_MIDDLE_BUTTON_UP);
    frame(0.01);
    EXPECT_EQ(wheelDown.presses(), 1);
    EXPECT_EQ(wheelDown.releases(), 1);

    // A wheel notch fires once with true and never with false.
    mouse(RI_MOUSE_WHEEL, 120);
    frame(0.01);
    frame(0.01);
    EXPECT_EQ(wheelUp.presses(), 1);
    EXPECT_EQ(wheelUp.releases(), 0);
    // No record ever reports a wheel going up again, so the system itself has to put code 3
    // (mousewheelup) back to up after firing, or the next notch would not count as a press.
    EXPECT_EQ(input.keyStates->state[3], InputSystem::eKeyUp);
}

TEST_F(InputSystemTest, APressAndReleaseInsideOneFrameStillFireThePress) {
    Fired jump, click;
    bindKey(L"Space", L"Jump", jump, InputSystem::kOncePerPress);
    bindKey(L"LClick", L"Click", click, InputSystem::kOncePerPress);
    input.finalizeBindings();

    // Both records arrive before any update, so the key is already up when the frame looks at it.
    // The press has to be remembered apart from the current state.
    key(32, true);
    key(32, false);
    mouse(RI_MOUSE_LEFT_BUTTON_DOWN);
    mouse(RI_MOUSE_LEFT_BUTTON_UP);
    frame(0.5);
    frame(0.5);
    // Exactly two calls, press before release; a lost press, a swapped order or a repeat in the
    // second frame would fail.
    for (Fired* fired : {&jump, &click}) {
        ASSERT_EQ(fired->calls.size(), 2u);
        EXPECT_TRUE(fired->calls[0].second);
        EXPECT_FALSE(fired->calls[1].second);
    }
    EXPECT_EQ(input.keyStates->state[32], InputSystem::eKeyUp);
}

TEST_F(InputSystemTest, OverridesComeFirstAndSuspensionLeavesOnlyThem) {
    Fired game, widget, other;
    bindKey(L"LClick", L"Game", game, InputSystem::kOncePerPress);
    bindKey(L"X", L"Other", other, InputSystem::kOncePerPress);
    input.finalizeBindings();
    // The tables are keyed by the same codes as the bindings, and 1 is LClick. The system is given
    // only their addresses, so they must exist for as long as it is updated with them.
    InputSystem::CallbackTable overrides{{1, widget.callback(clock)}};
    InputSystem::IntervalTable intervals{{1, InputSystem::kOncePerPress}};
    input.overrideCallbacks = &overrides;
    input.overrideIntervals = &intervals;
    input.suspendKeyBindings(true);

    mouse(RI_MOUSE_LEFT_BUTTON_DOWN);
    key('X', true);
    input.update();
    EXPECT_EQ(widget.presses(), 1);
    EXPECT_EQ(game.presses(), 0) << "the widget's binding stands in for the state's";
    EXPECT_EQ(other.presses(), 0) << "suspended: only the override tables are consulted";

    // The button never went up, so it still counts as held until resetKeyStates drops it. The
    // reset also sets the stored mouse position to -1.
    EXPECT_TRUE(input.isAnyComboDown(overrides));
    input.resetKeyStates();
    EXPECT_FALSE(input.isAnyComboDown(overrides));
    EXPECT_EQ(input.keyStates->mousePositions[0], -1);
}

// The mouse over a widget whose tables bind other keys: the state's keys
// keep their repeat intervals (a held once-per-press key fires once).
TEST_F(InputSystemTest, AWidgetsTablesLeaveTheKeysTheyDoNotBindToTheState) {
    Fired widget, once, repeated;
    bindKey(L"b", L"Once", once, InputSystem::kOncePerPress);
    bindKey(L"a", L"Repeated", repeated, 0.25f);
    input.finalizeBindings();
    // Only code 1 is overridden and suspendKeyBindings is not called, so A and B have to go on to
    // the state's own bindings.
    InputSystem::CallbackTable overrides{{1, widget.callback(clock)}};
    InputSystem::IntervalTable intervals{{1, InputSystem::kOncePerPress}};
    input.overrideCallbacks = &overrides;
    input.overrideIntervals = &intervals;

    key('A', true);
    key('B', true);
    input.update();
    for (int i = 0; i < 100; ++i)
        frame(0.01);
    key('A', false);
    key('B', false);
    frame(0.01);
    EXPECT_EQ(once.presses(), 1);
    EXPECT_EQ(once.releases(), 1);
    // If a miss in the widget's tables counted as a binding with interval 0, as the missing Ctrl-S
    // does above, the key's time would be renewed every frame and A would not get past its first
    // press.
    EXPECT_EQ(repeated.presses(), 5) << "at 0, 0.25, 0.5, 0.75 and 1 s";
    EXPECT_EQ(widget.presses(), 0);
}

// A widget's key that closes its window resets the key states; the
// keyboard's auto-repeat of that same press (makes before the break) must
// not then reach the state's binding of the key as a new press.
TEST_F(InputSystemTest, AutoRepeatOfAUsedUpPressIsNotANewPress) {
    Fired menu;
    bindKey(L"escape", L"Gamestate 2", menu, InputSystem::kOncePerPress);
    input.finalizeBindings();
    int closes = 0;
    // The callback takes away the very tables it was called from, so update must cope with them
    // changing under it. Releases are ignored, so closes counts presses only.
    InputSystem::CallbackTable window{{27, [&](bool pressed) {
                                           if (!pressed)
                                               return;
                                           ++closes;
                                           input.overrideCallbacks = nullptr;
                                           input.overrideIntervals = nullptr;
                                           input.suspendKeyBindings(false);
                                       }}};
    InputSystem::IntervalTable intervals{{27, InputSystem::kOncePerPress}};
    // With false, each make gets its own frame, and the last three arrive after the window has
    // closed. With true, four makes and the break all wait for a single update.
    for (bool oneSlowFrame : {false, true}) {
        SCOPED_TRACE(oneSlowFrame);
        closes = 0;
        menu.calls.clear();
        // Installed again for each round, because the callback cleared both pointers in the round
        // before.
        input.overrideCallbacks = &window;
        input.overrideIntervals = &intervals;
        input.suspendKeyBindings(true);
        for (int make = 0; make < 4; ++make) {
            key(27, true);
            if (!oneSlowFrame)
                frame(0.1);
        }
        key(27, false);
        frame(0.1);
        frame(0.1);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(menu.presses(), 0) << "the press was the window's";
    }
    // The break above ended the old press, so this make is a new one, and with no override left it
    // reaches the menu's binding.
    key(27, true);
    frame(0.1);
    key(27, false);
    frame(0.1);
    EXPECT_EQ(menu.presses(), 1) << "the next press is the state's";
}

// Return in the menu starts a world: its release reaches the playing
// state's system, and the menu's next Return is a new press, not the
// auto-repeat of the old one; a key held across the switch stays held.
TEST_F(InputSystemTest, AKeyReleasedToAnotherStatesSystemIsPressedAnewLater) {
    Fired menu, playing;
    bindKey(L"return", L"Gamestate 3", menu, InputSystem::kOncePerPress);
    input.finalizeBindings();
    // A second system beside the fixture's, as when the game changes state. bindKey works on input
    // only, so this one's binding is written by hand, with code 13 for Return and the name in
    // upper case.
    InputSystem world;
    world.comboToAction[13] = L"CHAT";
    world.bind(L"Chat", playing.callback(clock), InputSystem::kOncePerPress);
    world.finalizeBindings();
    auto worldKey = [&](bool down) {
        RawInputRecord raw;
        raw.type = RIM_TYPEKEYBOARD;
        raw.vkey = 13;
        raw.keyFlags = down ? RI_KEY_MAKE : RI_KEY_BREAK;
        world.handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw));
    };
    key(13, true);
    frame(0.1);
    EXPECT_EQ(menu.presses(), 1);
    // Clears this system's states but not the shared record of held keys, which is why the world
    // can tell the next make from a new press.
    input.resetKeyStates();  // as the switch to the world does
    worldKey(true);  // the auto-repeat, in the world
    world.update();
    EXPECT_EQ(playing.presses(), 0) << "the menu's press held into the world";
    // The break goes to the world and input never sees it. It still has to end the press for both
    // systems, or the menu's next Return would be taken for auto-repeat.
    worldKey(false);
    world.update();
    for (bool oneSlowFrame : {false, true}) {
        SCOPED_TRACE(oneSlowFrame);
        key(13, true);
        if (!oneSlowFrame)
            frame(0.1);
        key(13, false);
        frame(0.1);
    }
    // One press before the switch and one from each round of the loop, the second with make and
    // break inside the same frame.
    EXPECT_EQ(menu.presses(), 3) << "back in the menu, each Return is a press";
}

TEST_F(InputSystemTest, BindingTheSameActionTwiceKeepsTheFirst) {
    Fired first, second;
    bindKey(L"A", L"Jump", first, 0.0f);
    // JUMP and Jump are the same action to bind, so this call changes nothing: the first callback
    // stays and so does its interval of 0, not 0.5.
    input.bind(L"JUMP", second.callback(clock), 0.5f);
    input.finalizeBindings();
    key('A', true);
    input.update();
    EXPECT_EQ(first.presses(), 1);
    EXPECT_EQ(second.presses(), 0);
    EXPECT_FLOAT_EQ(input.comboIntervals['A'], 0.0f);
}

TEST_F(InputSystemTest, DeletingTheRunningSystemInsideItsUpdateIsDeferred) {
    // Made with new because InputSystem::destroy takes it over. The callback calls destroy while
    // update is still running on the object, so the pointer must not be used once update has
    // returned.
    auto* running = new InputSystem();
    bool fired = false;
    running->comboToAction['Q'] = L"QUIT";
    running->bind(
        L"Quit",
        [&](bool pressed) {
            fired = pressed;
            InputSystem::destroy(running);  // a state switch rebuilds the input system
        },
        InputSystem::kOncePerPress);
    running->finalizeBindings();
    RawInputRecord raw;
    raw.type = RIM_TYPEKEYBOARD;
    raw.vkey = 'Q';
    running->handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw));
    running->update();  // would touch freed memory if the deletion were immediate
    EXPECT_TRUE(fired);
    // Carries out the deletion that destroy put off, now that no update of that system is on the
    // stack.
    InputSystem::flushDeferred();
}

TEST_F(InputSystemTest, CapturedRelativeMovementIsScaledAndInverted) {
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.invertMouse = true;
    // EngineGlobals is given the address of a local, so it is set back to null at the end of the
    // test, before config goes away.
    EngineGlobals::getInstance()->gameConfig = &config;
    RawInputRecord raw;
    raw.type = RIM_TYPEMOUSE;
    raw.lastX = 10;
    raw.lastY = 5;
    input.handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw));
    EXPECT_FLOAT_EQ(input.mouseDelta[0], 0.0f) << "uncaptured movement is ignored";
    input.captureMouse();
    input.handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw));
    // 10 counts become 2.0, a scale of 0.2 under the default settings. The 5 counts on y become
    // 1.0, which invertMouse turns into -1.0; x keeps its sign.
    EXPECT_FLOAT_EQ(input.mouseDelta[0], 2.0f);
    EXPECT_FLOAT_EQ(input.mouseDelta[1], -1.0f);
    // Releasing also clears the movement gathered so far, so none of it is left for a later frame.
    input.releaseMouse();
    EXPECT_FALSE(input.mouseCaptured);
    EXPECT_FLOAT_EQ(input.mouseDelta[0], 0.0f);
    // The same record under a message other than WM_INPUT is not handled as raw input.
    EXPECT_EQ(input.handleRawInput(WM_KEYDOWN, reinterpret_cast<LPARAM>(&raw)), 0);
    EngineGlobals::getInstance()->gameConfig = nullptr;
}

TEST_F(InputSystemTest, BindingFilesInTheirOrderOfPrecedence) {
    TempFolder folder(true);
    std::filesystem::create_directories("Config");
    {
        // Both streams live in this block so that they are flushed and closed before loadBindings
        // opens the files.
        std::ofstream debug("Config/debug_keybinds.txt");
        debug << "Keybinds\n{\n\tAll\n\t{\n\t\tF5 = \"Debug All\"\n\t}\n\tPlaying\n\t{\n"
                 "\t\tF5 = \"Debug Playing\"\n\t\tF6 = \"Debug Playing\"\n\t\tF7 = \"Debug Playing\"\n\t}\n}\n";
        std::ofstream main("Config/keybinds.txt");
        main << "Keybinds\n{\n\tAll\n\t{\n\t\tF7 = \"Main All\"\n\t\tF8 = \"Main All\"\n\t}\n\tPlaying\n\t{\n"
                "\t\tF8 = \"Main Playing\"\n\t\tF9 = \"Main Playing\"\n\t\tW = \"User Loses\"\n\t}\n"
                "\tMenu\n\t{\n\t\tF10 = \"Menu Only\"\n\t}\n}\n";
    }
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.userKeybinds[L"W"] = L"Walk";
    EngineGlobals::getInstance()->gameConfig = &config;

    input.loadBindings(L"Config/keybinds.txt", L"Playing");
    struct Case {
        const wchar_t* key;
        const wchar_t* action;
    };
    // A key defined twice shows which source wins: the user's binding, then debug All, debug
    // Playing, main All and main Playing. F7, for example, is in debug Playing and main All and
    // ends as DEBUG PLAYING, and F8 is in both main blocks and ends as MAIN ALL.
    const Case cases[] = {{L"W", L"WALK"},           {L"F5", L"DEBUG ALL"}, {L"F6", L"DEBUG PLAYING"},
                          {L"F7", L"DEBUG PLAYING"}, {L"F8", L"MAIN ALL"},  {L"F9", L"MAIN PLAYING"}};
    for (const auto& c : cases)
        EXPECT_EQ(input.comboToAction[InputSystem::parseKeyCombo(c.key)], c.action) << c.key;
    // Uses count because operator[] would add the missing key. F10 stands under Menu, which is not
    // read for Playing.
    EXPECT_EQ(input.comboToAction.count(InputSystem::parseKeyCombo(L"F10")), 0u);
    // The file gives Main Playing to both F8 and F9, but F8 went to Main All, so F9 is the only
    // key left for it. The name is compared in the file's own case, not in the upper case of
    // comboToAction.
    EXPECT_EQ(input.getKeybindForAction(L"Main Playing"), L"F9");
    EXPECT_EQ(input.getKeybindForAction(L"main playing"), L"") << "the lookup compares exactly";

    // User bindings apply to the playing state only.
    InputSystem menu;
    // gameConfig still holds the user's W here, so the state name alone keeps it out.
    menu.loadBindings(L"Config/keybinds.txt", L"Menu");
    EXPECT_EQ(menu.comboToAction.count('W'), 0u);
    EXPECT_EQ(menu.comboToAction[InputSystem::parseKeyCombo(L"F10")], L"MENU ONLY");
    EngineGlobals::getInstance()->gameConfig = nullptr;
}

TEST_F(InputSystemTest, AMissingBindingFileIsLoggedAndSkipped) {
    TempFolder folder(true);
    std::vector<std::wstring> lines;
    // The sink writes to the local lines, so it has to be removed again before the test ends.
    DebugOutput::getInstance()->setDebuggerSink([&](const std::wstring& l) { lines.push_back(l); });
    DebugOutput::getInstance()->setOwnerThread();
    input.loadBindings(L"Config/keybinds.txt", L"Intro");
    DebugOutput::getInstance()->setDebuggerSink(nullptr);
    EXPECT_TRUE(input.comboToAction.empty());
    // The debug file is optional and nothing writes it: its absence is no news.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"Failed to successfully parse Config/keybinds.txt!  This is fine for first run"),
              std::wstring::npos);
}

// The shipped bindings: no key of a state does two things, and the playing
// state's use, debug and reload actions each have a key.
TEST(ShippedKeybinds, EveryKeyDoesOneThingAndTheToolActionsHaveKeys) {
    DataFile file;
    ASSERT_TRUE(file.load(std::filesystem::path(VORRICK_SOURCE_DIR "/Assets/Config/keybinds.txt").wstring()));
    ASSERT_NE(file.root, nullptr);
    DataBlock* all = file.root->findChild(L"All");
    for (const wchar_t* state : {L"Intro", L"Menu", L"Playing"}) {
        // Started afresh for each state: two states may use one key differently, but the All block
        // is active in each of them and so is checked together with every state.
        std::map<int, std::wstring> actions;
        for (DataBlock* block : {all, file.root->findChild(state)}) {
            ASSERT_NE(block, nullptr) << state;
            // The callback refers to this round's actions and state, so it is set anew before each
            // process(), also on All, which is walked three times.
            block->stringCallback = [&](const std::wstring& key, const std::wstring& action) {
                // emplace keeps the earlier entry, so on a clash at->second is the first action
                // and both can be named. Keys are compared as codes, so "enter" and "return", both
                // 13, would clash too.
                const auto [at, added] = actions.emplace(InputSystem::parseKeyCombo(key), action);
                EXPECT_TRUE(added) << key << " of " << state << " does " << at->second << " and " << action;
            };
            block->process();
        }
        if (std::wstring(state) != L"Playing")
            continue;
        for (const wchar_t* action :
             {L"Place Light At Hit Position", L"Toggle Lighting View Mode", L"Toggle Physics Rough Volumes",
              L"Toggle Physics Fine Volumes", L"Generic Action", L"Reload Sky", L"Reload Particles",
              L"Repeat Last Console Command"}) {
            // The map is keyed by key code, so finding an action means looking through the values,
            // and its name must match the file's exactly, case included.
            const bool bound =
                std::any_of(actions.begin(), actions.end(), [&](const auto& entry) { return entry.second == action; });
            EXPECT_TRUE(bound) << action;
        }
    }
}
