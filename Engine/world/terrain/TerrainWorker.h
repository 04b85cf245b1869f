#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "network/common/CellKey.h"

class Terrain;

// The terrain worker: decides which cells the client wants next (the 5 by 5
// by 5 block around the camera's cell, then the neighbours into which the
// surface of a loaded cell continues, within the view distance), asks the
// server for their recorded changes and builds them in parallel on oneTBB.
// It never writes the cell map: built cells reach the main thread through
// the terrain's finishedQueue, and insertions come back through insertedQueue.
//
// One pass at a time on one thread; the terrain runs passes on its worker
// thread, tests may step them on their own.
class TerrainWorker {
public:
    static constexpr int kWanted = 125;
    // How often a build task tries the generate queue before it gives up.
    static constexpr int kPopRetries = 10000;

    explicit TerrainWorker(Terrain& terrain);

    // Start of the thread: the readiness count starts from zero.
    void begin();
    // One pass. stop is polled at the pass's interruption points; true when
    // the pass did something (so an idle worker can rest instead of spinning).
    bool runPass(const std::atomic<bool>& stop);
    bool runPass() { return runPass(noStop); }

    // The block around the player cell, x outermost, z innermost; all cell
    // (0, 0, 0) when the block would reach a negative coordinate.
    static std::array<CellCoord, kWanted> collectWantedCells(const CellCoord& playerCell);

    std::size_t pendingCount() const { return pending.size(); }
    std::size_t batchCount() const { return batch.size(); }

private:
    class BuildWaveBody;
    bool drainInserted();
    bool blockStepReady() const;
    void blockStep();
    bool expansionStep();
    void clearNeighbourFlags();
    void queueKey(cellKey key);
    void runBuildWave(int count);
    void generateOneCell();
    void handBack(cellKey key);

    Terrain& terrain;
    std::unordered_set<cellKey> pending;
    std::vector<cellKey> batch;
    std::int32_t insertedSinceBatch = 0;
    std::int32_t batchSize = 0;
    bool clearFlagsNext = true;
    std::atomic<bool> noStop{false};
};
