/*
 * Plays whole sessions in one process: each is started over the real assets, advanced frame by
 * frame until a condition holds, edited through its terrain, and checked at the far end, in the
 * host's store of changes or at a second client. Edits and messages arrive some frames after they
 * are sent, so the tests poll with a deadline instead of checking at once. The fixture lends its
 * configuration and random generator to the shared engine globals, so a session has to be gone
 * before those pointers are cleared. Sessions of one test share a save folder, which is how a
 * world is quit and found again.
 */
#include "environment/WorldTimer.h"
#include "SurfaceVoxel.h"
#include "app/session/PlayingSession.h"
#include "app/session/SessionDevices.h"
#include "app/states/GameCommands.h"
#include "app/states/ICommandHost.h"
#include "render/BaseCamera.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "app/session/RemoteCharacter.h"
#include "app/session/RemoteCharacterFactory.h"
#include "app/session/RemotePlayers.h"
#include "gameplay/Character.h"
#include "network/client/Vessan.h"
#include "network/common/CellKey.h"
#include "network/server/VessanCore.h"
#include "world/saves/WorldManager.h"
#include "world/terrain/Cell.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/VoxelChunk.h"
#include "world/generation/Noise.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <tbb/parallel_for.h>
#include <thread>

using namespace Pallidor;

namespace {

// It fits a signed 32-bit value, so the cast in settingsFor loses nothing and the session's and
// terrain's seeds can be compared with it directly.
constexpr uint32_t kSeed = 20261216u;
// Building the first cells under the sanitizers on a busy machine: a guard
// against hanging, never a speed check.
constexpr double kWorldSeconds = 280.0;

// Linux lists one directory entry per live thread of the process here, so counting entries counts
// threads. The entries themselves are not looked at.
size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The builder pool stays for the process once started; start all of it
// before the count that teardown is held to.
void startBuilderPool() {
    // hardware_concurrency may return 0 when the number is unknown; one is then used.
    const int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<int> arrived{0};
    // The pool may supply fewer than n threads, and the wait below would then spin forever; after
    // three seconds each body leaves anyway.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // A body that has arrived holds its thread until the others arrive too, so one quick thread
    // can't run through several indexes. With n = 4, four threads must be inside at the same
    // moment for the count to reach 4 before the deadline.
    tbb::parallel_for(0, n, 1, [&](int) {
        arrived.fetch_add(1);
        while (arrived.load() < n && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    });
}

}  // namespace

// A world session over the shipped content, on real loopback sockets, with
// its saves in a temp folder and no renderer or sound.
class PlayingSessionTest : public ::testing::Test {
protected:
    // The order matters at the end: the builder pool must be running before the threads are
    // counted, or its threads would later look like ones a session left behind.
    void SetUp() override {
        DebugOutput::destroyInstance();
        DebugOutput::getInstance()->setOwnerThread();
        DebugOutput::getInstance()->setDebuggerSink([](const std::wstring&) {});
        // With the search folders emptied below, assets are looked up in the source tree's folder
        // rather than in places that differ between machines.
        config.fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
        config.searchFolders.clear();
        globals = EngineGlobals::getInstance();
        // The globals keep plain pointers to members of this fixture, and they outlive it;
        // TearDown has to clear them again.
        globals->gameConfig = &config;
        globals->random = &random;
        startBuilderPool();
        baselineThreads = threadCount();
    }
    void TearDown() override {
        // The session was built on these globals, so it shuts down while they are still filled.
        // For a test that has already reset it, this does nothing.
        session.reset();
        globals->gameConfig = nullptr;
        globals->random = nullptr;
        DebugOutput::destroyInstance();
    }

    // Two calls within one test give the same world name and save folder, so a second session
    // finds what the first one saved.
    PlayingSession::Settings settingsFor(PlayingSession::Mode mode) {
        PlayingSession::Settings s;
        s.mode = mode;
        s.playerName = L"Ada";
        s.worldName = L"Island";
        s.seed = static_cast<int32_t>(kSeed);
        // Port 0, here and for UDP below, lets the system pick a free one, so parallel runs don't
        // collide. The real numbers must be asked of the server core, as hostAndJoin does.
        s.tcpPort = 0;
        s.workerCount = 3;
        s.server.udpPort = 0;
        s.server.listenAddress = "127.0.0.1";
        s.server.timeFilePath = (folder.path / "no-timedata.txt").wstring();
        s.server.saveFolder = (folder.path / "saves").wstring();
        return s;
    }

    // Runs frames until the condition holds; false at the deadline.
    bool runUntil(const std::function<bool()>& done, double seconds = kWorldSeconds) {
        // The deadline runs on real time while each frame advances the world by a fixed 1/60 s, so
        // a slow machine gets fewer frames, not longer ones.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline and before a frame is run: one that already
        // holds costs no frame, and one that came true in the last frame still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            session->update(1.0 / 60.0);
            // Gives the network and builder threads a turn, as this loop would otherwise keep a
            // core busy while it waits for their work.
            std::this_thread::yield();
        }
        return true;
    }

    void startWorld(PlayingSession::Mode mode) {
        // The new session is constructed before the assignment frees an old one, so a test that
        // restarts a world resets the session first. A failed ASSERT leaves just this helper;
        // callers must check HasFatalFailure before they go on.
        session = std::make_unique<PlayingSession>(*globals, settingsFor(mode));
        session->start();
        ASSERT_TRUE(runUntil([&] { return session->isWorldReady(); })) << "the world did not become ready";
    }

    // The cell holding the surface under the player, and a voxel on it.
    Cell* surfaceCell(std::array<int, 3>& voxel) {
        // Tries the player's cell and then the two below it, as the spawn point may hang above the
        // ground: from cell y = 2 it looks at 2, 1 and 0. Cells not loaded are skipped, and the
        // voxel is written only when one is found.
        Terrain& terrain = *session->getTerrain();
        const CellCoord p = terrain.getPlayerCell();
        for (int dy = 0; dy >= -2; --dy)
            if (Cell* cell = terrain.findCell(makeCellKey(p.x, p.y + dy, p.z)))
                if (auto found = surfaceVoxel(*cell)) {
                    voxel = *found;
                    return cell;
                }
        return nullptr;
    }

    // Empties one voxel of the cell through the terrain's edit path.
    void dig(Cell& cell, const std::array<int, 3>& v) {
        // Copies the single voxel v, given in the cell's own coordinates, so that its deltas stay
        // as they were and just the material changes. Success means the terrain took the edit; the
        // host's record comes later, so callers wait for it with serverHolds.
        VoxelChunk* chunk =
            session->getTerrain()->copyVoxelChunk(1, 1, 1, v[0], v[1], v[2], cell.cellX, cell.cellY, cell.cellZ);
        ASSERT_NE(chunk, nullptr);
        chunk->getVoxel(0, 0, 0).setMaterial(0);
        VoxelChangeList changes;
        ASSERT_TRUE(session->getTerrain()->applyVoxelChunk(chunk, changes, true, true));
    }

    // Hosts the world and joins a second player, "Bo", to it: runs frames
    // until the remote client has its save data. The remote's other events
    // go to onEvent, which the test keeps draining into afterwards.
    void hostAndJoin(Client::Vessan& remote, const std::function<void(Client::NetworkEvent&)>& onEvent) {
        startWorld(PlayingSession::Mode::Hosted);
        // The ASSERT in startWorld does not end this method, and the server core asked for its
        // ports below needs a running session.
        if (HasFatalFailure())
            return;
        Client::ClientSettings s;
        s.playerName = L"Bo";
        remote.setSettings(s);
        remote.setMode(Client::Vessan::kModeMultiplayer);
        remote.startNetworkThreads();
        remote.connect("127.0.0.1", std::to_string(session->getServerCore()->getTcpPort()),
                       std::to_string(session->getServerCore()->getUdpPort()));
        // The joining steps depend on their order: the header is read once the connection stands,
        // UDP is prepared after that, and the handshake goes out last.
        ASSERT_TRUE(runUntil([&] { return remote.isConnected(); }, 10.0));
        remote.readHeader();
        remote.MakeReadyForUDP();
        remote.sendHandshake();
        bool joined = false;
        ASSERT_TRUE(runUntil(
            [&] {
                // Drains on every pass and hands on whatever is not the save data, so that events
                // arriving before or together with it are not lost to the test.
                remote.events().drain([&](Client::NetworkEvent& e) {
                    if (std::holds_alternative<Client::ClientSaveDataEvent>(e))
                        joined = true;
                    else
                        onEvent(e);
                });
                return joined;
            },
            10.0))
            << "the remote client did not join";
    }

    bool serverHolds(cellKey key, const std::array<int, 3>& v, uint8_t material) {
        // The lookup goes by position alone, so the probe needs no material; that is compared
        // afterwards. A cell or voxel without a record gives false, so asking for material 0 tells
        // a recorded dig from a voxel nobody touched.
        Common::BlockChangeSet blocks;
        Common::AddedObjectSet objects;
        if (!session->getServerCore()->getWorld().getCellChanges(key, blocks, objects))
            return false;
        Common::BlockChange probe;
        probe.x = uint8_t(v[0]);
        probe.y = uint8_t(v[1]);
        probe.z = uint8_t(v[2]);
        auto it = blocks.find(probe);
        return it != blocks.end() && it->material == material;
    }

    GameConfig config{GameConfig::DefaultsOnly{}};
    // Default-seeded, so it yields the same sequence in every run.
    std::mt19937 random;
    EngineGlobals* globals = nullptr;
    TempFolder folder;
    size_t baselineThreads = 0;
    // Declared last and therefore destroyed first, ahead of the folder, generator and
    // configuration it works with.
    std::unique_ptr<PlayingSession> session;
};

TEST_F(PlayingSessionTest, SinglePlayerWorldStartsEditsThroughTheHostAndTearsDown) {
    // The noise tables come from the world's seed, whatever seeded them last.
    seedGradientNoise(kSeed);
    // A copy is needed, since the pointer leads to the tables that the next seeding overwrites.
    const std::vector<int> seededTables(gradientPermutation(), gradientPermutation() + 514);
    // Leaves the tables on a different seed, so the comparison below can't pass on values left
    // over from the line above.
    seedGradientNoise(kSeed + 1);
    startWorld(PlayingSession::Mode::SinglePlayer);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(std::equal(seededTables.begin(), seededTables.end(), gradientPermutation()))
        << "the world was built on noise tables of another seed";
    Terrain* terrain = session->getTerrain();
    // Everything the session made is published, and only while it runs.
    EXPECT_EQ(globals->terrain, terrain);
    EXPECT_EQ(globals->physicsWorld, &session->getPhysicsWorld());
    EXPECT_EQ(globals->gameObjectSystem, &session->getGameObjects());
    EXPECT_NE(globals->materialSystem, nullptr);
    ASSERT_NE(session->getServerCore(), nullptr);
    EXPECT_TRUE(session->getServerCore()->listensOnLoopbackOnly());

    // The host's world data carried the seed and generator to the terrain.
    EXPECT_TRUE(session->isSessionActive());
    EXPECT_EQ(session->getWorldSeed(), kSeed);
    EXPECT_EQ(terrain->getSeed(), kSeed);
    EXPECT_EQ(session->getGeneratorName(), L"Creative");
    EXPECT_GE(terrain->cellCount(), size_t(Terrain::kReadyThreshold));
    EXPECT_TRUE(session->getClient().isWorldReady()) << "the client's flag follows the world";

    std::array<int, 3> v{};
    Cell* cell = surfaceCell(v);
    ASSERT_NE(cell, nullptr) << "no surface near the spawn point";
    // The key outlasts the pointer: while frames run the terrain may replace or drop a cell, so it
    // is looked up again by key after each wait.
    const cellKey key = cell->key;
    // No renderer takes the mesh: the cell keeps its vertices.
    const std::vector<TerrainVertex> before = cell->finalVertices;
    dig(*cell, v);
    ASSERT_TRUE(runUntil([&] { return serverHolds(key, v, 0); }, 30.0)) << "the host did not record the edit";
    ASSERT_TRUE(runUntil(
        [&] {
            Cell* c = terrain->findCell(key);
            return c && !c->dirty;
        },
        30.0))
        << "the edited cell is contoured again";
    cell = terrain->findCell(key);
    EXPECT_EQ(cell->voxelAt(v[0], v[1], v[2]).material, 0);
    // The sizes are compared first, so memcmp runs only when both buffers have the same length.
    EXPECT_TRUE(cell->finalVertices.size() != before.size() ||
                std::memcmp(cell->finalVertices.data(), before.data(), before.size() * sizeof(TerrainVertex)) != 0)
        << "the mesh shows the edit";
    EXPECT_NE(cell->body, nullptr);

    session.reset();
    EXPECT_EQ(globals->terrain, nullptr);
    EXPECT_EQ(globals->physicsWorld, nullptr);
    EXPECT_EQ(globals->gameObjectSystem, nullptr);
    EXPECT_EQ(globals->materialSystem, nullptr);
    EXPECT_EQ(threadCount(), baselineThreads) << "a thread of the session outlived it";
}

TEST_F(PlayingSessionTest, ARemoteClientOfAHostedWorldSeesEditsBothWays) {
    Client::Vessan remote;
    std::vector<Common::VoxelChunkPacket> chunks;
    // Keeps the voxel edits and drops the remote's other events. It is used both during the join
    // and afterwards, so an edit can't slip through between the two.
    auto onEvent = [&](Client::NetworkEvent& e) {
        if (auto* chunk = std::get_if<Client::VoxelChunkEvent>(&e))
            chunks.push_back(chunk->chunk);
    };
    hostAndJoin(remote, onEvent);
    if (HasFatalFailure())
        return;
    auto drainRemote = [&] { remote.events().drain(onEvent); };
    EXPECT_EQ(remote.getPortabilityName(0), session->getClient().getPortabilityName(0));

    // The host's player digs: the remote client gets the edit.
    std::array<int, 3> v{};
    Cell* cell = surfaceCell(v);
    ASSERT_NE(cell, nullptr);
    const cellKey key = cell->key;
    dig(*cell, v);
    ASSERT_TRUE(runUntil(
        [&] {
            drainRemote();
            return !chunks.empty();
        },
        30.0));
    EXPECT_EQ(chunks[0].baseKey, key);
    ASSERT_EQ(chunks[0].voxels.size(), 1u);
    EXPECT_EQ(chunks[0].voxels[0].material, 0);
    // The origin in the packet is local to the cell, like v; the cell itself is named by the key.
    EXPECT_EQ(chunks[0].originX, v[0]);

    // The remote player fills the hole again: through the host and the
    // session's event queue to the terrain, which contours the cell again.
    Common::VoxelChunkPacket fill = chunks[0];
    // Starting from the received packet keeps its key and origin, so the fill lands on the very
    // voxel that was dug.
    fill.voxels[0].material = 2;
    fill.voxels[0].deltaX = fill.voxels[0].deltaY = fill.voxels[0].deltaZ = 127;
    remote.sendVoxelChunk(fill);
    ASSERT_TRUE(runUntil(
        [&] {
            Cell* c = session->getTerrain()->findCell(key);
            // Both parts are needed: the material shows that the edit arrived, the cleared flag
            // that the mesh was built again after it.
            return c && c->voxelAt(v[0], v[1], v[2]).material == 2 && !c->dirty;
        },
        30.0));
    EXPECT_TRUE(serverHolds(key, v, 2));

    remote.disconnect();
    session.reset();
    EXPECT_EQ(globals->terrain, nullptr);
}

TEST_F(PlayingSessionTest, AMissingWireStopsTheStartWithItsName) {
    globals->gameConfig = nullptr;
    PlayingSession bare(*globals, settingsFor(PlayingSession::Mode::SinglePlayer));
    // Caught by hand because the message must name what is missing. A start that succeeds ends in
    // FAIL, and an exception of another type escapes and fails the test too.
    try {
        bare.start();
        FAIL() << "started without a configuration";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("game configuration"), std::string::npos) << e.what();
    }
    // Put back so that the second start can't fail for the same reason as the first.
    globals->gameConfig = &config;

    // An entry another owner published is not taken over.
    int other = 0;
    // The address of a local int serves as a non-null marker and must not be followed. It shows
    // whether the failed start left the entry alone.
    globals->terrain = reinterpret_cast<Terrain*>(&other);
    PlayingSession second(*globals, settingsFor(PlayingSession::Mode::SinglePlayer));
    EXPECT_THROW(second.start(), std::runtime_error);
    EXPECT_EQ(globals->terrain, reinterpret_cast<Terrain*>(&other));
    // TearDown does not clear this entry, and the globals outlast the test, so the pointer to the
    // local must go here.
    globals->terrain = nullptr;
}

namespace {

// An air voxel of the cell with solid ground under it.
std::optional<std::array<int, 3>> airAboveGround(const Cell& cell) {
    // Searches downward, so the highest such voxel in the area wins: over ground solid up to y =
    // 11 it returns y = 12. Stopping at 1 keeps y - 1 inside the cell, and x and z from 4 to 20
    // stay clear of its sides.
    for (int y = 30; y >= 1; --y)
        for (int z = 20; z >= 4; --z)
            for (int x = 20; x >= 4; --x)
                if (cell.voxelAt(x, y, z).material == 0 && cell.voxelAt(x, y - 1, z).material != 0)
                    return std::array<int, 3>{x, y, z};
    return std::nullopt;
}

// The store's record of one voxel, as its seven bytes.
std::optional<std::array<uint8_t, 7>> storedBytes(WorldManager& world, cellKey key, const std::array<int, 3>& v) {
    Common::BlockChangeSet blocks;
    Common::AddedObjectSet objects;
    if (!world.getCellChanges(key, blocks, objects))
        return std::nullopt;
    Common::BlockChange probe;
    probe.x = uint8_t(v[0]);
    probe.y = uint8_t(v[1]);
    probe.z = uint8_t(v[2]);
    auto it = blocks.find(probe);
    if (it == blocks.end())
        return std::nullopt;
    // Holds every field, deltas included, so comparing two results shows whether a whole record
    // came back unchanged.
    return std::array<uint8_t, 7>{it->x, it->y, it->z, it->material, it->deltaX, it->deltaY, it->deltaZ};
}

}  // namespace

TEST_F(PlayingSessionTest, EditsSurviveSaveQuitAndReload) {
    LogCapture log;
    startWorld(PlayingSession::Mode::SinglePlayer);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(log.contains(L"Spawning Player at Location: (")) << "the world placed its player";

    std::array<int, 3> dug{};
    Cell* cell = surfaceCell(dug);
    ASSERT_NE(cell, nullptr);
    const cellKey key = cell->key;
    // Chosen before the dig, so the search can't return the hole about to be made.
    auto placed = airAboveGround(*cell);
    ASSERT_TRUE(placed) << "no air above ground in the cell";
    dig(*cell, dug);
    {
        VoxelChunk* chunk = session->getTerrain()->copyVoxelChunk(1, 1, 1, (*placed)[0], (*placed)[1], (*placed)[2],
                                                                  cell->cellX, cell->cellY, cell->cellZ);
        ASSERT_NE(chunk, nullptr);
        chunk->getVoxel(0, 0, 0).setMaterial(3);
        chunk->getVoxel(0, 0, 0).setDeltas(127, 127, 127);
        chunk->getVoxel(0, 0, 0).setIsModified(true);
        VoxelChangeList changes;
        ASSERT_TRUE(session->getTerrain()->applyVoxelChunk(chunk, changes, true, true));
    }
    // Both edits must have reached the host before the save, which writes the host's records.
    ASSERT_TRUE(runUntil([&] { return serverHolds(key, dug, 0) && serverHolds(key, *placed, 3); }, 30.0));
    WorldManager& world = session->getServerCore()->getWorld();
    const auto dugBytes = storedBytes(world, key, dug);
    const auto placedBytes = storedBytes(world, key, *placed);
    // Two missing records would compare equal after the reload, so both must exist here for that
    // check to mean anything.
    ASSERT_TRUE(dugBytes && placedBytes);
    session->getWorldTimer().setTime(600.0f);
    EXPECT_TRUE(session->saveHostedWorld());
    EXPECT_NEAR(world.timeOfDay, 600.0f, 0.01f) << "the record took the sky's clock";
    const std::filesystem::path file = folder.path / "saves" / "Island" / "savedata.dat";
    EXPECT_TRUE(std::filesystem::exists(file));

    // Quit: the host saves once more as it shuts down. Then the same world again.
    session.reset();
    // The reference to the old world's manager died with its session; the checks below fetch the
    // new one.
    startWorld(PlayingSession::Mode::SinglePlayer);
    if (HasFatalFailure())
        return;
    WorldManager& again = session->getServerCore()->getWorld();
    EXPECT_EQ(storedBytes(again, key, dug), dugBytes);
    EXPECT_EQ(storedBytes(again, key, *placed), placedBytes);
    // The rebuilt cell shows both edits.
    ASSERT_TRUE(runUntil([&] { return session->getTerrain()->findCell(key) != nullptr; }, 60.0));
    Cell* reloaded = session->getTerrain()->findCell(key);
    EXPECT_EQ(reloaded->voxelAt(dug[0], dug[1], dug[2]).material, 0);
    EXPECT_EQ(reloaded->voxelAt((*placed)[0], (*placed)[1], (*placed)[2]).material, 3);
}

TEST_F(PlayingSessionTest, TwoPlayersOfAHostedWorldSeeEachOtherMove) {
    Client::Vessan remote;
    std::vector<Common::UDPPlayerUpdatePacket> seenByRemote;
    auto onEvent = [&](Client::NetworkEvent& e) {
        if (auto* u = std::get_if<Client::PlayerUpdateEvent>(&e))
            seenByRemote.push_back(u->update);
    };
    hostAndJoin(remote, onEvent);
    if (HasFatalFailure())
        return;
    auto drainRemote = [&] { remote.events().drain(onEvent); };

    // Each side sends where it stands until the other has seen it.
    Client::Vessan& host = session->getClient();
    // The host sees the remote player as a character of its world's objects.
    RemoteCharacterFactory bodies(session->getGameObjects());
    RemotePlayers seenByHost(bodies);
    // The x values tell the senders apart: the first frame sends 100.1 for the host and 200.1 for
    // the remote, and the ranges stay distinct over the test.
    auto update = [](int32_t id, double x) {
        Common::UDPPlayerUpdatePacket u;
        u.playerId = id;
        u.position = {x, 40.0, 7.0};
        return u;
    };
    double t = 0.0;
    ASSERT_TRUE(runUntil(
        [&] {
            t += 0.1;
            // Sent again each frame, since a UDP packet may be lost; one that gets through in each
            // direction is enough.
            host.sendPlayerUpdate(update(host.getClientId(), 100.0 + t));
            remote.sendPlayerUpdate(update(remote.getClientId(), 200.0 + t));
            drainRemote();
            for (const auto& u : session->inbox().playerUpdates)
                if (u.playerId != host.getClientId())
                    seenByHost.apply(u, t, [&](int32_t id) { return host.getPlayerName(id); });
            // Cleared once applied, so the next frame does not apply the same updates again.
            session->inbox().playerUpdates.clear();
            const bool remoteSawHost = std::any_of(seenByRemote.begin(), seenByRemote.end(), [&](const auto& u) {
                return u.playerId == host.getClientId() && u.position.x > 100.0;
            });
            return remoteSawHost && seenByHost.find(remote.getClientId()) != nullptr;
        },
        20.0));
    const RemotePlayers::Entry* bo = seenByHost.find(remote.getClientId());
    EXPECT_GT(bo->character->getPosition().x, 200.0);
    EXPECT_EQ(bo->character->getDisplayName(), L"Bo");
    // The cast is unchecked and relies on the characters coming from the RemoteCharacterFactory
    // given to seenByHost.
    const Character* body = static_cast<RemoteCharacter*>(bo->character.get())->character();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->name, RemoteCharacterFactory::kTemplate);
    EXPECT_GT(body->getPosition(true).x, 200.0);
    // The characters stand among the session's game objects, so they are let go while that session
    // still exists.
    seenByHost.clear();
    remote.disconnect();
}

namespace {

// The console's clock commands on a world without a game state: the sky's
// clock of the session is the only one.
struct SkyClockHost : ICommandHost {
    // Keeps a reference, so the timer's session must outlive this host or at least its last
    // command.
    explicit SkyClockHost(WorldTimer& sky) : sky(sky) {}
    bool isOperator() const override { return true; }
    void forwardCommand(const std::wstring&) override {}
    void sendChat(const std::wstring&) override {}
    std::wstring ownPlayerName() const override { return L"Ada"; }
    void pushChatLine(const std::wstring&) override {}
    void addHelpLine(const std::wstring&) override {}
    void showCenterMessage(const std::wstring&) override {}
    double getClockTime() const override { return sky.getTime(); }
    void setClockTime(double clock) override { sky.setClock(clock); }
    double getTimeRate() const override { return sky.speed; }
    void setTimeRate(double rate) override { sky.setRate(rate); }
    void applyGameModeHUD() override {}
    void setFov(float) override {}
    void requestQuit() override {}
    void sendSelfDamage(double) override {}
    bool hostsForOthers() const override { return false; }
    bool spawnObject(const std::wstring&) override { return false; }
    void setSoundVolume(float, bool) override {}
    SoundKind playSoundByName(const std::wstring&, float) override { return SoundKind::None; }
    GameConfig* resetUserConfig() override { return nullptr; }
    WorldTimer& sky;
};

}  // namespace

// The seat's joints alone: devices without a GPU or sound handed in once,
// the seat's data in each step, one draw a frame, and no game state.
TEST_F(PlayingSessionTest, StepAndDrawRunASinglePlayerWorldOnNullDevices) {
    PlayingSession::Devices devices;
    PlayingSession::Settings settings = settingsFor(PlayingSession::Mode::SinglePlayer);
    settings.devices = &devices;
    session = std::make_unique<PlayingSession>(*globals, settings);
    session->start();
    SeatFrame seat;
    BaseCamera eye;
    // Like runUntil, but through step, draw and takeEvents in place of update. It reads the
    // session through the fixture, so it also drives the one created after the reload.
    auto frames = [&](const std::function<bool()>& done, double seconds) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            // The seat's clock moves by the same amount as the step, so the two stay together.
            seat.now += 1.0 / 60.0;
            session->step(1.0 / 60.0, seat);
            EXPECT_FALSE(session->draw(eye)) << "no view: nothing is drawn";
            session->takeEvents();
            std::this_thread::yield();
        }
        return true;
    };
    ASSERT_TRUE(frames([&] { return session->isWorldReady(); }, kWorldSeconds)) << "the world did not become ready";

    // The eye above the spawn, looking straight down: the aim finds the
    // ground, and the dig goes through the terrain to the host.
    const Common::Vector3d& spawn = session->getSpawnPosition();
    seat.cameraPosition = {spawn.x, spawn.y + 1.6, spawn.z};
    seat.viewDirection = {0.0f, -1.0f, 0.0f};
    seat.worldEntered = true;
    ASSERT_TRUE(frames([&] { return session->getPhysicsWorld().hit; }, 60.0)) << "the aim found no ground";
    // Copied before the block is removed, as the aim moves on to the voxel behind it in later
    // frames.
    const glm::dvec3 dug = session->getPhysicsWorld().removalPosition;
    const cellKey key = makeCellKey(int(dug.x) / 32, int(dug.y) / 32, int(dug.z) / 32);
    ASSERT_TRUE(session->removeAimedBlock());
    auto hostHoldsADig = [&] {
        Common::BlockChangeSet blocks;
        Common::AddedObjectSet objects;
        if (!session->getServerCore()->getWorld().getCellChanges(key, blocks, objects))
            return false;
        // Looks for a dig anywhere in the cell; the world is new, so this dig is the one expected
        // there.
        return std::any_of(blocks.begin(), blocks.end(), [](const Common::BlockChange& b) { return b.material == 0; });
    };
    EXPECT_TRUE(frames(hostHoldsADig, 30.0)) << "the host never stored the dig";

    // "/time 1200": the sky's clock, and the save, say noon.
    GameCommands commands(config.getAssetPath(L"Data/commands.txt"));
    SkyClockHost host(session->getWorldTimer());
    commands.setHost(&host);
    commands.setConfig(&config);
    std::wstring reply;
    commands.execute(reply, L"/time 1200", true);
    EXPECT_EQ(reply, L" ** Time set to 1200");
    EXPECT_NEAR(session->getWorldTimer().getTime(), 1200.0f, 0.01f);
    // Without a number the command reads the clock back, here with two decimals.
    commands.execute(reply, L"/time", true);
    EXPECT_EQ(reply, L"Current time is: 1200.00");
    session->saveWorldNow();
    EXPECT_NEAR(session->getServerCore()->getWorld().timeOfDay, 1200.0f, 0.01f);

    // The same world again: the host sends the saved clock, the sky takes it.
    session.reset();
    session = std::make_unique<PlayingSession>(*globals, settings);
    session->start();
    ASSERT_TRUE(frames([&] { return session->hasWorldData(); }, 60.0));
    EXPECT_NEAR(session->getWorldData().timeOfDay, 1200.0f, 1.0f) << "the save held noon";
    // A wider margin than for the saved value, as the sky's clock can run on during the frames
    // since it was set.
    EXPECT_NEAR(session->getWorldTimer().getTime(), 1200.0f, 5.0f);
}
