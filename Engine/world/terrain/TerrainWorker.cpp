#include "world/terrain/TerrainWorker.h"
#include "core/ThreadHandOff.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "core/DebugOutput.h"
#include "world/terrain/Cell.h"
#include "world/terrain/Terrain.h"
#include "network/common/TerrainNetwork.h"

namespace {

using ReadLock = tbb::spin_rw_mutex::scoped_lock;

int chebyshev(const CellCoord& a, const CellCoord& b) {
    return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
}

}  // namespace

TerrainWorker::TerrainWorker(Terrain& terrain) : terrain(terrain) {
    pending.reserve(16);
}

void TerrainWorker::begin() {
    terrain.insertedCount.store(0);
}

std::array<CellCoord, TerrainWorker::kWanted> TerrainWorker::collectWantedCells(const CellCoord& p) {
    std::array<CellCoord, kWanted> wanted{};
    if (p.x - 2 < 0 || p.y - 2 < 0 || p.z - 2 < 0)
        return wanted;
    int n = 0;
    for (int x = p.x - 2; x <= p.x + 2; ++x)
        for (int y = p.y - 2; y <= p.y + 2; ++y)
            for (int z = p.z - 2; z <= p.z + 2; ++z)
                wanted[n++] = CellCoord{x, y, z};
    return wanted;
}

bool TerrainWorker::runPass(const std::atomic<bool>& stop) {
    if (stop.load() || !terrain.services.network)
        return false;
    TerrainNetwork& network = *terrain.services.network;
    bool worked = drainInserted();

    const bool blockRan = blockStepReady();
    if (blockRan)
        blockStep();
    if (stop.load())
        return worked;

    if (blockRan && !batch.empty()) {
        network.sendCellChangeRequest(batch);
        terrain.awaitingReply.store(true);
        batch.clear();
        return true;
    }

    if (terrain.awaitingReply.load() && network.hasChangesReceived()) {
        insertedSinceBatch = 0;
        batchSize = terrain.toGenerate.load();
        if (batchSize > 0) {
            runBuildWave(batchSize);
            return true;
        }
        // The reply brought nothing to build: carry on with expansion.
        terrain.awaitingReply.store(false);
        network.clearCellRequestFlags();
    } else if (network.isCellRequestPending()) {
        return worked;  // poll for the reply
    }

    if (stop.load())
        return worked;
    worked = expansionStep() || worked;
    return worked;
}

bool TerrainWorker::drainInserted() {
    TerrainNetwork& network = *terrain.services.network;
    bool any = false;
    cellKey key;
    while (terrain.insertedQueue.pop(key)) {
        pending.erase(key);
        network.clearCellChanges(key);
        ++insertedSinceBatch;
        any = true;
    }
    return any;
}

bool TerrainWorker::blockStepReady() const {
    return !terrain.services.network->isCellRequestPending() && terrain.insertedQueue.empty() &&
           terrain.finishedInFlight.load() == 0 && insertedSinceBatch >= batchSize;
}

void TerrainWorker::blockStep() {
    const auto wanted = collectWantedCells(terrain.getPlayerCell());
    ReadLock lock(terrain.cellMapLock, false);
    for (const CellCoord& c : wanted) {
        const cellKey key = c.toKey();
        if (pending.count(key) || terrain.cells.count(key))
            continue;
        queueKey(key);
    }
}

void TerrainWorker::queueKey(cellKey key) {
    terrain.generateQueue.push(key);
    terrain.toGenerate.fetch_add(1);
    pending.insert(key);
    batch.push_back(key);
}

void TerrainWorker::clearNeighbourFlags() {
    ReadLock lock(terrain.cellMapLock, false);
    for (auto& entry : terrain.cells)
        entry.second->expanded.store(false);
}

bool TerrainWorker::expansionStep() {
    if (clearFlagsNext) {
        clearNeighbourFlags();
        clearFlagsNext = false;
        return false;
    }
    const CellCoord player = terrain.getPlayerCell();
    const int view = terrain.viewDistance();
    bool sawUnexpanded = false;
    bool accepted = false;
    std::vector<CellCoord> neighbours;
    {
        ReadLock lock(terrain.cellMapLock, false);
        for (auto& entry : terrain.cells) {
            Cell& cell = *entry.second;
            if (cell.expanded.load())
                continue;
            sawUnexpanded = true;
            neighbours.clear();
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz)
                        if (cell.neighbourMask[Cell::maskIndex(dx, dy, dz)].load(std::memory_order_relaxed) != 0)
                            neighbours.push_back(CellCoord{cell.cellX + dx, cell.cellY + dy, cell.cellZ + dz});
            cell.expanded.store(true);
            for (const CellCoord& n : neighbours) {
                // Negative cells are outside the world.
                if (n.x < 0 || n.y < 0 || n.z < 0 || chebyshev(n, player) > view)
                    continue;
                const cellKey key = n.toKey();
                if (terrain.cells.count(key) || pending.count(key))
                    continue;
                queueKey(key);
                accepted = true;
            }
        }
    }
    // Every cell was considered: clear the flags next, so that the pass after
    // reconsiders all of them (this finds cells the camera brought into view).
    if (!sawUnexpanded)
        clearFlagsNext = true;
    return accepted;
}

// The body of a build wave. oneTBB copies it into the tasks it hands to
// other threads, and recycles their memory between threads, out of the
// checker's sight: each copy marks itself handed off once made and once
// destroyed, and takes those marks before it is written or read.
class TerrainWorker::BuildWaveBody {
public:
    BuildWaveBody(TerrainWorker& worker, const void* finished) : worker(&worker), finished(finished) {
        markHandOff(this);
    }
    BuildWaveBody(const BuildWaveBody& other) {
        takeHandOff(this);
        takeHandOff(&other);
        worker = other.worker;
        finished = other.finished;
        markHandOff(this);
    }
    ~BuildWaveBody() { markHandOff(this); }
    BuildWaveBody& operator=(const BuildWaveBody&) = delete;

    void operator()(const tbb::blocked_range<int>& range) const {
        takeHandOff(this);
        for (int i = range.begin(); i != range.end(); ++i)
            worker->generateOneCell();
        markHandOff(finished);
    }

private:
    TerrainWorker* worker;
    const void* finished;
};

void TerrainWorker::runBuildWave(int count) {
    // What the tasks did is seen here once the wave returns.
    const void* finished = this;
    tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), BuildWaveBody(*this, finished), tbb::auto_partitioner());
    takeHandOff(finished);
}

void TerrainWorker::generateOneCell() {
    ReadLock lock(terrain.generationLock, false);
    if (terrain.stopRequested.load())
        return;
    terrain.toGenerate.fetch_sub(1);
    cellKey key = 0;
    // The queue holds one key per counted entry, so the pop succeeds; the
    // bound only keeps a broken count from hanging the wave.
    int tries = 0;
    while (!terrain.generateQueue.pop(key)) {
        if (++tries >= kPopRetries) {
            DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityError,
                                                              "Cell build found no key to build\n");
            return;
        }
        std::this_thread::yield();
    }
    auto cell = std::make_unique<Cell>();
    try {
        terrain.builder->buildCell(*cell, key);
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityError,
                                                          "Building a cell failed: %s\n", e.what());
        handBack(key);
        return;
    }
    terrain.finishedInFlight.fetch_add(1);
    if (!terrain.finishedQueue.push(cell.get())) {
        terrain.finishedInFlight.fetch_sub(1);
        handBack(key);
        return;
    }
    cell.release();
}

void TerrainWorker::handBack(cellKey key) {
    // Reported as if inserted: the batch still completes, and the key leaves
    // pending so that a later pass may want it again.
    terrain.insertedQueue.push(key);
}
