/*
 * Tests the action table, then a playing state built on a recording renderer with no world, by
 * handing it packets, command lines and raw key presses and reading back chat, clock, config and
 * input. The engine globals are shared, so a test that puts a pointer to a local there takes it
 * out again before the local dies. The key tests call Initialize, publish the state and then call
 * Enter, after which a frame moves the fake clock, ticks the timer and runs Process.
 */
#include "app/states/GameStatePlaying.h"
#include "app/states/PlayingActions.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "environment/WorldTimer.h"
#include "input/FakeClock.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "support/LogCapture.h"
#include "support/RawKey.h"
#include "support/RecordingRenderer.h"
#include <gtest/gtest.h>
#include <functional>
#include <set>

using Pallidor::Common::GenericPacket;

TEST(PlayingActions, NinetyActionsInBindingOrder) {
    const auto& table = playingActions();
    // Stops the test on a wrong size, since the rows below index up to 89 and would read past the
    // end of a shorter table.
    ASSERT_EQ(table.size(), 90u);
    struct Row {
        int number;
        const wchar_t* name;
        float interval;
    } rows[] = {{1, L"Move Forward", 0.0f},
                {7, L"Jump", 0.0f},
                {17, L"Test Placement", 0.1f},
                {23, L"Toggle Wireframe", InputSystem::kOncePerPress},
                {26, L"Accelerate Speed", 0.05f},
                {39, L"Rotate Object Plus Yaw", 0.2f},
                {55, L"Save Game", InputSystem::kOncePerPress},
                {60, L"Toggle Wireframe", InputSystem::kOncePerPress},
                {74, L"ballz", InputSystem::kOncePerPress},
                {82, L"Primary Action", 0.25f},
                {84, L"Generic Action", 0.01666f},
                {90, L"Damage Tool", InputSystem::kOncePerPress}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        // Action numbers count from 1 and the table from 0: number 23 is read at index 22.
        EXPECT_STREQ(table[size_t(r.number - 1)].name, r.name);
        EXPECT_FLOAT_EQ(table[size_t(r.number - 1)].interval, r.interval);
    }
    std::set<std::wstring> names;
    for (const PlayingAction& a : table)
        names.insert(a.name);
    // "Toggle Wireframe" stands at both 23 and 60, so 90 entries give 89 names.
    EXPECT_EQ(names.size(), 89u) << "one name twice";

    // Bound in order, the second "Toggle Wireframe" leaves the first.
    InputSystem input;
    // The callbacks hold this by reference but copy i, so each one records its own action number.
    std::vector<int> fired;
    for (int i = 0; i < 90; ++i)
        input.bind(
            table[size_t(i)].name, [&fired, i](bool) { fired.push_back(i + 1); }, table[size_t(i)].interval);
    // Looked up in upper case although the name was bound in mixed case; at() throws if the entry
    // is absent.
    input.actionCallbacks.at(L"TOGGLE WIREFRAME")(true);
    // A second binding that replaced the first would give 60 here, and one that was added to it
    // would give both numbers.
    EXPECT_EQ(fired, std::vector<int>{23});
}

// The playing state without a window or world: what the relayed packets do.
class PlayingStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The macro has to expand to a string literal, because it is joined to the wide literal by
        // the compiler.
        config.fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
        config.searchFolders.clear();
        globals = EngineGlobals::getInstance();
        globals->gameConfig = &config;
    }
    // The config is a member of the fixture and dies after this call, so the globals must not keep
    // its address for the next test.
    void TearDown() override { globals->gameConfig = nullptr; }

    GenericPacket packet(uint8_t type, int32_t source, const wchar_t* text) {
        GenericPacket p;
        p.type = type;
        p.sourceId = source;
        p.text = text;
        return p;
    }

    // Declared first, so it is constructed before the config and destroyed after it.
    LogCapture log;
    GameConfig config{GameConfig::DefaultsOnly{}};
    EngineGlobals* globals = nullptr;
    RecordingRenderer renderer;
};

TEST_F(PlayingStateTest, GenericPacketTable) {
    using namespace Pallidor::Common;
    GameStatePlaying state(renderer);
    struct Case {
        GenericPacket packet;
        const wchar_t* chatLine;  // the newest chat line after it, or null for none added
        bool operatorAfter;
    };
    // The rows run in order on one state, so each starts from what the last left: operator rights
    // last from the second row to the third, where source 1 gives them and source 0 takes them
    // away. The first row's percent signs must come out unchanged, which shows that chat text is
    // not used as a format.
    const Case cases[] = {
        {packet(eGenericPacketChat, 4, L"hi %s%n"), L"<Unknown Player> hi %s%n", false},
        {packet(eGenericPacketOp, 1, L"Bo"), L"Bo has given you ops.", true},
        {packet(eGenericPacketOp, 0, L"Bo"), L"Bo has deop'ed you.", false},
        // The server's own command runs; another player's harmful one does not.
        {packet(eGenericPacketCommand, 9999, L"/gamemode 1"), nullptr, false},
        {packet(eGenericPacketCommand, 4, L"/quit"), nullptr, false},
        {packet(eGenericPacketCommand, 4, L"/announce \"big news\""), L"big news", false},
        // Outside a world, animation, damage and hits have nothing to act on.
        {packet(eGenericPacketHealthChange, 4, L""), nullptr, false},
        {packet(eGenericPacketAnimation, 4, L""), nullptr, false},
        {packet(eGenericPacketHit, 4, L""), nullptr, false},
        {packet(42, 4, L"unknown kind"), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet.text);
        // Counting lines works because these few stay far below the history's limit; at the limit
        // a new line would leave the size unchanged.
        const size_t before = state.getChatHistory().size();
        state.handleGenericPacket(c.packet);
        if (c.chatLine) {
            // Must hold before back() is called, which is undefined on an empty history.
            ASSERT_EQ(state.getChatHistory().size(), before + 1);
            EXPECT_EQ(state.getChatHistory().back(), c.chatLine);
        } else {
            EXPECT_EQ(state.getChatHistory().size(), before);
        }
        EXPECT_EQ(state.isOperator(), c.operatorAfter);
    }
    // The mode changed although operator rights were already gone by then, so the command from
    // source 9999 did not depend on them.
    EXPECT_EQ(config.gameMode, 1);
    EXPECT_EQ(state.quitResult(), 0) << "a relayed /quit was refused";
    EXPECT_EQ(state.getCenterMessage(), L"big news");
    EXPECT_TRUE(log.contains(L"Refused a command relayed from player 4: /quit"));

    // A match end outside the world only marks the match.
    state.handleGenericPacket(packet(eGenericPacketMatchEnd, -1, L""));
    EXPECT_TRUE(state.isMatchEnded());
}

TEST_F(PlayingStateTest, ChatHistoryKeepsTheLastLines) {
    GameStatePlaying state(renderer);
    for (int i = 0; i < 250; ++i)
        state.pushChatLine(L"line " + std::to_wstring(i));
    ASSERT_EQ(state.getChatHistory().size(), GameStatePlaying::kChatHistoryLines);
    EXPECT_EQ(state.getChatHistory().front(), L"line 50");
    EXPECT_EQ(state.getChatHistory().back(), L"line 249");
}

// The commands' clock is the sky's: the quarter day before midnight is
// counted once, between the clock's seconds and its 0..2400 reading.
TEST_F(PlayingStateTest, CommandsReachTheStateAndTheSkysClock) {
    GameStatePlaying state(renderer);
    WorldTimer sky;
    // A pointer to a local, so it is cleared further down, once the clock commands are done.
    globals->worldTimer = &sky;
    state.handleGenericPacket(packet(Pallidor::Common::eGenericPacketOp, 1, L"Host"));
    EXPECT_EQ(state.runCommandLine(L"/time 1200"), L" ** Time set to 1200");
    // A reading of 1200 is half of 2400, or 150 seconds of 300; the quarter day adds 75 and makes
    // 225.
    EXPECT_FLOAT_EQ(sky.getSecondsIntoDay(), 225.0f) << "noon: three quarters of a 300-second day";
    EXPECT_EQ(state.runCommandLine(L"/time"), L"Current time is: 1200.00");
    sky.advance(300.0);
    EXPECT_EQ(state.runCommandLine(L"/time"), L"Current time is: 1200.00") << "a whole day later";
    EXPECT_EQ(state.runCommandLine(L"/timescale 0"), L" ** Time Scale set to 0");
    EXPECT_EQ(state.runCommandLine(L"/timescale"), L"Current time scale is: 0.00");
    // At normal speed ten seconds would add 10 / 300 * 2400 = 80 and read 1280.
    sky.advance(10.0);
    EXPECT_EQ(state.runCommandLine(L"/time"), L"Current time is: 1200.00") << "stopped";
    globals->worldTimer = nullptr;
    // The command answers with no text; its effect shows in quitResult, which the relayed one in
    // the packet test left at 0.
    EXPECT_EQ(state.runCommandLine(L"/quit"), L"");
    EXPECT_EQ(state.quitResult(), 1);

    // A reset keeps the object the world holds and its folders.
    config.viewDistance = 20;
    config.saveFolder = L"/tmp/saves-of-this-test/";
    // The same address must come back, because other holders of the config pointer would otherwise
    // keep a stale object.
    EXPECT_EQ(state.resetUserConfig(), &config);
    EXPECT_EQ(config.viewDistance, GameConfig(GameConfig::DefaultsOnly{}).viewDistance);
    EXPECT_EQ(config.saveFolder, L"/tmp/saves-of-this-test/");
}

// Leaving the world with a HUD window open (for the menu, say at a match's
// end) and coming back: the window is closed and every key works on the
// state's new input system, the window's own keys too once it opens again.
TEST_F(PlayingStateTest, AWindowLeftOpenIsClosedAndTheKeysWorkOnReturn) {
    FakeClock clock;
    clock.advance(1.0);
    // Stands for no state change asked for; the callback below overwrites it with the requested
    // state.
    int switched = -1;
    globals->changeState = [&](int s) { switched = s; };
    GameStatePlaying state(renderer);
    state.Initialize();
    globals->currentState = &state;
    state.Enter();  // no world here (no shared generator): the HUD and the keys
    // One frame of 0.05 seconds. Time moves before the tick so that Process sees it pass, and
    // flushDeferred comes last so that work put off during the frame is done before the next
    // check. The input system is fetched anew each time, since returning to the state replaces it.
    auto frame = [&] {
        clock.advance(0.05);
        globals->timer->tick();
        state.getInputSystem()->cursorClient = POINT{960, 540};
        state.Process();
        InputSystem::flushDeferred();
    };
    auto tap = [&](int key) {
        // A press and a release with a frame after each, so a later tap of the same key counts as
        // a new press.
        for (uint16_t flags : {uint16_t(RI_KEY_MAKE), uint16_t(RI_KEY_BREAK)}) {
            sendRawKey(state, key, flags);
            frame();
        }
    };
    struct Window {
        const char* what;
        int key;
        std::function<bool()> open;
    } windows[] = {{"the creative grid", 'I', [&] { return state.isInventoryOpen(); }},
                   {"the console", 192, [&] { return state.isConsoleOpen(); }}};
    // Lives outside the loop because the globals point to it during both rounds.
    InputSystem menuInput;
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        frame();
        tap(w.key);
        ASSERT_TRUE(w.open());
        ASSERT_TRUE(state.getInputSystem()->suspended);
        // Focus is lost and regained while the window is open, which must not capture the mouse
        // again.
        state.loseWindowFocus();
        state.setWindowFocus();
        EXPECT_FALSE(state.getInputSystem()->mouseCaptured) << "back in focus the window keeps the mouse";
        state.Leave();
        EXPECT_FALSE(w.open());
        // Between Leave and Enter the globals name another input system, so closing the window
        // through them would change the wrong one; the suspended check on menuInput would show it.
        globals->inputSystem = &menuInput;  // as the menu's Enter publishes its own
        state.Enter();
        EXPECT_FALSE(w.open());
        EXPECT_FALSE(state.getInputSystem()->suspended);
        EXPECT_TRUE(state.getInputSystem()->mouseCaptured);
        EXPECT_FALSE(menuInput.suspended) << "the menu's input was left alone";
        frame();
        tap(w.key);
        EXPECT_TRUE(w.open()) << "the state's key opens it again";
        frame();
        // The first escape is used up by the open window and asks for no state change; the second,
        // with nothing open, asks for state 1.
        tap(27);
        EXPECT_FALSE(w.open()) << "and its own escape closes it";
        EXPECT_EQ(switched, -1);
        tap(27);
        EXPECT_EQ(switched, 1) << "then escape is the menu again";
        // Set back so that the second window's check for no state change starts fresh.
        switched = -1;
    }
    // The callback refers to locals of this test, and the two pointers below lead to objects that
    // die with it.
    globals->changeState = nullptr;
    globals->currentState = nullptr;
    globals->inputSystem = nullptr;
}

// The tuning panel's key shows it with the mouse free for its sliders and
// hides it with the mouse captured again; the window's focus keeps to that.
TEST_F(PlayingStateTest, ThePostProcessingKeyFreesTheMouseWhileThePanelShows) {
    FakeClock clock;
    clock.advance(1.0);
    GameStatePlaying state(renderer);
    state.Initialize();
    globals->currentState = &state;
    state.Enter();
    // Keeping the pointer is fine here because the state is entered once, so its input system is
    // not replaced.
    InputSystem* input = state.getInputSystem();
    // Ties the key code 119 used below to the action: with another default binding the test stops
    // here instead of failing later on the panel.
    ASSERT_EQ(input->getKeybindForAction(L"Toggle Post Processing"), L"F8");
    auto tap = [&](int key) {
        for (uint16_t flags : {uint16_t(RI_KEY_MAKE), uint16_t(RI_KEY_BREAK)}) {
            sendRawKey(state, key, flags);
            clock.advance(0.05);
            globals->timer->tick();
            state.Process();
        }
    };
    ASSERT_TRUE(input->mouseCaptured);
    tap(119);  // F8
    EXPECT_TRUE(state.getHud().postProcessing.isShown());
    EXPECT_FALSE(input->mouseCaptured);
    // Gaining focus normally captures the mouse, but the shown panel has to win.
    state.setWindowFocus();
    EXPECT_FALSE(input->mouseCaptured);
    tap(119);
    EXPECT_FALSE(state.getHud().postProcessing.isShown());
    EXPECT_TRUE(input->mouseCaptured);
    globals->currentState = nullptr;
    globals->inputSystem = nullptr;
}
