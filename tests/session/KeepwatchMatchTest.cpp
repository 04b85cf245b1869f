// Survival matches on a real Keepwatch process (in tmux, as an operator runs
// it; survival, two players required): the game's own menu, lobby and
// playing state join as Ada, in this process, and as Bo, in a process of its
// own; Cy is a bare protocol client. The match starts only with two, Bo's
// sword hits Ada until she dies and the winner is on both screens, the lobby
// hands over to the next world, a latecomer is offered "Spectate" and
// becomes a wisp, and the operator's Force Restart and Force Reset each end
// a running match. What the players say in the lobby reaches the other one.
#include "keepwatch/KeepwatchWindow.h"
#include "session/BareClient.h"
#include "session/MatchPlayerProcess.h"
#include "session/MenuSessionFixture.h"
#include "app/states/LobbyStatus.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/Player.h"
#include "network/client/NetworkEvent.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "ui/UIMultiplayerDialog.h"
#include "ui/UIStaticText.h"
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <variant>

using namespace Pallidor;
using namespace keepwatch_window;

namespace {

// A player without a game around it, and what the server told it.
struct BarePlayer {
    explicit BarePlayer(std::wstring name) : name(std::move(name)) {}
    void drain() {
        client.events().drain([&](Client::NetworkEvent& e) {
            if (auto* g = std::get_if<Client::GenericPacketEvent>(&e))
                received.push_back(g->packet);
            else if (std::holds_alternative<Client::ClientSaveDataEvent>(e))
                joined = true;
        });
    }
    size_t count(int type) const {
        return size_t(std::count_if(received.begin(), received.end(), [&](const auto& p) { return p.type == type; }));
    }
    int lobbyStateOf(const std::wstring& player) const {
        for (const auto& [id, p] : client.getPlayerList())
            if (p.playerName == player)
                return p.lobbyState;
        return -1;
    }
    // The lobby as this player's list shows it.
    std::string listText() const {
        std::string out;
        for (const auto& [id, p] : client.getPlayerList())
            out += toNarrow(p.playerName) + "=" + std::to_string(int(p.lobbyState)) + " ";
        return out;
    }
    void status(int state) { client.sendPlayerStatusChange(LobbyStatus::packet(state, name)); }

    std::wstring name;
    Client::Vessan client;
    std::vector<Common::GenericPacket> received;
    bool joined = false;
};

class KeepwatchMatch : public MenuSession {
protected:
    void SetUp() override {
        if (std::system("tmux -V >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux is not installed";
        port = layServerFolder(serverFolder.path, "\tgameMode = 1\n\tplayersRequired = 2\n\tworldRadius = 2\n");
        ASSERT_NE(port, 0);
        keepwatch = std::make_unique<TmuxSession>(serverFolder.path, KEEPWATCH_PROGRAM);
        ASSERT_TRUE(keepwatch->ok);
        ASSERT_TRUE(keepwatch->waitForText("Vorrick Dedicated Server")) << keepwatch->screen();
        keepwatch->keys("F2");
        ASSERT_TRUE(keepwatch->waitForText("*** THE SERVER IS RUNNING ***")) << keepwatch->screen();
        start();
    }

    // Frames of the game, the other players' news read between them.
    bool play(const std::function<bool()>& done, double seconds) {
        return runUntil(
            [&] {
                for (BarePlayer* p : bare)
                    p->drain();
                if (boGame)
                    boGame->drain();
                return done();
            },
            seconds);
    }
    void join(BarePlayer& p) {
        bare.push_back(&p);
        BareClient::connect(p.client, p.name, port, port + 1);
        ASSERT_TRUE(play([&] { return p.client.isConnected(); }, 60.0)) << toNarrow(p.name) << " did not connect";
        BareClient::handshake(p.client);
        ASSERT_TRUE(play([&] { return p.joined; }, 60.0)) << toNarrow(p.name) << " did not join";
    }
    // Bo's game, in its own process, through its Multiplayer dialog up to
    // the open lobby.
    void boJoins() {
        boGame = std::make_unique<MatchPlayerProcess>(MATCH_PLAYER_PROGRAM, "Bo", port, serverFolder.path / "bo.log");
        ASSERT_TRUE(boGame->started());
        ASSERT_TRUE(play([&] { return boGame->saw("lobby open"); }, 180.0)) << "Bo's lobby did not open\n"
                                                                            << boGame->text();
    }
    // Bo's answer to a command, from the reports after `from`.
    bool boAnswers(const std::string& prefix, size_t from) {
        return play([&] { return boGame->sawStart(prefix, from) || boGame->sawStart("error", from); }, 120.0) &&
               boGame->sawStart(prefix, from);
    }
    // Bo turns to Ada's body and swings his sword at it, until the swing
    // has played out.
    void boSwingsAtAda() {
        const size_t from = boGame->mark();
        boGame->send("face Ada");
        boGame->send("swing");
        ASSERT_TRUE(boAnswers("facing Ada", from)) << boGame->text();
        ASSERT_TRUE(boAnswers("swung", from)) << boGame->text();
    }
    // A player's network id as Ada's client lists it (-1: not listed).
    int32_t idOf(const std::wstring& player) const {
        for (const auto& [id, p] : playing->getSession()->getClient().getPlayerList())
            if (p.playerName == player)
                return id;
        return -1;
    }
    // A player's lobby state as Ada's client lists it (-1: not listed).
    int adaSees(const std::wstring& player) const {
        for (const auto& [id, p] : playing->getSession()->getClient().getPlayerList())
            if (p.playerName == player)
                return p.lobbyState;
        return -1;
    }
    // A character's health as the match player reports it.
    static std::string healthReport(const std::string& player, float health) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", double(health));
        return "health " + player + " " + value;
    }
    // What the shipped content's Sword takes from a character.
    float swordDamage() const {
        auto* sword = dynamic_cast<EquipableObject*>(playing->getSession()->getGameObjects().findTemplate(L"Sword"));
        return sword ? sword->damageToCharacters : 0.0f;
    }
    // Ada through the Multiplayer dialog, up to the open lobby.
    void adaJoins() {
        menu->onMultiplayerClicked(true);
        UIMultiplayerDialog* dialog = menu->getMultiplayerDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->nameBox->setText(L"Ada");
        dialog->addressBox->setText(L"127.0.0.1");
        dialog->portBox->setText(std::to_wstring(port));
        dialog->onJoinGameClicked(true);
        lobby = menu->getLobby();
        ASSERT_NE(lobby, nullptr);
        ASSERT_TRUE(play([&] { return lobby->lobbyOpen; }, 120.0))
            << "Ada's lobby did not open\n"
            << logText() << "\nthe server's log:\n"
            << serverLog() << "\nits window:\n"
            << keepwatch->screen();
    }
    // The bare players say they are ready, and in the world once it starts.
    void bareStart(std::initializer_list<BarePlayer*> players) {
        std::map<BarePlayer*, size_t> starts;
        for (BarePlayer* p : players) {
            starts[p] = p->count(Common::eGenericPacketStartGame);
            p->status(LobbyStatus::kReady);
        }
        for (BarePlayer* p : players) {
            ASSERT_TRUE(play([&] { return p->count(Common::eGenericPacketStartGame) > starts[p]; }, 120.0))
                << "no match start for " << toNarrow(p->name) << ", the lobby: " << p->listText() << "\n"
                << serverLog();
            p->status(LobbyStatus::kInGame);
        }
    }
    bool drawn(const std::wstring& line) {
        renderer.texts.clear();
        g->currentState->Render();
        return std::any_of(renderer.texts.begin(), renderer.texts.end(),
                           [&](const auto& t) { return t.text == line && t.opacity > 0.5f; });
    }
    std::string serverLog() const {
        std::ifstream in(serverFolder.path / "ServerLog.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool serverLogHas(const std::string& text) {
        return play([&] { return serverLog().find(text) != std::string::npos; }, 60.0);
    }
    std::wstring caption() const { return lobby->readyButton->getText(); }
    // The lobby's button as a player finds it: the caption, and clickable.
    bool offers(const std::wstring& text) const {
        return caption() == text && lobby->readyButton->buttonState != UIButton::eStateDisabled;
    }

    TempFolder serverFolder;
    int port = 0;
    std::unique_ptr<TmuxSession> keepwatch;
    std::vector<BarePlayer*> bare;
    std::unique_ptr<MatchPlayerProcess> boGame;
    UILobby* lobby = nullptr;
};

}  // namespace

TEST_F(KeepwatchMatch, FromTheLobbyToAWinnerTheNextWorldASpectatorAndTheOperatorsEnds) {
    adaJoins();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(caption(), L"Ready");
    lobby->onReadyClicked(true);
    EXPECT_EQ(caption(), L"Not Ready");

    // Alone and ready, Ada waits: two are required.
    boJoins();
    if (HasFatalFailure())
        return;
    MatchPlayerProcess& bo = *boGame;
    ASSERT_TRUE(play([&] { return adaSees(L"Ada") == LobbyStatus::kReady && adaSees(L"Bo") == 0; }, 60.0));
    ASSERT_TRUE(play(
        [&] {
            lobby->refreshPlayers();
            return lobby->playersNeededText->text == L"1 More Player Needed";
        },
        30.0));
    EXPECT_EQ(g->currentState, menu.get()) << "the match started with one player";
    EXPECT_FALSE(bo.saw("state playing"));

    // Bo ready too: both enter the match.
    bo.send("ready");
    ASSERT_TRUE(play([&] { return inWorld(); }, 280.0)) << "Ada did not enter the match\n" << logText();
    ASSERT_TRUE(play([&] { return bo.saw("state playing"); }, 280.0)) << "Bo did not enter the match\n" << bo.text();
    ASSERT_TRUE(play([&] { return adaSees(L"Ada") == LobbyStatus::kInGame; }, 60.0))
        << "the server does not count Ada in the game";
    Player* ada = playing->getPlayer();
    ASSERT_NE(ada, nullptr);
    const uint32_t firstSeed = playing->getSession()->getWorldSeed();

    // Bo's sword: both ends see Ada's health fall by its damage.
    const float damage = swordDamage();
    ASSERT_GT(damage, 0.0f) << "the content's Sword";
    size_t from = bo.mark();
    bo.send("hold Sword");
    ASSERT_TRUE(boAnswers("holding Sword", from)) << bo.text();
    ASSERT_TRUE(play([&] { return bo.saw(healthReport("Ada", Common::kFullHealth)); }, 120.0))
        << "Ada's body is not in Bo's world\n"
        << bo.text();
    // The two spawn apart: Ada is put next to Bo, and Bo turns to her
    // until his world has her where she has come to rest in hers.
    Character* boBody = nullptr;
    ASSERT_TRUE(play([&] { return (boBody = playing->characterOf(idOf(L"Bo"))) != nullptr; }, 120.0))
        << "Bo's body is not in Ada's world";
    ada->spawn(boBody->getPosition(true) + glm::dvec3(1.2, 0.0, 0.0));
    double distance = 0.0, there = 0.0;
    glm::dvec3 adaWasAt = ada->getPosition(true);
    from = bo.mark();
    bo.send("face Ada");
    ASSERT_TRUE(play(
        [&] {
            if (!bo.sawStart("facing Ada", from))
                return false;
            distance = std::stod(bo.lines.back().substr(std::string("facing Ada ").size()));
            there = glm::distance(ada->getPosition(true), boBody->getPosition(true));
            const bool still = glm::distance(ada->getPosition(true), adaWasAt) < 0.01;
            adaWasAt = ada->getPosition(true);
            if (still && distance <= 2.0 && std::abs(distance - there) < 0.05)
                return true;
            from = bo.mark();
            bo.send("face Ada");
            return false;
        },
        120.0))
        << "Ada is " << distance << " from Bo in his world, " << there << " in hers\n"
        << bo.text();
    // On a loaded machine a swing can still miss (her body moves on in his
    // view between the aim and the swing's hit): Bo swings again, as a
    // player would, each time once the last one has had its time to land.
    // The first hit that lands takes exactly the Sword's damage.
    from = bo.mark();
    for (int swings = 0; swings < 4 && ada->health == Common::kFullHealth; ++swings) {
        boSwingsAtAda();
        if (HasFatalFailure())
            return;
        play([&] { return ada->health != Common::kFullHealth; }, 60.0);
    }
    const float afterHit = Common::kFullHealth - damage;
    EXPECT_EQ(ada->health, afterHit) << bo.text() << "-- the server's log:\n" << serverLog();
    EXPECT_TRUE(play([&] { return bo.saw(healthReport("Ada", afterHit), from); }, 60.0))
        << "Bo did not see the hit land\n"
        << bo.text();

    // Bo's hits until Ada dies; Bo, alive, wins, and both screens say so.
    from = bo.mark();
    const int enough = int(std::ceil(afterHit / damage));
    for (int swings = 0; ada->isAlive() && swings < 3 * enough; ++swings) {
        boSwingsAtAda();
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(play([&] { return !ada->isAlive(); }, 60.0)) << "Ada did not die: " << ada->health << "\n" << bo.text();
    EXPECT_TRUE(play([&] { return g->currentState == playing.get() && drawn(L"Bo has survived!"); }, 120.0))
        << "the winner was not announced on Ada's screen\n"
        << logText();
    EXPECT_TRUE(play([&] { return bo.saw("drawn Bo has survived!", from); }, 120.0))
        << "the winner was not announced on Bo's screen\n"
        << bo.text();

    // The lobby again, offering "Ready" only once the next world is here,
    // then that world: new ground under a new seed.
    ASSERT_TRUE(play([&] { return g->currentState == menu.get() && shown(lobby); }, 120.0))
        << "the match end did not lead to the lobby";
    ASSERT_TRUE(play([&] { return offers(L"Ready"); }, 120.0)) << toNarrow(caption());
    EXPECT_NE(playing->getSession()->getWorldSeed(), firstSeed) << "\"Ready\" before the next world's data";
    lobby->onReadyClicked(true);
    ASSERT_TRUE(play([&] { return bo.saw("offers Ready", from); }, 120.0)) << bo.text();
    from = bo.mark();
    bo.send("ready");
    ASSERT_TRUE(play([&] { return inWorld(); }, 280.0)) << "Ada did not enter the next world\n" << logText();
    ASSERT_TRUE(play([&] { return bo.saw("state playing", from); }, 280.0)) << bo.text();
    EXPECT_NE(playing->getSession()->getWorldSeed(), firstSeed) << "the same world again";
    EXPECT_TRUE(ada->isAlive());
    EXPECT_EQ(ada->health, Common::kFullHealth);
    ASSERT_TRUE(play([&] { return adaSees(L"Ada") == LobbyStatus::kInGame; }, 60.0));

    // The operator's Force Restart ends it, with no survivor, on the next seed.
    const uint32_t secondSeed = playing->getSession()->getWorldSeed();
    from = bo.mark();
    keepwatch->keys("F7");
    ASSERT_TRUE(serverLogHas("Match Restart requested by")) << serverLog();
    EXPECT_TRUE(play([&] { return drawn(L"No one has survived!"); }, 120.0)) << logText();
    EXPECT_TRUE(play([&] { return bo.saw("drawn No one has survived!", from); }, 120.0)) << bo.text();
    ASSERT_TRUE(play([&] { return g->currentState == menu.get() && offers(L"Ready"); }, 120.0))
        << toNarrow(caption()) << "\n"
        << logText() << "\n"
        << serverLog();
    EXPECT_NE(playing->getSession()->getWorldSeed(), secondSeed) << "\"Ready\" before the next world's data";

    // Bo and Cy start a match without Ada.
    lobby->returnToMenu(true);
    BarePlayer cy(L"Cy");
    join(cy);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(play([&] { return bo.saw("offers Ready", from); }, 120.0)) << bo.text();
    from = bo.mark();
    bo.send("ready");
    bareStart({&cy});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(play([&] { return bo.saw("state playing", from); }, 280.0)) << bo.text();
    ASSERT_TRUE(play([&] { return cy.lobbyStateOf(L"Cy") == LobbyStatus::kInGame; }, 60.0));

    // Ada, late, is offered "Spectate" and watches as a wisp.
    adaJoins();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(play([&] { return offers(L"Spectate"); }, 60.0)) << toNarrow(caption());
    lobby->onReadyClicked(true);
    ASSERT_TRUE(play([&] { return inWorld(); }, 280.0)) << "Ada did not enter to watch\n" << logText();
    ada = playing->getPlayer();
    ASSERT_NE(ada, nullptr);
    // A wisp flies, whole (its model is not loaded without a GPU, so the
    // body's own wisp flag stays down here).
    EXPECT_TRUE(playing->isSpectating());
    EXPECT_EQ(ada->flying, 1);
    EXPECT_EQ(ada->health, ada->maxHealth);
    ASSERT_TRUE(play([&] { return cy.lobbyStateOf(L"Ada") == LobbyStatus::kSpectating; }, 60.0));
    const uint32_t watchedSeed = playing->getSession()->getWorldSeed();

    // The operator's Force Reset ends it too; the next match is on the same seed.
    const size_t endsBefore = cy.count(Common::eGenericPacketMatchEnd);
    from = bo.mark();
    keepwatch->keys("F6");
    ASSERT_TRUE(serverLogHas("Match Reset requested by")) << serverLog();
    EXPECT_TRUE(play([&] { return cy.count(Common::eGenericPacketMatchEnd) > endsBefore; }, 60.0)) << "no match end";
    EXPECT_TRUE(play([&] { return cy.lobbyStateOf(L"Cy") == LobbyStatus::kInLobby; }, 60.0));
    EXPECT_TRUE(play([&] { return bo.saw("state menu", from); }, 120.0)) << bo.text();
    ASSERT_TRUE(play([&] { return g->currentState == menu.get() && offers(L"Ready"); }, 120.0)) << toNarrow(caption());
    EXPECT_EQ(playing->getSession()->getWorldSeed(), watchedSeed);

    for (BarePlayer* p : bare)
        p->client.disconnect();
    // Bo's game ends cleanly (its sanitizer reports would make it fail).
    bo.send("quit");
    EXPECT_TRUE(play([&] { return bo.exitCode() != -1; }, 120.0));
    EXPECT_EQ(bo.exitCode(), 0) << bo.text();
}

// What one player types in the lobby's chat the other one reads there.
TEST_F(KeepwatchMatch, LobbyChatReachesTheOtherPlayer) {
    adaJoins();
    if (HasFatalFailure())
        return;
    BarePlayer bo(L"Bo");
    join(bo);
    if (HasFatalFailure())
        return;
    const int32_t adaId = playing->getSession()->getClient().getClientId();
    UIChatWindow* chat = lobby->chatWindow;
    ASSERT_TRUE(shown(chat));
    auto adaReads = [&](const std::wstring& line) {
        return std::find(chat->history.begin(), chat->history.end(), line) != chat->history.end();
    };
    EXPECT_TRUE(play([&] { return adaReads(L"Bo has connected!"); }, 60.0)) << "Ada's lobby did not say who came";
    chat->inputBox->setText(L"anyone for a match?");
    chat->send();
    EXPECT_TRUE(play(
        [&] {
            return std::any_of(bo.received.begin(), bo.received.end(), [&](const auto& p) {
                return p.type == Common::eGenericPacketChat && p.sourceId == adaId && p.text == L"anyone for a match?";
            });
        },
        60.0))
        << "Bo did not read Ada's line\n"
        << serverLog();

    bo.client.sendChatMessage(L"ready when you are");
    EXPECT_TRUE(play([&] { return adaReads(L"<Bo> ready when you are"); }, 60.0))
        << "Ada's lobby did not show Bo's line\n"
        << logText();
    bo.client.disconnect();
}
