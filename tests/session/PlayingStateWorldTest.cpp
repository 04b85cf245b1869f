#include "environment/WorldTimer.h"
#include "session/PlayingWorldFixture.h"
#include "core/ContentManager.h"
#include "core/IScriptHost.h"
#include "core/InputSystem.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IPlayingHooks.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/Player.h"
#include "network/client/Vessan.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "network/server/SessionManager.h"
#include "network/server/VessanCore.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include "world/saves/WorldManager.h"
#include "world/terrain/Terrain.h"
#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cmath>
#include <filesystem>
#include <stdexcept>

using namespace Pallidor;

namespace {
// The steps of one world's play, in order; each uses what the ones before
// left (the body, the aim, the host's world).
class PlayingStateWorld : public PlayingWorldFixture {
public:
    void press(const wchar_t* action) { state->getInputSystem()->actionCallbacks.at(action)(true); }
    void switchesCameras();
    void placesAndCrafts();
    void placesFromTheHand();
    void savesOnDemand();
    void relaysInventoryAndDamage();
    void reloadsAssets();
    void endsTheMatch();

    Player* body = nullptr;
    PhysicsWorld* aim = nullptr;
    WorldManager* hostWorld = nullptr;
};
}  // namespace

// The playing state itself, without a window: it starts its single-player
// world, runs its frames until the world is entered, and digs where its
// view aims through the terrain's edit path (no script host here).
TEST_F(PlayingStateWorld, EntersASinglePlayerWorldAndDigsWhereTheViewAims) {
    PlayingSession::Settings s = localSession(L"Island");
    s.playerName = L"Ada";
    s.seed = 24680;  // the same ground each run
    // Another program holds the game ports: a world nobody else joins
    // takes free ones.
    boost::asio::io_context io;
    const auto loopback = boost::asio::ip::make_address_v4("127.0.0.1");
    boost::asio::ip::tcp::acceptor heldTcp(io, {loopback, 0});
    const unsigned short held = heldTcp.local_endpoint().port();
    boost::asio::ip::udp::socket heldUdp(io, {loopback, held});
    s.tcpPort = held;
    s.server.udpPort = held;
    enter(s);
    ASSERT_NE(state->getSession(), nullptr) << "the world did not start";
    ASSERT_TRUE(runUntilEntered()) << "the world was not entered";
    {
        // The host keeps single-player match rules, and the server hears
        // that the player is in the game.
        Server::SessionManager& manager = state->getSession()->getServerCore()->getSessionManager();
        EXPECT_TRUE(manager.singlePlayer.load());
        const int32_t own = state->getSession()->getClient().getClientId();
        EXPECT_TRUE(runUntil(
            [&] {
                const auto players = manager.getPlayers();
                auto it = players.find(own);
                return it != players.end() && it->second.lobbyState == 1;
            },
            60.0))
            << "the in-game status never reached the server";
    }
    EXPECT_TRUE(log.contains(L"Spawning Player at Location: ("));
    EXPECT_TRUE(log.contains(L"Entered the world at ("));
    EXPECT_GE(state->getLoadingProgress(), 1.0);
    EXPECT_TRUE(state->hasEnteredWorld());

    // The player's body carries the view.
    Player* player = body = state->getPlayer();
    ASSERT_NE(player, nullptr) << "no body from the player template";
    EXPECT_TRUE(log.contains(L"Player Spawn at "));
    // Straight down: the ground under the player.
    player->pitch = 1.5f;
    PhysicsWorld& physics = *(aim = &state->getSession()->getPhysicsWorld());
    ASSERT_TRUE(runUntil([&] { return physics.hit; }, 30.0)) << "the view aims at no ground";
    const glm::dvec3 at = physics.removalPosition;
    ASSERT_TRUE(state->removeAimedBlock());
    const int cx = int(std::floor(at.x / 32)), cy = int(std::floor(at.y / 32)), cz = int(std::floor(at.z / 32));
    Common::BlockChange probe;
    probe.x = uint8_t(int(std::floor(at.x)) - cx * 32);
    probe.y = uint8_t(int(std::floor(at.y)) - cy * 32);
    probe.z = uint8_t(int(std::floor(at.z)) - cz * 32);
    WorldManager& world = *(hostWorld = &state->getSession()->getServerCore()->getWorld());
    auto hostHolds = [&] {
        Common::BlockChangeSet blocks;
        Common::AddedObjectSet objects;
        if (!world.getCellChanges(makeCellKey(cx, cy, cz), blocks, objects))
            return false;
        auto it = blocks.find(probe);
        return it != blocks.end() && it->material == 0;
    };
    EXPECT_TRUE(runUntil(hostHolds, 30.0)) << "the host did not record the dug block";

    using Step = void (PlayingStateWorld::*)();
    for (Step step : {&PlayingStateWorld::switchesCameras, &PlayingStateWorld::placesAndCrafts,
                      &PlayingStateWorld::placesFromTheHand, &PlayingStateWorld::savesOnDemand,
                      &PlayingStateWorld::relaysInventoryAndDamage, &PlayingStateWorld::reloadsAssets,
                      &PlayingStateWorld::endsTheMatch}) {
        (this->*step)();
        if (HasFatalFailure())
            return;
    }
    // The world keeps running behind the menu and ends with the state.
    state->Leave();
    EXPECT_NE(state->getSession(), nullptr);
    state.reset();
    EXPECT_EQ(globals->terrain, nullptr);
}

// The free, third-person and first-person cameras and the debug text in the log.
void PlayingStateWorld::switchesCameras() {
    Player* player = body;
    PhysicsWorld& physics = *aim;
    // The cameras: the free camera starts at the eye and flies alone; the
    // third-person camera stands behind the body; the first-person eye
    // comes back where the body is.
    {
        InputSystem* input = state->getInputSystem();
        ASSERT_NE(input, nullptr);
        auto act = [&](const wchar_t* action, bool pressed) { input->actionCallbacks.at(action)(pressed); };
        PlayingCameras& cameras = state->getCameras();
        // Frames as the game runs them: the debug text comes with the draw.
        auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                frame();
                state->Render();
            }
        };
        player->pitch = 0.0f;
        frames(2);
        const glm::dvec3 eye = cameras.firstPerson.position;
        const glm::dvec3 body = player->getPosition(true);
        EXPECT_GT(eye.y, body.y) << "the eye is above the body's centre";

        act(L"USE FREECAM", true);
        EXPECT_TRUE(log.contains(L"*** Using Free Camera ***"));
        EXPECT_TRUE(state->isFreeCameraActive());
        EXPECT_EQ(&state->getCamera(), static_cast<BaseCamera*>(&cameras.free));
        EXPECT_EQ(globals->camera, static_cast<BaseCamera*>(&cameras.free));
        EXPECT_NEAR(glm::distance(cameras.free.position, eye), 0.0, 1e-6) << "snapped to the eye";
        act(L"MOVEMENT SPEED FAST", true);
        EXPECT_FLOAT_EQ(cameras.free.speed, 600.0f);
        act(L"SLOW SPEED", true);
        EXPECT_FLOAT_EQ(cameras.free.speed, 550.0f);
        act(L"MOVEMENT SPEED SLOW", true);
        act(L"SLOW SPEED", true);
        EXPECT_FLOAT_EQ(cameras.free.speed, 7.5f) << "below 100 the speed shrinks by a quarter";
        for (int i = 0; i < 30; ++i) {
            act(L"FREECAM MOVE UP", true);
            frames(1);
        }
        EXPECT_GT(cameras.free.position.y, eye.y + 1.0) << "the free camera rose";
        const glm::dvec3 stood = player->getPosition(true);
        EXPECT_NEAR(std::hypot(stood.x - body.x, stood.z - body.z), 0.0, 0.5) << "the body stayed";

        act(L"USE PLAYERCAM", true);
        EXPECT_FALSE(state->isFreeCameraActive());
        EXPECT_EQ(player->activeCamera, static_cast<ICameraView*>(&cameras.firstPerson));
        act(L"TOGGLE CAMERA PERSPECTIVE", true);
        EXPECT_EQ(player->activeCamera, static_cast<ICameraView*>(&cameras.thirdPerson));
        frames(2);
        const glm::dvec3 behind = cameras.thirdPerson.position - player->getPosition(true);
        EXPECT_NEAR(std::hypot(behind.x, behind.z), 8.0, 0.5) << "eight units behind, looking level";
        act(L"TOGGLE CAMERA PERSPECTIVE", true);
        EXPECT_EQ(&state->getCamera(), static_cast<BaseCamera*>(&cameras.firstPerson));

        // The debug text goes to the log once a second while it is on.
        act(L"TOGGLE CONSOLE DEBUG TEXT", true);
        EXPECT_TRUE(log.contains(L"--- Debug Console Text: ON ---"));
        frames(90);
        EXPECT_TRUE(log.contains(L"WorldSeed: "));
        EXPECT_TRUE(log.contains(L"     SceneSize: "));
        act(L"TOGGLE CONSOLE DEBUG TEXT", true);
        EXPECT_TRUE(log.contains(L"--- Debug Console Text: OFF ---"));
        // Down at the feet: the aim kept from the level view (the ground
        // far ahead) must give way first, or the bench lands out of reach.
        player->pitch = 1.5f;
        ASSERT_TRUE(runUntil(
            [&] {
                const glm::dvec3 feet = player->getPosition(true);
                return physics.hit && std::hypot(physics.hitPoint.x - feet.x, physics.hitPoint.z - feet.z) < 2.0;
            },
            30.0))
            << "the view does not come down to the feet";
    }
}

// Creative placing from the hot bar, and a craft at the bench.
void PlayingStateWorld::placesAndCrafts() {
    Player* player = body;
    PhysicsWorld& physics = *aim;
    WorldManager& world = *hostWorld;
    // Creative: the hot bar's object is held where the view aims and a
    // copy of it is placed there; the host keeps it with the world.
    UIHotBar* hotBar = state->getHud().hotBar;
    glm::dvec3 placedAt(0.0);
    auto placeFromHotBar = [&](const std::wstring& name) {
        IInventoryItem* item = state->getInventoryHost().createItem(name);
        if (!item)
            return false;
        hotBar->addItem(item);
        hotBar->selectItemByName(name);
        state->refreshHotbarItem();
        if (!player->heldObject || state->getCurrentControlTool() != 2)
            return false;
        if (!runUntil([&] { return physics.hit && state->getLastPlacementPosition() != glm::dvec3(0.0); }, 30.0))
            return false;
        placedAt = state->getLastPlacementPosition();
        return state->placeHeldObject();
    };
    // The host's record of the world: how many objects of the type lie in
    // the cell of the placements (or of the point that far above them).
    auto hostCount = [&](const std::wstring& name, double above = 0.0) {
        const int32_t type = state->getSession()->getClient().getPortabilityId(name);
        Common::BlockChangeSet blocks;
        Common::AddedObjectSet objects;
        world.getCellChanges(makeCellKey(int(std::floor(placedAt.x / 32)), int(std::floor((placedAt.y + above) / 32)),
                                         int(std::floor(placedAt.z / 32))),
                             blocks, objects);
        return std::count_if(objects.begin(), objects.end(),
                             [&](const Common::AddedGameObject& o) { return o.typeId == type && !o.fromGeneration; });
    };
    ASSERT_TRUE(placeFromHotBar(L"Workbench"));
    EXPECT_LT(glm::distance(placedAt, physics.hitPoint), 1e-6) << "the held object stands where the view aims";
    EXPECT_TRUE(log.contains(L"Placed Workbench at ("));
    EXPECT_TRUE(runUntil([&] { return hostCount(L"Workbench") == 1; }, 30.0)) << "the host did not record the bench";
    // Ingredients have no body: they are put down all the same.
    for (const wchar_t* name : {L"Stick", L"Flint Shard", L"Plant Fiber"})
        ASSERT_TRUE(placeFromHotBar(name)) << name;
    EXPECT_TRUE(runUntil([&] { return hostCount(L"Plant Fiber") == 1; }, 30.0));
    hotBar->clear();
    state->refreshHotbarItem();
    EXPECT_EQ(player->heldObject, nullptr);
    EXPECT_FALSE(state->placeHeldObject()) << "nothing held, nothing placed";

    // "Use" starts the craft in creative mode as well.
    ASSERT_EQ(config.gameMode, 0);
    press(L"USE");
    EXPECT_TRUE(state->getCrafting().inProgress()) << "creative crafts too";
    state->getCrafting().reset();

    // Survival at the bench: the axe is made, its ingredients are used up,
    // and the host keeps what changed.
    config.gameMode = 1;
    ASSERT_TRUE(state->getCrafting().start(globals->timer->getTime()));
    EXPECT_TRUE(log.contains(L"Crafting Axe..."));
    EXPECT_TRUE(runUntil([&] { return !state->getCrafting().inProgress(); }, 60.0));
    EXPECT_TRUE(log.contains(L"Crafted Axe."));
    EXPECT_TRUE(runUntil([&] { return hostCount(L"Axe", 1.0) == 1 && hostCount(L"Stick") == 0; }, 30.0))
        << "the host did not record the craft";
    EXPECT_EQ(hostCount(L"Workbench"), 1) << "the station stays";
    config.gameMode = 0;
}

// Survival placing from the hand slot.
void PlayingStateWorld::placesFromTheHand() {
    Player* player = body;
    PhysicsWorld& physics = *aim;
    // Survival: a block from the hand is used up only when it was placed.
    struct RefusingScripts : IScriptHost {
        bool callFunction(const std::string&, std::initializer_list<ScriptArgument>) override { return false; }
        bool callPlaceableFunction(GameObject*, CaldrithFunction*) override { return false; }
        bool callGameObjectFunction(GameObject*, CaldrithFunction*) override { return false; }
        bool runFile(const std::string&) override { return false; }
        IScriptContent* content() override { return nullptr; }
        bool reload() override { return false; }
    } refusing;
    config.gameMode = 1;
    UIHandSlot* hand = state->getHud().handSlot;
    IInventoryItem* rock = state->getInventoryHost().createItem(L"Rock Block");
    ASSERT_NE(rock, nullptr);
    hand->setItem(rock);
    // Down and ahead onto the ground, where a block would not stand in the
    // player (round about, past the objects put down at its feet).
    auto aimToPlace = [&] {
        for (int turn = 0; turn < 16; ++turn) {
            player->pitch = turn % 2 ? 1.1f : 0.8f;
            player->yaw += 0.8f;
            if (runUntil([&] { return physics.hit && !physics.hitObject && physics.placementValid; }, 2.0))
                return true;
        }
        return false;
    };
    auto aimed = [&] {
        return ::testing::Message() << "hit " << physics.hit << (physics.hitObject ? " an object" : "") << " valid "
                                    << physics.placementValid << " at " << physics.hitPoint.y << ", the body at "
                                    << player->getPosition(true).y;
    };
    ASSERT_TRUE(aimToPlace()) << aimed();
    globals->scriptingEngine = &refusing;
    EXPECT_FALSE(state->placeFromHand());
    globals->scriptingEngine = nullptr;
    EXPECT_EQ(hand->item(), rock) << "the script failed: the block stays in the hand";
    player->pitch = -1.5f;  // the sky: nothing to place on
    ASSERT_TRUE(runUntil([&] { return !physics.hit; }, 30.0));
    EXPECT_FALSE(state->placeFromHand());
    EXPECT_EQ(hand->item(), rock) << "refused: the block stays in the hand";
    ASSERT_TRUE(aimToPlace()) << aimed();
    EXPECT_TRUE(state->placeFromHand());
    EXPECT_EQ(hand->item(), nullptr) << "placed: one block used up";
    config.gameMode = 0;
}

// "Save Game" and the clock it saves.
void PlayingStateWorld::savesOnDemand() {
    WorldManager& world = *hostWorld;
    // "Save Game" saves a creative world at once; a survival world is saved
    // by its host when the session ends.
    {
        auto savedClock = [&] {
            std::lock_guard<std::mutex> guard(world.lock);
            return world.timeOfDay;
        };
        {
            std::lock_guard<std::mutex> guard(world.lock);
            world.timeOfDay = -1.0f;
        }
        config.gameMode = 1;
        press(L"SAVE GAME");
        EXPECT_FLOAT_EQ(savedClock(), -1.0f) << "survival: not saved on demand";
        config.gameMode = 0;
        press(L"SAVE GAME");
        EXPECT_NEAR(savedClock(), state->getSession()->getWorldTimer().getTime(), 0.01) << "the sky's clock";
        EXPECT_EQ(state->runCommandLine(L"/time 1200"), L" ** Time set to 1200");
        press(L"SAVE GAME");
        EXPECT_NEAR(savedClock(), 1200.0f, 0.01f) << "saved as the clock reads, the quarter day counted once";
    }
}

// The player update's inventory, and relayed health changes.
void PlayingStateWorld::relaysInventoryAndDamage() {
    Player* player = body;
    // The player update carries the type ids of the inventory.
    Client::Vessan& client = state->getSession()->getClient();
    const uint32_t stickId = uint32_t(client.getPortabilityId(L"Stick"));
    {
        IInventoryItem* stick = state->getInventoryHost().createItem(L"Stick");
        ASSERT_NE(stick, nullptr);
        state->getInventoryHost().addToInventory(stick);
        const Common::UDPPlayerUpdatePacket update = state->makePlayerUpdate();
        EXPECT_EQ(update.playerId, client.getClientId());
        EXPECT_EQ(std::count(update.inventoryIds.begin(), update.inventoryIds.end(), stickId), 1);
    }

    // Relayed health changes in survival: the local player's kill counts and
    // throws the three items of the victim's last update 2 units above it;
    // a remote player's kill counts for that player.
    {
        config.gameMode = 1;
        const int32_t own = client.getClientId(), other = own + 50;
        Common::UDPPlayerUpdatePacket update;
        update.playerId = other;
        const glm::dvec3 stands = player->getPosition(true) + glm::dvec3(3.0, 0.0, 0.0);
        update.position = {stands.x, stands.y, stands.z};
        update.inventoryIds = {stickId, stickId, stickId};
        ASSERT_TRUE(state->getRemotePlayers().apply(update, globals->timer->getTime(),
                                                    [](int32_t) { return std::wstring(L"Bo"); }));
        ASSERT_NE(state->characterOf(other), nullptr) << "the remote body is a character";
        EXPECT_EQ(state->characterOf(own), player);
        EXPECT_EQ(state->characterOf(own + 51), nullptr);
        // A swing that finds the remote body addresses its hit to that id.
        ASSERT_NE(player->services, nullptr);
        ASSERT_NE(player->services->playing, nullptr);
        EXPECT_EQ(player->services->world->networkIdOf(state->characterOf(other)), other);
        EXPECT_EQ(player->services->world->networkIdOf(player), own);
        const glm::dvec3 victim = state->characterOf(other)->getPosition(true);
        EXPECT_LT(glm::distance(victim, stands), 2.0);
        auto sticksAbove = [&] {
            int count = 0;
            for (GameObject* object : state->getSession()->getGameObjects().worldObjects().getObjects()) {
                const glm::dvec3 p = object->getPosition(true);
                if (object->name == L"Stick" && std::hypot(p.x - victim.x, p.z - victim.z) < 0.5 &&
                    p.y > victim.y + 1.0 && p.y < victim.y + 3.0)
                    ++count;
            }
            return count;
        };
        EXPECT_EQ(sticksAbove(), 0);
        auto damage = [&](int32_t source, int32_t target, double change, double health) {
            Common::GenericPacket packet;
            packet.type = Common::eGenericPacketHealthChange;
            packet.sourceId = source;
            packet.targetId = target;
            packet.value = change;
            packet.result = health;
            state->handleGenericPacket(packet);
        };
        damage(own, other, -4.0, 6.0);
        EXPECT_EQ(state->getKillCount(), 0);
        EXPECT_FLOAT_EQ(state->characterOf(other)->health, 6.0f);
        damage(own, other, -6.0, 0.0);
        EXPECT_EQ(state->getKillCount(), 1);
        EXPECT_EQ(sticksAbove(), 3);
        damage(own, other, -1.0, 0.0);
        EXPECT_EQ(state->getKillCount(), 1) << "the dead die once";
        damage(own, own + 51, -1.0, 0.0);  // nobody: ignored

        damage(other, own, -3.0, 7.0);
        EXPECT_FLOAT_EQ(player->health, 7.0f);
        damage(other, own, -7.0, 0.0);
        EXPECT_FALSE(player->isAlive());
        EXPECT_EQ(state->getRemotePlayers().find(other)->kills, 1);
        EXPECT_EQ(state->getKillCount(), 1);
        config.gameMode = 0;
    }
}

// "Reload Assets".
void PlayingStateWorld::reloadsAssets() {
    // "Reload Assets": content reloads only behind scripts that started
    // again, and a reload that throws is logged while the game goes on.
    {
        struct Reloading : Content {
            int loads = 0;
            bool broken = false;
            bool shouldReload(bool& compareTime) override {
                compareTime = false;
                return true;
            }
            int loadFromFile(const std::string&, bool& loaded, int64_t&) override {
                ++loads;
                if (broken)
                    throw std::runtime_error("the file is broken");
                loaded = true;
                return 0;
            }
            void unload() override {}
        };
        struct Scripts : IScriptHost {
            bool starts = false;
            bool callFunction(const std::string&, std::initializer_list<ScriptArgument>) override { return false; }
            bool callPlaceableFunction(GameObject*, CaldrithFunction*) override { return false; }
            bool callGameObjectFunction(GameObject*, CaldrithFunction*) override { return false; }
            bool runFile(const std::string&) override { return false; }
            IScriptContent* content() override { return nullptr; }
            bool reload() override { return starts; }
        } scripts;
        ContentManager content;
        Reloading* asset = content.load<Reloading>("reloading-asset", false);
        ASSERT_NE(asset, nullptr);
        globals->contentManager = &content;
        globals->scriptingEngine = &scripts;
        press(L"RELOAD ASSETS");
        EXPECT_TRUE(log.contains(L"** Reload Assets Requested."));
        EXPECT_EQ(asset->loads, 1) << "the scripts did not start: the content stays";
        scripts.starts = true;
        press(L"RELOAD ASSETS");
        EXPECT_EQ(asset->loads, 2);
        asset->broken = true;
        press(L"RELOAD ASSETS");
        EXPECT_TRUE(log.contains(L"Reloading assets failed: the file is broken"));
        globals->scriptingEngine = nullptr;
        globals->contentManager = nullptr;
        EXPECT_TRUE(runUntil([&] { return state->isWorldEntered(); }, 5.0));
        EXPECT_EQ(state->quitResult(), 0) << "the game goes on";
    }
}

// The match end back to the lobby.
void PlayingStateWorld::endsTheMatch() {
    Player* player = body;
    Client::Vessan& client = state->getSession()->getClient();
    // The match ends: the winner's line is drawn over the world, fades, and
    // the lobby takes over.
    {
        int menus = 0;
        auto previous = globals->changeState;
        globals->changeState = [&](int next) { menus += next == 1; };
        config.gameMode = 1;
        Common::GenericPacket end;
        end.type = Common::eGenericPacketMatchEnd;
        end.sourceId = client.getClientId();
        state->handleGenericPacket(end);
        const std::wstring line = client.getPlayerName(client.getClientId()) + L" has survived!";
        auto drawn = [&] {
            renderer.texts.clear();
            state->Render();
            return std::any_of(renderer.texts.begin(), renderer.texts.end(),
                               [&](const auto& t) { return t.text == line && t.opacity > 0.5f; });
        };
        EXPECT_TRUE(runUntil(drawn, 60.0)) << "the winner was not announced on screen";
        EXPECT_TRUE(runUntil([&] { return menus == 1; }, 120.0)) << "the match end did not go back to the lobby";
        EXPECT_FALSE(state->isWorldEntered());
        EXPECT_TRUE(player->isAlive());
        globals->changeState = previous;
        config.gameMode = 0;
    }
}

// Object definitions without the player's template: the world is not
// played, the reason is logged, and the next frame goes back to the menu.
TEST_F(PlayingStateWorld, WithoutThePlayerTemplateTheGameGoesBackToTheMenu) {
    // The shipped content without any object definitions.
    const std::filesystem::path shipped = VORRICK_SOURCE_DIR "/Assets", assets = folder.path / "assets";
    std::filesystem::create_directories(assets / "Data");
    for (const auto& entry : std::filesystem::directory_iterator(shipped))
        if (entry.path().filename() != "Data")
            std::filesystem::create_directory_symlink(entry.path(), assets / entry.path().filename());
    for (const auto& entry : std::filesystem::directory_iterator(shipped / "Data"))
        if (entry.path().filename() != "GameObjects")
            std::filesystem::create_symlink(entry.path(), assets / "Data" / entry.path().filename());
    config.fallbackDirectory = assets.wstring();
    int switchedTo = -1;
    globals->changeState = [&](int state) { switchedTo = state; };

    enter(localSession(L"", 1));
    EXPECT_EQ(state->getSession(), nullptr);
    EXPECT_EQ(state->getPlayer(), nullptr);
    EXPECT_TRUE(log.contains(L"The object definitions hold no player \"Player Seedling Male\""));
    EXPECT_EQ(switchedTo, -1) << "not from inside Enter";
    frame();
    EXPECT_EQ(switchedTo, 1);

    state.reset();
    globals->changeState = nullptr;
}
