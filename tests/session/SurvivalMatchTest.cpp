// A survival match through the dedicated server's own controller on loopback:
// the playing state (Ada) and a bare protocol client (Bo) join, both get
// ready, the match starts, Bo's sword lowers Ada's health on the one scale,
// Ada dies, the winner is announced on Ada's screen, and the server puts
// everyone back in the lobby for the next world.
#include "BareClient.h"
#include "LoopbackServerOptions.h"
#include "Keepwatch/ServerController.h"
#include "Keepwatch/ServerLog.h"
#include "app/states/LobbyStatus.h"
#include "gameplay/Player.h"
#include "keepwatch/TempServerHome.h"
#include "network/client/NetworkEvent.h"
#include "network/client/Vessan.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "network/common/PlayerStatusPacket.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/server/SessionManager.h"
#include "network/server/VessanCore.h"
#include "session/PlayingWorldFixture.h"
#include "world/saves/WorldManager.h"
#include <algorithm>
#include <chrono>
#include <functional>
#include <variant>

using namespace Pallidor;

namespace {
class SurvivalMatch : public PlayingWorldFixture {};

constexpr double kSwordDamage = 8.0;  // the shipped Sword's damageToCharacters
}  // namespace

TEST_F(SurvivalMatch, TwoPlayersAHitADeathAWinnerAndTheLobbyAgain) {
    TempServerHome home;
    ServerLog serverLog;
    serverLog.install();
    const ServerController::Options options =
        loopbackServerOptions(home, [this](const std::wstring& relative) { return config.getAssetPath(relative); });
    auto controller = std::make_unique<ServerController>(serverLog, options);
    ASSERT_TRUE(controller->start());
    Server::VessanCore& core = *controller->core();
    Server::SessionManager& manager = core.getSessionManager();
    {
        WorldManager& world = core.getWorld();
        std::lock_guard<std::mutex> guard(world.lock);
        world.gameMode = 1;
        world.playersRequired = 2;
    }
    int menus = 0;
    auto previousChange = globals->changeState;
    globals->changeState = [&](int next) { menus += next == 1; };

    Client::Vessan bo;
    std::vector<Common::GenericPacket> boReceived;
    bool boJoined = false;
    auto run = [&](const std::function<bool()>& done, double seconds) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            frame();
            controller->tick(1.0 / 60.0);
            bo.events().drain([&](Client::NetworkEvent& e) {
                if (auto* g = std::get_if<Client::GenericPacketEvent>(&e))
                    boReceived.push_back(g->packet);
                else if (std::holds_alternative<Client::ClientSaveDataEvent>(e))
                    boJoined = true;
            });
        }
        return true;
    };

    PlayingSession::Settings ada = joinSettings(core, L"Ada");
    enter(ada);
    ASSERT_NE(state->getSession(), nullptr);
    ASSERT_TRUE(run([&] { return state->isWorldEntered(); }, 280.0)) << "Ada's world was not entered";
    Client::Vessan& adaClient = state->getSession()->getClient();
    const int32_t adaId = adaClient.getClientId();
    Player* player = state->getPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->health, Common::kFullHealth) << "the player and the server count alike";

    BareClient::connect(bo, L"Bo", core.getTcpPort(), core.getUdpPort());
    ASSERT_TRUE(run([&] { return bo.isConnected(); }, 30.0));
    BareClient::handshake(bo);
    ASSERT_TRUE(run([&] { return boJoined; }, 30.0)) << "Bo did not join";
    const int32_t boId = bo.getClientId();

    // Two are required: the match starts only once both are ready. A state
    // the server has not taken yet (the join's own status may come after
    // it) is told again.
    auto tell = [&](int lobbyState) {
        int frames = 0;
        return [&, lobbyState, frames]() mutable {
            const auto players = manager.getPlayers();
            auto stateOf = [&](int32_t id) {
                auto it = players.find(id);
                return it == players.end() ? -1 : int(it->second.lobbyState);
            };
            if (stateOf(adaId) == lobbyState && stateOf(boId) == lobbyState)
                return true;
            if (frames++ % 30 == 0) {
                if (stateOf(adaId) != lobbyState)
                    adaClient.sendPlayerStatusChange(LobbyStatus::packet(lobbyState, L"Ada"));
                if (stateOf(boId) != lobbyState)
                    bo.sendPlayerStatusChange(LobbyStatus::packet(lobbyState, L"Bo"));
            }
            return false;
        };
    };
    ASSERT_TRUE(run(tell(LobbyStatus::kReady), 60.0)) << "the server did not take both as ready";
    auto started = [&] {
        return std::any_of(boReceived.begin(), boReceived.end(),
                           [](const auto& p) { return p.type == Common::eGenericPacketStartGame; });
    };
    ASSERT_TRUE(run(started, 60.0)) << "the match did not start";
    ASSERT_TRUE(run(tell(LobbyStatus::kInGame), 60.0)) << "the server did not take both as in the game";
    ASSERT_TRUE(manager.isMatchInProgress());

    // Bo's sword: both ends see Ada's health fall by its damage.
    Common::GenericPacket hit;
    hit.type = Common::eGenericPacketHealthChange;
    hit.sourceId = boId;
    hit.targetId = adaId;
    hit.value = -kSwordDamage;
    hit.includeSender = true;
    bo.sendGenericPacket(hit);
    const float afterHit = Common::kFullHealth - float(kSwordDamage);
    EXPECT_TRUE(run([&] { return player->health == afterHit; }, 30.0)) << "Ada's health is " << player->health;
    EXPECT_TRUE(run(
        [&] {
            return std::any_of(boReceived.begin(), boReceived.end(), [&](const auto& p) {
                return p.type == Common::eGenericPacketHealthChange && p.targetId == adaId && p.result == afterHit;
            });
        },
        30.0))
        << "Bo did not see the hit land";

    // Ada dies; Bo, alive, wins, and Ada's screen says so.
    hit.value = -1000.0;
    bo.sendGenericPacket(hit);
    ASSERT_TRUE(run([&] { return !player->isAlive(); }, 30.0)) << "Ada did not die";
    const std::wstring line = L"Bo has survived!";
    int updates = 0;
    auto announced = [&] {
        if (++updates % 6 == 0) {
            Common::UDPPlayerUpdatePacket alive;
            alive.playerId = boId;
            alive.stateFlags = 1;
            bo.sendPlayerUpdate(alive);
        }
        renderer.texts.clear();
        state->Render();
        return std::any_of(renderer.texts.begin(), renderer.texts.end(),
                           [&](const auto& t) { return t.text == line && t.opacity > 0.5f; });
    };
    EXPECT_TRUE(run(announced, 120.0)) << "the winner was not announced on Ada's screen";
    // Bo's news comes on his own connection, maybe after Ada's.
    EXPECT_TRUE(run(
        [&] {
            return std::any_of(boReceived.begin(), boReceived.end(), [&](const auto& p) {
                return p.type == Common::eGenericPacketMatchEnd && p.sourceId == boId;
            });
        },
        60.0))
        << "Bo was not told that he won";

    // The server resets for the next match; Ada goes back to the lobby, whole.
    EXPECT_FALSE(manager.isMatchInProgress());
    for (const auto& [id, p] : manager.getPlayers()) {
        EXPECT_EQ(p.lobbyState, 0) << id;
        EXPECT_EQ(p.health, Common::kFullHealth) << id;
    }
    EXPECT_TRUE(run([&] { return menus == 1; }, 120.0)) << "the match end did not lead to the lobby";
    EXPECT_TRUE(player->isAlive());

    globals->changeState = previousChange;
    bo.disconnect();
    state.reset();
    controller.reset();
    serverLog.uninstall();
}
