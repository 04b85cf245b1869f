#include <gtest/gtest.h>

#include "TerrainFixtures.h"

using namespace terrain_test;

namespace {

KeySet asSet(const std::vector<cellKey>& keys) {
    return KeySet(keys.begin(), keys.end());
}

}  // namespace

TEST(TerrainWorker, WantedBlockIsOrderedAndFallsBackToCellZeroNearTheOrigin) {
    const auto block = TerrainWorker::collectWantedCells(CellCoord{5, 6, 7});
    EXPECT_EQ(block.front(), (CellCoord{3, 4, 5}));
    EXPECT_EQ(block[1], (CellCoord{3, 4, 6}));   // z innermost
    EXPECT_EQ(block[5], (CellCoord{3, 5, 5}));   // then y
    EXPECT_EQ(block[25], (CellCoord{4, 4, 5}));  // x outermost
    EXPECT_EQ(block.back(), (CellCoord{7, 8, 9}));
    for (const CellCoord low : {CellCoord{1, 5, 5}, CellCoord{5, 0, 5}, CellCoord{5, 5, 1}})
        for (const CellCoord& c : TerrainWorker::collectWantedCells(low))
            EXPECT_EQ(c, (CellCoord{0, 0, 0}));
}

// A new world: one request with the block, nothing built before the reply,
// one wave after it, and ready in the frame of the 125th insertion.
TEST(TerrainWorker, FirstWaveIsBuiltAfterTheReplyAndMakesTheWorldReadyAtExactly125) {
    World w;
    Terrain& terrain = w.makeAt(5, 5, 5);

    w.stepper->runPass();
    ASSERT_EQ(w.server.requests.size(), 1u);
    EXPECT_EQ(asSet(w.server.requests[0]), World::box(3, 7, 3, 7, 3, 7));
    EXPECT_EQ(w.server.requests[0].size(), 125u);
    for (int i = 0; i < 5; ++i) {
        w.stepper->runPass();
        terrain.update();
    }
    EXPECT_EQ(w.builder.builds.load(), 0);
    EXPECT_EQ(w.server.requests.size(), 1u);
    EXPECT_FALSE(terrain.isWorldReady());

    w.server.deliver();
    w.stepper->runPass();
    EXPECT_EQ(w.builder.builds.load(), 125);
    EXPECT_FALSE(terrain.isWorldReady());
    EXPECT_EQ(terrain.cellCount(), 0u);  // only the main thread inserts

    terrain.update();
    EXPECT_EQ(terrain.cellCount(), 125u);
    EXPECT_TRUE(terrain.isWorldReady());
    EXPECT_EQ(terrain.getInsertedCount(), 0);

    // The reply brought nothing more to build: the request state is cleared
    // and the worker goes on; the world stays ready.
    w.stepper->runPass();
    EXPECT_FALSE(w.server.hasChangesReceived());
    EXPECT_FALSE(w.server.isCellRequestPending());
    w.settle();
    EXPECT_TRUE(terrain.isWorldReady());
}

TEST(TerrainWorker, CameraNearTheOriginFirstAsksForCellZeroAlone) {
    World w;
    w.makeAt(1, 0, 4);
    w.stepper->runPass();
    ASSERT_EQ(w.server.requests.size(), 1u);
    EXPECT_EQ(w.server.requests[0], std::vector<cellKey>{makeCellKey(0, 0, 0)});
}

// Cells whose surface touches their top face only bring in the cell above,
// and only within the view distance; nothing is asked for twice.
TEST(TerrainWorker, ExpansionFollowsTheMaskWithinTheViewDistance) {
    World w(3);
    w.builder.shape = [](Cell& cell) { cell.neighbourMask[Cell::maskIndex(0, 1, 0)].store(1); };
    w.makeAt(5, 5, 5);
    w.settle();

    KeySet expected = World::box(3, 7, 3, 8, 3, 7);  // the block and the row above it
    EXPECT_EQ(w.loaded(), expected);
    ASSERT_GE(w.server.requests.size(), 2u);
    EXPECT_EQ(asSet(w.server.requests[1]), World::box(3, 7, 8, 8, 3, 7));
    std::size_t asked = 0;
    KeySet everAsked;
    for (const auto& r : w.server.requests) {
        asked += r.size();
        everAsked.insert(r.begin(), r.end());
    }
    EXPECT_EQ(asked, everAsked.size());
    EXPECT_EQ(w.builder.builds.load(), static_cast<int>(expected.size()));
}

// Every cell points to its +x neighbour. After the camera steps one cell
// along x, the cells the last column points to come into view; no cell is
// new, so only re-expansion finds them: within three passes (one finding
// every cell expanded, one clearing the flags, one considering them all).
TEST(TerrainWorker, CellsThatComeIntoViewAreWantedWithinThreeExpansionPasses) {
    World w(3);
    w.builder.shape = [](Cell& cell) { cell.neighbourMask[Cell::maskIndex(1, 0, 0)].store(1); };
    Terrain& terrain = w.makeAt(5, 5, 5);
    w.settle();
    ASSERT_EQ(w.loaded(), World::box(3, 8, 3, 7, 3, 7));

    w.moveTo(6, 5, 5);
    terrain.update();
    int passes = 0;
    while (w.stepper->batchCount() == 0 && passes < 3) {
        w.stepper->runPass();
        ++passes;
    }
    EXPECT_EQ(w.stepper->batchCount(), 25u);
    w.settle();
    EXPECT_EQ(w.loaded(), World::box(3, 9, 3, 7, 3, 7));
}

// A flat world loads the surface row around the camera; when the camera
// moves, far cells unload in the next frame and the new ones come in.
TEST(TerrainWorker, LoadingFollowsTheCameraAndUnloadsFarCells) {
    World w(3);
    w.builder.shape = flatRow(5);
    Terrain& terrain = w.make();
    auto expectedAround = [](int x, int z) {
        KeySet keys = World::box(x - 2, x + 2, 3, 7, z - 2, z + 2);
        const KeySet row = World::box(x - 3, x + 3, 5, 5, z - 3, z + 3);
        keys.insert(row.begin(), row.end());
        return keys;
    };
    w.moveTo(5, 5, 5);
    w.settle();
    EXPECT_EQ(w.loaded(), expectedAround(5, 5));
    EXPECT_TRUE(terrain.isWorldReady());

    // Cells of the old block that stay within the view distance are kept.
    KeySet expected = expectedAround(7, 5);
    for (cellKey k : w.loaded()) {
        const CellCoord c = CellCoord::fromKey(k);
        if (std::max({std::abs(c.x - 7), std::abs(c.y - 5), std::abs(c.z - 5)}) <= 3)
            expected.insert(k);
    }
    w.moveTo(7, 5, 5);
    w.settle();
    EXPECT_EQ(w.loaded(), expected);
    EXPECT_FALSE(terrain.findCell(makeCellKey(3, 5, 5)));
    EXPECT_EQ(terrain.findCell(makeCellKey(7, 5, 5)), terrain.getPlayerCellPtr());
}

// The playing state's view of a real thread: the test loop plays the main
// thread and the network thread that delivers replies.
TEST(TerrainWorker, WorkerThreadLoadsTheWorldAndFollowsTheCamera) {
    World w(3);
    w.builder.shape = flatRow(5);
    Terrain& terrain = w.makeAt(5, 5, 5);
    terrain.startWorker(2);
    auto frame = [&] { w.frame(); };
    ASSERT_TRUE(waitFor([&] { return terrain.isWorldReady(); }, frame));
    EXPECT_GE(terrain.cellCount(), 125u);

    w.moveTo(9, 5, 5);
    const cellKey ahead = makeCellKey(12, 5, 5), behind = makeCellKey(5, 5, 5);
    ASSERT_TRUE(waitFor([&] { return terrain.findCell(ahead) && !terrain.findCell(behind); }, frame));
    terrain.stopWorker();
    EXPECT_FALSE(terrain.isWorkerRunning());
}

// A flat world five cells a side loads whole on two build threads.
static void expectAFlatWorldLoads() {
    World w(3);
    w.builder.shape = flatRow(5);
    Terrain& terrain = w.makeAt(5, 5, 5);
    terrain.startWorker(2);
    ASSERT_TRUE(waitFor([&] { return terrain.isWorldReady(); }, [&] { w.frame(); }));
    EXPECT_GE(terrain.cellCount(), 125u);
    terrain.stopWorker();
}

// The client's start-up step (build threads, their scratch and heap) runs
// once, returns at once the second time, and a world loads after it.
TEST(TerrainWorker, WorldLoadsAfterTheProcessStartUpStep) {
    Terrain::prepareProcess();
    Terrain::prepareProcess();
    expectAFlatWorldLoads();
}

// The host's background start-up step: the first world waits for it (or
// runs it) and loads; joining afterwards, and again, returns at once.
TEST(TerrainWorker, WorldLoadsAfterTheBackgroundStartUpStep) {
    Terrain::prepareProcessInBackground();
    expectAFlatWorldLoads();
    Terrain::joinBackgroundPrepare();
    Terrain::joinBackgroundPrepare();
}

// Stopping while the first wave is being built: the in-progress builds
// finish, the rest do nothing, the thread ends and no build runs after.
TEST(TerrainWorker, StoppingInTheMiddleOfAWaveEndsCleanly) {
    World w(3);
    std::atomic<bool> stopping{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> entered{0};
    std::atomic<int> afterStop{0};
    w.builder.shape = [&](Cell&) {
        entered.fetch_add(1);
        while (!stopping.load())
            std::this_thread::yield();
        if (stopped.load())
            afterStop.fetch_add(1);
    };
    w.server.replyAtOnce = true;
    {
        Terrain& terrain = w.makeAt(5, 5, 5);
        terrain.startWorker(2);
        ASSERT_TRUE(waitFor([&] { return entered.load() > 0; }, [] {}));
        stopping.store(true);
        terrain.stopWorker();
        stopped.store(true);
        EXPECT_FALSE(terrain.isWorkerRunning());
        terrain.update();  // whatever finished is inserted; nothing else arrives
        EXPECT_LE(terrain.cellCount(), 125u);
        w.terrain.reset();
    }
    EXPECT_EQ(afterStop.load(), 0);
}

TEST(TerrainWorker, StoppingWhileWaitingForAReplyEndsTheThread) {
    World w;
    Terrain& terrain = w.makeAt(5, 5, 5);
    terrain.startWorker(1);
    ASSERT_TRUE(waitFor([&] { return w.server.requestCount() == 1; }, [] {}));
    terrain.stopWorker();
    terrain.stopWorker();  // twice is harmless
    EXPECT_EQ(w.builder.builds.load(), 0);
}

// Cells of the first wave that arrive over many frames: the world becomes
// ready in the frame that inserts the 125th, not before.
TEST(TerrainWorker, WorldIsReadyInTheFrameOfThe125thInsertion) {
    World w(3);
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    w.builder.shape = [&](Cell&) {
        if (started.fetch_add(1) >= 100)
            while (!release.load())
                std::this_thread::yield();
    };
    Terrain& terrain = w.makeAt(5, 5, 5);
    terrain.startWorker(2);
    auto frame = [&] { w.frame(); };
    ASSERT_TRUE(waitFor([&] { return terrain.cellCount() == 100; }, frame));
    EXPECT_FALSE(terrain.isWorldReady());
    EXPECT_EQ(terrain.getInsertedCount(), 100);

    release.store(true);
    ASSERT_TRUE(waitFor([&] { return terrain.isWorldReady(); }, frame));
    EXPECT_EQ(terrain.cellCount(), 125u);
    terrain.stopWorker();
}

// A build that fails hands its key back: the batch still completes and the
// cell is built again later instead of stalling the worker.
TEST(TerrainWorker, FailedBuildIsRetriedWithoutStallingTheWorker) {
    LogCapture log;
    World w(3);
    const cellKey unlucky = makeCellKey(5, 5, 5);
    std::atomic<int> failures{0};
    w.builder.shape = [&](Cell& cell) {
        if (cell.key == unlucky && failures.fetch_add(1) == 0)
            throw std::runtime_error("out of memory");
    };
    w.makeAt(5, 5, 5);
    w.settle();
    EXPECT_EQ(w.loaded(), World::box(3, 7, 3, 7, 3, 7));
    EXPECT_TRUE(w.terrain->isWorldReady());
    EXPECT_EQ(failures.load(), 2);
    DebugOutput::getInstance()->flushQueue();  // the line came from a build thread
    EXPECT_TRUE(log.contains(L"Building a cell failed: out of memory"));
}
