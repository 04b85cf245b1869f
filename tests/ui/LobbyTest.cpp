#include "MenuFakes.h"
#include "UITestFixture.h"
#include "core/GameConfig.h"
#include "ui/UIButton.h"
#include "ui/UILobby.h"
#include "ui/UIPlayerList.h"
#include "ui/UIStaticText.h"

namespace {
class LobbyTest : public UITest {
protected:
    LobbyTest() : config(GameConfig::DefaultsOnly{}) {
        config.gameMode = 1;
        config.minPlayers = 2;
        EngineGlobals::getInstance()->gameConfig = &config;
        lobby = new UILobby(world, menu, config);
        lobby->Initialize(255, 240, 1524, 679);
        manager->addUIObject(lobby);
        world.client = true;
        world.mode = 3;
    }
    ~LobbyTest() override { EngineGlobals::getInstance()->gameConfig = nullptr; }
    // One frame of the given length as the timer's delta.
    void frame(double seconds) {
        clock.advance(seconds);
        clock.timer->tick();
        lobby->Process();
    }
    GameConfig config;
    FakeMenu menu;
    FakeWorld world;
    UILobby* lobby;
};
}

TEST_F(LobbyTest, AServerThatNeverAnswersTimesOutToTheMenu) {
    clock.timer->tick();
    frame(5.9);
    EXPECT_EQ(lobby->statusText->text, L"Connecting to server...");
    frame(0.2);
    EXPECT_EQ(lobby->statusText->text, L"Connection Time Out");
    EXPECT_EQ(world.disconnects, 0);
    frame(2.0);
    EXPECT_EQ(world.disconnects, 1);
    EXPECT_TRUE(menu.called(L"showMenuButtons"));
    EXPECT_EQ(EngineGlobals::getInstance()->notices.take(),
              (std::vector<std::wstring>{L"The server did not answer in time: back to the menu."}))
        << "the player is told why the lobby closed";
}

// The lobby shows at the end of the frame that started the world: that
// frame's length (a host loading its world on a slow machine) is no time
// waited for the server.
TEST_F(LobbyTest, TheFrameThatStartedTheWorldIsNotTimeWaited) {
    clock.timer->tick();
    clock.advance(30.0);
    lobby->show();
    frame(0.1);
    EXPECT_EQ(lobby->statusText->text, L"Connecting to server...");
    EXPECT_EQ(world.disconnects, 0);
    for (int i = 0; i < 9; ++i)
        frame(1.0);
    EXPECT_EQ(world.disconnects, 1) << "a server that never answers still times out";
}

TEST_F(LobbyTest, WaitingForServerDataCountsDownFromTen) {
    clock.timer->tick();
    world.isConnected = true;
    frame(0.0);
    EXPECT_EQ(world.handshakes, 1);
    EXPECT_TRUE(lobby->handshakeSent);
    std::vector<std::wstring> seen;
    for (int i = 0; i < 10; ++i) {
        seen.push_back(lobby->statusText->text);
        frame(1.0);
    }
    EXPECT_EQ(seen.front(), L"Waiting for Server Requirements... 10");
    EXPECT_EQ(seen.back(), L"Waiting for Server Requirements... 1");
    frame(0.5);
    EXPECT_EQ(lobby->statusText->text, L"Connection Time Out");
    EXPECT_EQ(world.handshakes, 1) << "sent once";
    frame(2.0);
    EXPECT_EQ(world.disconnects, 1);
}

// The world's own host in this process answers once it has loaded or made
// the world: however long that takes, it is no connection time-out, and
// "Disconnect" leads back meanwhile. A host that went down is timed out.
TEST_F(LobbyTest, TheOwnHostIsWaitedForWithoutTimeOut) {
    struct Phase {
        bool connected;
        const wchar_t* waiting;
        double giveUpAfter;
    };
    for (const Phase& phase :
         {Phase{false, L"Connecting to server...", 8.0}, Phase{true, L"Waiting for Server Requirements...", 12.0}}) {
        SCOPED_TRACE(phase.connected ? "waiting for data" : "connecting");
        lobby->returnToMenu(true);
        world.disconnects = 0;
        world.client = true;
        world.mode = 2;
        world.ownHostUp = true;
        world.isConnected = phase.connected;
        lobby->show();
        clock.timer->tick();
        for (int i = 0; i < 60; ++i)
            frame(1.0);
        EXPECT_EQ(world.disconnects, 0);
        EXPECT_EQ(lobby->statusText->text, phase.waiting);
        EXPECT_FALSE(lobby->disconnectButton->hidden) << "the way back while the host works";

        world.ownHostUp = false;
        frame(phase.giveUpAfter - 0.5);
        EXPECT_EQ(world.disconnects, 0) << "timed from the host's end";
        EXPECT_EQ(lobby->statusText->text, L"Connection Time Out");
        frame(1.0);
        EXPECT_EQ(world.disconnects, 1);
    }
}

TEST_F(LobbyTest, SinglePlayerEntersInTheFirstFrameWithData) {
    world.mode = 2;
    world.isConnected = true;
    world.playerData = true;
    frame(0.016);
    EXPECT_TRUE(lobby->lobbyOpen);
    EXPECT_EQ(world.entries, 0);
    frame(0.016);
    EXPECT_EQ(world.entries, 1) << "no stop in the lobby";
    EXPECT_TRUE(lobby->entered);

    // Back from the world (Escape): the lobby waits for the player.
    lobby->show();
    for (int i = 0; i < 3; ++i)
        frame(0.016);
    EXPECT_EQ(world.entries, 1) << "not straight back into the world";
    EXPECT_EQ(lobby->readyButton->getText(), L"Resume");
    lobby->onReadyClicked(true);
    EXPECT_EQ(world.entries, 2);
}

TEST_F(LobbyTest, ReadyPlayersStartTheCountdownAndItsTextsRun) {
    world.isConnected = world.playerData = true;
    frame(0.016);
    world.players = {{1, 0, L"Ana"}, {2, 3, L"Bo"}};
    lobby->refreshPlayers();
    EXPECT_EQ(lobby->playersNeededText->text, L"1 More Player Needed");
    lobby->onReadyClicked(true);
    EXPECT_EQ(world.statusSent, std::vector<int>{3});
    EXPECT_EQ(lobby->readyButton->getText(), L"Not Ready");
    world.players[0].state = 3;
    lobby->refreshPlayers();
    EXPECT_EQ(lobby->playersNeededText->text, L"Match is Starting!");
    EXPECT_DOUBLE_EQ(lobby->countdown, 6.0);
    EXPECT_EQ(renderer.sounds.back(), L"Countdown");
    std::vector<std::wstring> texts;
    for (int i = 0; i < 12; ++i) {
        frame(0.5);
        if (texts.empty() || texts.back() != lobby->countdownText->text)
            texts.push_back(lobby->countdownText->text);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Ready!", L"5", L"4", L"3", L"2", L"1", L"Waiting for Server..."}));
    frame(4.2);
    EXPECT_EQ(lobby->countdownText->text, L"-3") << "a new whole part shows its number for one frame";
    frame(0.2);
    EXPECT_EQ(lobby->countdownText->text, L"Connection Time Out");
    frame(1.0);
    EXPECT_DOUBLE_EQ(lobby->countdown, 0.0);

    // A third player stops a new countdown; four required with three ready: none.
    lobby->refreshPlayers();
    world.players.push_back({3, 0, L"Cy"});
    lobby->refreshPlayers();
    EXPECT_DOUBLE_EQ(lobby->countdown, 0.0);
    EXPECT_EQ(lobby->playersNeededText->text, L"1 More Player Needed");
    EXPECT_EQ(renderer.stoppedSounds.back(), L"Countdown");
    config.minPlayers = 4;
    world.players[2].state = 3;
    lobby->refreshPlayers();
    EXPECT_EQ(lobby->playersNeededText->text, L"1 More Player Needed");
    EXPECT_DOUBLE_EQ(lobby->countdown, 0.0);
}

// The restart is asked for once, and "Ready" is offered only when the next
// world's data is here and nobody plays the old match any more.
TEST_F(LobbyTest, AfterAMatchEndsTheRestartIsRequestedOnceAndReadyWaitsForTheNextWorld) {
    world.isConnected = world.playerData = true;
    frame(0.016);
    world.players = {{1, 1, L"Ana"}};
    lobby->lockReadyButton();
    EXPECT_EQ(lobby->readyButton->buttonState, UIButton::eStateDisabled);
    frame(0.016);
    frame(0.016);
    EXPECT_EQ(world.restarts, 1);
    EXPECT_EQ(lobby->readyButton->buttonState, UIButton::eStateDisabled) << "a player is still in game";

    // Everybody is back in the lobby, but the new world has not come yet.
    world.players[0].state = 0;
    const size_t sent = world.statusSent.size();
    for (int i = 0; i < 30; ++i)
        frame(0.016);
    EXPECT_EQ(lobby->readyButton->buttonState, UIButton::eStateDisabled) << "offered before the next world's data";
    lobby->onReadyClicked(true);
    EXPECT_EQ(world.statusSent.size(), sent) << "a ready sent before the next world's data";
    EXPECT_EQ(world.entries, 0);

    world.playerData = true;
    frame(0.016);
    frame(0.016);
    EXPECT_EQ(lobby->readyButton->buttonState, UIButton::eStateNormal);
    EXPECT_EQ(lobby->readyButton->getText(), L"Ready");
    EXPECT_EQ(world.restarts, 1);
    lobby->onReadyClicked(true);
    EXPECT_EQ(world.statusSent.back(), 3);
}

TEST_F(LobbyTest, CreativeWorldsAreEnteredAndResumed) {
    config.gameMode = 0;
    world.isConnected = world.playerData = true;
    frame(0.016);
    frame(0.016);
    EXPECT_EQ(lobby->readyButton->getText(), L"Enter World");
    lobby->onReadyClicked(true);
    EXPECT_EQ(world.entries, 1);
    frame(0.016);
    EXPECT_EQ(lobby->readyButton->getText(), L"Resume");
    world.failed = true;
    frame(0.016);
    EXPECT_FALSE(lobby->lobbyOpen) << "an I/O failure returns to the menu";
    EXPECT_TRUE(menu.called(L"hideAll"));
}

TEST_F(LobbyTest, TheStartEventEntersTheWorldAndTheListIsBounded) {
    config.maxPlayers = 2;
    auto* bounded = new UILobby(world, menu, config);
    bounded->Initialize(255, 240, 1524, 679);
    manager->addUIObject(bounded);
    world.players = {{1, 0, L"a"}, {2, 0, L"b"}, {3, 0, L"c"}};
    bounded->refreshPlayers();
    EXPECT_EQ(bounded->playerList->entryCount(), 2u);

    world.isConnected = world.playerData = true;
    frame(0.016);
    lobby->startRequested = true;
    frame(0.016);
    EXPECT_EQ(world.entries, 1);
    EXPECT_FALSE(lobby->startRequested.load());
}

// The lobby's chat takes the menu's keys while the lobby is up; back in the
// menu, its keys (Return, F10) work again, and a new lobby takes them anew.
TEST_F(LobbyTest, TheMenuGetsItsKeysBackWhenTheLobbyCloses) {
    EXPECT_TRUE(input.suspended) << "typing in the lobby's chat";
    lobby->returnToMenu(true);
    EXPECT_FALSE(input.suspended);
    EXPECT_FALSE(manager->modal);
    lobby->returnToMenu(true);
    EXPECT_FALSE(input.suspended);
    lobby->show();
    EXPECT_TRUE(input.suspended);
    lobby->returnToMenu(true);
    EXPECT_FALSE(input.suspended);
}

// A kick or a lost link ends the session behind the menu: a lobby that was
// waiting for the server's data, or open with its players, goes back to the
// title instead of waiting on for a session that is gone.
TEST_F(LobbyTest, ASessionEndedUnderTheLobbyGoesBackToTheTitle) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "the lobby open" : "waiting for the server's data");
        lobby->returnToMenu(true);
        menu.calls.clear();
        world.client = true;
        world.isConnected = true;
        world.playerData = open;
        lobby->show();
        clock.timer->tick();
        frame(0.016);
        frame(0.016);
        ASSERT_TRUE(lobby->handshakeSent);
        ASSERT_EQ(lobby->lobbyOpen, open);
        world.client = world.isConnected = world.playerData = false;
        frame(0.016);
        EXPECT_FALSE(lobby->handshakeSent);
        EXPECT_FALSE(lobby->lobbyOpen);
        EXPECT_TRUE(menu.called(L"showMenuButtons"));
        EXPECT_TRUE(lobby->readyButton->hidden);
    }
}
