/*
 * Runs a server and a joining game session in one process and follows a single voxel edit from the
 * first player's terrain to the server's record and on to a client that connects afterwards. The
 * cell key and voxel coordinates chosen in the first client's terrain are the ones looked up in
 * the other two places. Session and server advance only inside the runUntil loop, so each wait for
 * a network result goes through it. The kick comes last because it ends the first session.
 */
#include "Keepwatch/ServerController.h"
#include "Keepwatch/ServerLog.h"
#include "BareClient.h"
#include "LoopbackServerOptions.h"
#include "SurfaceVoxel.h"
#include "app/session/PlayingSession.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "keepwatch/TempServerHome.h"
#include "support/LogCapture.h"
#include "network/client/Vessan.h"
#include "network/server/VessanCore.h"
#include "world/saves/WorldManager.h"
#include "world/terrain/Cell.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/VoxelChunk.h"
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <thread>

using namespace Pallidor;

namespace {

std::wstring shippedAssets(const std::wstring& relative) {
    return toWide(VORRICK_SOURCE_DIR "/Assets/") + relative;
}

}  // namespace

// The dedicated server's own controller on a loopback port, a game client
// that joins it and digs, a second client that joins afterwards, and the
// first client kicked from the server's console.
TEST(KeepwatchJoin, ALateClientReceivesTheWorldAndEarlierEdits) {
    TempServerHome home;
    ServerLog serverLog;
    serverLog.install();
    const ServerController::Options options = loopbackServerOptions(home, shippedAssets);
    // The log and the home folder are declared earlier, so they outlive the controller even when a
    // failed assertion leaves the test early.
    auto controller = std::make_unique<ServerController>(serverLog, options);
    ASSERT_TRUE(controller->start());
    Server::VessanCore& core = *controller->core();
    const int32_t serverSeed = core.getWorld().seed;

    GameConfig config{GameConfig::DefaultsOnly{}};
    config.fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
    config.searchFolders.clear();
    std::mt19937 random;
    // The engine globals are a process-wide instance that now points at locals of this test, which
    // is why both pointers are cleared at the end.
    EngineGlobals* globals = EngineGlobals::getInstance();
    globals->gameConfig = &config;
    globals->random = &random;

    PlayingSession::Settings settings = joinSettings(core, L"Ada");
    auto session = std::make_unique<PlayingSession>(*globals, settings);
    session->start();
    // The condition is tested before the deadline, so one that already holds costs no tick. The
    // limit is real time, while each pass advances both sides by a fixed 1/60 second however long
    // it took.
    auto runUntil = [&](const std::function<bool()>& done, double seconds) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            session->update(1.0 / 60.0);
            controller->tick(1.0 / 60.0);
            std::this_thread::yield();
        }
        return true;
    };
    ASSERT_TRUE(runUntil([&] { return session->isWorldReady(); }, 280.0)) << "the joined world did not load";
    EXPECT_EQ(session->getServerCore(), nullptr) << "no host of its own";
    // The server keeps the seed signed and the session unsigned; the cast lets a negative seed
    // compare equal.
    EXPECT_EQ(session->getWorldSeed(), uint32_t(serverSeed));

    // Ada digs under her feet.
    Terrain& terrain = *session->getTerrain();
    const CellCoord p = terrain.getPlayerCell();
    Cell* cell = nullptr;
    std::optional<std::array<int, 3>> v;
    // Tries the player's cell and then the two below it (dy 0, -1, -2). The loop stops before
    // another lookup once a voxel is found, so cell still names the cell that v belongs to.
    for (int dy = 0; dy >= -2 && !v; --dy)
        if ((cell = terrain.findCell(makeCellKey(p.x, p.y + dy, p.z))))
            v = surfaceVoxel(*cell);
    ASSERT_TRUE(v) << "no surface near the spawn";
    const cellKey key = cell->key;
    // The copy is one voxel in size, so its voxel (0, 0, 0) is voxel v of the cell. Changing the
    // copy alone does not dig; applyVoxelChunk puts it back into the terrain.
    VoxelChunk* chunk =
        terrain.copyVoxelChunk(1, 1, 1, (*v)[0], (*v)[1], (*v)[2], cell->cellX, cell->cellY, cell->cellZ);
    ASSERT_NE(chunk, nullptr);
    chunk->getVoxel(0, 0, 0).setMaterial(0);
    VoxelChangeList changes;
    ASSERT_TRUE(terrain.applyVoxelChunk(chunk, changes, true, true));
    // A cell without recorded changes counts as not yet, so polling goes on. The probe is given
    // only the position, and the material is read from the entry found.
    auto serverHolds = [&] {
        Common::BlockChangeSet blocks;
        Common::AddedObjectSet objects;
        if (!core.getWorld().getCellChanges(key, blocks, objects))
            return false;
        Common::BlockChange probe;
        probe.x = uint8_t((*v)[0]);
        probe.y = uint8_t((*v)[1]);
        probe.z = uint8_t((*v)[2]);
        auto it = blocks.find(probe);
        return it != blocks.end() && it->material == 0;
    };
    ASSERT_TRUE(runUntil(serverHolds, 30.0)) << "the server did not record the edit";

    // Bo joins later: the world set-up, then the cell with Ada's edit.
    Client::Vessan late;
    BareClient::connect(late, L"Bo", core.getTcpPort(), core.getUdpPort());
    ASSERT_TRUE(runUntil([&] { return late.isConnected(); }, 10.0));
    BareClient::handshake(late);
    // Both results live outside the polling lambda because the two events may be drained in
    // different passes; the wait ends once each has been seen.
    std::optional<Common::WorldDataPackage> world;
    bool joined = false;
    ASSERT_TRUE(runUntil(
        [&] {
            late.events().drain([&](Client::NetworkEvent& e) {
                if (auto* w = std::get_if<Client::WorldDataEvent>(&e))
                    world = w->world;
                else if (std::holds_alternative<Client::ClientSaveDataEvent>(e))
                    joined = true;
            });
            return world && joined;
        },
        10.0));
    EXPECT_EQ(world->seed, serverSeed);
    EXPECT_EQ(world->generatorName, session->getGeneratorName());
    late.sendCellChangeRequest({key});
    Common::BlockChangeSet blocks;
    // The changes are read only after the request is no longer pending, and an answer without
    // changes for this cell keeps the wait going until it times out.
    ASSERT_TRUE(runUntil([&] { return !late.isCellRequestPending() && late.getBlockChanges(key, blocks); }, 30.0));
    Common::BlockChange probe;
    probe.x = uint8_t((*v)[0]);
    probe.y = uint8_t((*v)[1]);
    probe.z = uint8_t((*v)[2]);
    auto it = blocks.find(probe);
    ASSERT_NE(it, blocks.end());
    EXPECT_EQ(it->material, 0);

    // The server console kicks Ada: her session ends, and she is told why.
    globals->notices.take();
    // Capturing starts before the command is submitted, so the client's line about the kick cannot
    // be missed.
    LogCapture captured;
    controller->submitCommand(L"/kick Ada");
    ASSERT_TRUE(runUntil([&] { return session->isConnectionLost(); }, 30.0)) << "Ada was not kicked";
    EXPECT_EQ(globals->notices.held(), (std::vector<std::wstring>{L"You were kicked from the server."}));
    EXPECT_TRUE(captured.contains(L"Kicked from the server")) << "the client's log names the kick";
    globals->notices.take();

    // Both clients go before the server they talk to, and the controller goes before the log it
    // was given is uninstalled. The globals are cleared last, after the session that was built on
    // them.
    late.disconnect();
    session.reset();
    controller.reset();
    serverLog.uninstall();
    globals->gameConfig = nullptr;
    globals->random = nullptr;
}
