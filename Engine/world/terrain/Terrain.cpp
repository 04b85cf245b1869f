#include "world/terrain/Terrain.h"

#include <btBulletDynamicsCommon.h>
#include <glm/geometric.hpp>
#include <tbb/parallel_for.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>

#include "core/DebugOutput.h"
#include "core/GameConfig.h"
#include "core/ThreadHandOff.h"
#include "world/terrain/Cell.h"
#include "world/terrain/FoliagePackage.h"
#include "world/terrain/RigidBodyHost.h"
#include "world/generation/TerrainGenerator.h"
#include "network/common/TerrainNetwork.h"
#include "world/terrain/CellObjects.h"
#include "world/terrain/ObjectPlacer.h"
#include "network/common/AddedGameObject.h"
#include "network/common/VoxelChunkPacket.h"
#include "world/terrain/TerrainWorker.h"
#include "world/terrain/VoxelChunk.h"
#include "world/terrain/VoxelChunkEditor.h"

namespace {

using Lock = tbb::spin_rw_mutex::scoped_lock;

// Truncation toward zero of a world coordinate, kept inside int range so a
// wild position cannot make the conversion undefined.
std::int32_t truncToInt(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return v > 0 ? 2147483647 : -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// Material of a cell voxel; an empty one falls back to the voxel below it,
// else the one before it on x, else on z, chosen by position alone.
std::uint8_t materialWithFallback(const Cell& cell, int x, int y, int z) {
    const std::uint8_t m = cell.voxelAt(x, y, z).material;
    if (m != 0)
        return m;
    if (y > 0)
        return cell.voxelAt(x, y - 1, z).material;
    if (x > 0)
        return cell.voxelAt(x - 1, y, z).material;
    if (z > 0)
        return cell.voxelAt(x, y, z - 1).material;
    return 0;
}

bool isSurvivalOnlyName(const std::wstring& name) {
    return name == L"Spawn Point" || name == L"Survival Center Small" || name == L"Survival Center Medium" ||
           name == L"Survival Center Large";
}

// Takes the owned element at the front of a queue of pointers, if any.
template <class T, class... Options>
std::unique_ptr<T> popOwned(boost::lockfree::queue<T*, Options...>& queue) {
    T* raw = nullptr;
    return queue.pop(raw) ? std::unique_ptr<T>(raw) : nullptr;
}

template <class T, class... Options>
void drainOwned(boost::lockfree::queue<T*, Options...>& queue) {
    while (popOwned(queue))
        continue;
}

using Pallidor::Common::AddedGameObject;

struct Point {
    double v[3];
    explicit Point(const Pallidor::Common::Vector3d& p) : v{p.x, p.y, p.z} {}
};

// Chebyshev distance in cells, wide enough for any two coordinates.
std::int64_t cellDistance(const CellCoord& a, const CellCoord& b) {
    return std::max({std::llabs(std::int64_t(a.x) - b.x), std::llabs(std::int64_t(a.y) - b.y),
                     std::llabs(std::int64_t(a.z) - b.z)});
}

// A cell's triangles lie between its origin and 33 voxels further (the
// grid's copies of the next cell's first voxels carry vertices too).
constexpr double kCellSpan = 33.0;
// The widest moving box, in cells per axis, whose cells are all given bodies;
// a larger one (a body thrown far out of range) is cut to this.
constexpr std::int64_t kMaxBoxCells = 6;

void logUnknownType() {
    DebugOutput::getInstance()->printChannelPriorityA(
        eDebugChannelNetworkClient, ePriorityError,
        "Client is trying to add a game object that is not recognized by the server!\n");
}

}  // namespace

Terrain::Terrain(std::unique_ptr<TerrainGenerator> generatorIn, const Services& servicesIn, const Settings& settings)
    : generator(std::move(generatorIn)), services(servicesIn), seed(settings.seed) {
    cells.max_load_factor(1.0f);
    cells.reserve(16);
    buildContext.generator = generator.get();
    buildContext.records = services.network;
    buildContext.columns = &columnCache;
    buildContext.makeFoliage = settings.makeFoliage;
    buildContext.sharedRandom = settings.sharedRandom;
    buildContext.gameMode = services.config ? services.config->gameMode : 0;
    buildContext.worldRadius = generator->worldRadius;
    if (buildContext.worldRadius > 0) {
        buildContext.worldCentreX =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(truncToInt(settings.spawnCentreX)) >> 5);
        buildContext.worldCentreZ =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(truncToInt(settings.spawnCentreZ)) >> 5);
    }
    builder = services.builder ? services.builder : this;
    if (services.config)
        viewDistanceNow.store(services.config->viewDistance);
    chunkEditor = std::make_unique<VoxelChunkEditor>(*this, services.network, services.editHooks, &buildContext);
}

Terrain::~Terrain() {
    stopWorker();
    {
        Lock lock(cellMapLock, true);
        for (auto& entry : cells)
            delete entry.second;
        cells.clear();
    }
    playerCellPtr = nullptr;
    Cell* cell = nullptr;
    while (finishedQueue.pop(cell))
        delete cell;
    drainOwned(objectAddQueue);
    drainOwned(objectRemoveQueue);
    drainOwned(receivedChunkQueue);
}

void Terrain::buildCell(Cell& cell, cellKey key) {
    // Cells around the camera take their body from the build, off the main
    // thread; the others get one there once something comes near.
    const CellCoord c = CellCoord::fromKey(key);
    cell.build(key, seed, buildContext, cellDistance(c, getPlayerCell()) <= kBodyCells);
    // The build samples are done with: back to the pool at once, for the
    // next build on any thread, instead of waiting for the insertion.
    cell.releaseBuildData();
}

CellCoord Terrain::getPlayerCell() const {
    return CellCoord{playerCell[0].load(), playerCell[1].load(), playerCell[2].load()};
}

// ---------------------------------------------------------------- worker

void Terrain::startWorker(int count) {
    if (workerThread.joinable())
        return;
    if (!services.network) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityError,
                                                          "The terrain worker needs a network client\n");
        return;
    }
    // The first world waits for the process's start-up step (or runs it),
    // so its builds never meet a cold heap.
    joinBackgroundPrepare();
    prepareProcess();
    workerCount = count;
    readyThreshold = kReadyThreshold;
    stopRequested.store(false);
    stopWorkerThread.store(false);
    workerRunning.store(true);
    worker = std::make_unique<TerrainWorker>(*this);
    workerThread = std::thread([this] { runWorker(); });
}

namespace {
// Touched heap each build thread starts with: its share of a first world's
// cells (their grids, samples and mesh lists) with room to spare.
constexpr std::size_t kWarmHeapPerThread = std::size_t(4) << 20;
// Blocks the warm-up takes it in, each below the map threshold so they come
// from the thread's heap and go back to it.
constexpr std::size_t kWarmBlock = std::size_t(256) << 10;

// Each page is written from the thread itself: on some virtual machines the
// costly part of a fresh page is the first access from user code, which a
// kernel-side prefault (MADV_POPULATE_WRITE) leaves for later, so the first
// builds would pay it after all.
void warmThreadHeap() {
    std::vector<void*> blocks;
    blocks.reserve(kWarmHeapPerThread / kWarmBlock);
    for (std::size_t taken = 0; taken < kWarmHeapPerThread; taken += kWarmBlock) {
        void* block = std::malloc(kWarmBlock);
        if (!block)
            break;
        // Written through volatile, so the stores are not dropped as dead.
        volatile char* bytes = static_cast<char*>(block);
        for (std::size_t at = 0; at < kWarmBlock; at += 4096)
            bytes[at] = 0;
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
}
}  // namespace

namespace {
std::mutex preparerMutex;
std::thread preparer;  // the background start-up step, until joined
}  // namespace

void Terrain::prepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Grids and sample lists are 150 KiB each: with the default
        // threshold the first ones are mapped and unmapped one by one, each
        // costing fresh pages, until malloc's own adjustment catches up. The
        // heap also keeps up to this much free storage instead of trimming
        // it, for the next world's cells.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        // Under a parallelism limit only that many threads take tasks.
        const int threads = static_cast<int>(
            std::max<std::size_t>(1, std::min<std::size_t>(tbb::this_task_arena::max_concurrency(),
                                                            tbb::global_control::active_value(
                                                                tbb::global_control::max_allowed_parallelism))));
        // A task that is done blocks (it does not spin: on a busy machine
        // spinning threads cost the others their cores) until every task has
        // one thread of its own, or until a deadline when the pool has fewer
        // threads to give (a loaded machine may be slow to start them).
        struct Gather {
            std::mutex mutex;
            std::condition_variable allArrived;
            int arrived = 0;
        } gather;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        // The tasks see the gathering as made here, and this thread sees
        // what they did with it before it goes (the task library orders
        // both, out of the thread checker's sight).
        markHandOff(&gather);
        tbb::parallel_for(
            tbb::blocked_range<int>(0, threads, 1),
            [&gather, threads, deadline](const tbb::blocked_range<int>&) {
                takeHandOff(&gather);
                warmThreadHeap();
                Cell::prepareThread();
                {
                    std::unique_lock<std::mutex> lock(gather.mutex);
                    if (++gather.arrived == threads)
                        gather.allArrived.notify_all();
                    else
                        gather.allArrived.wait_until(lock, deadline, [&] { return gather.arrived >= threads; });
                }
                markHandOff(&gather);
            },
            tbb::simple_partitioner());
        takeHandOff(&gather);
        // A thread that ends hands its heap to the next thread made, so the
        // worker thread of the first world starts on this one.
        std::thread([] {
            warmThreadHeap();
            Cell::prepareThread();
        }).join();
    });
}

void Terrain::prepareProcessInBackground() {
    std::lock_guard<std::mutex> lock(preparerMutex);
    if (preparer.joinable())
        return;
    try {
        preparer = std::thread([] {
            try {
                prepareProcess();
            } catch (const std::exception& e) {
                // Only a warm-up: the first world runs without it.
                DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityWarning,
                                                                  "Readying the build threads failed: %s\n", e.what());
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first world's startWorker runs the step.
    }
}

void Terrain::joinBackgroundPrepare() {
    std::thread running;
    {
        std::lock_guard<std::mutex> lock(preparerMutex);
        running.swap(preparer);
    }
    if (running.joinable())
        running.join();
}

void Terrain::runWorker() {
    try {
        worker->begin();
        while (!stopWorkerThread.load()) {
            if (worker->runPass(stopWorkerThread))
                continue;
            // Nothing to do: rest briefly instead of spinning; an insertion
            // or a stop wakes the worker at once.
            std::unique_lock<std::mutex> lock(wakeMutex);
            wakeSignal.wait_for(lock, std::chrono::milliseconds(1), [this] { return stopWorkerThread.load(); });
        }
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityError,
                                                          "Terrain worker ended: %s\n", e.what());
    }
}

void Terrain::wakeWorker() {
    wakeSignal.notify_one();
}

void Terrain::stopWorker() {
    {
        // Waits until no build is in progress; builds that start later do nothing.
        Lock lock(generationLock, true);
        stopRequested.store(true);
        workerRunning.store(false);
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopWorkerThread.store(true);
    }
    wakeSignal.notify_all();
    if (workerThread.joinable())
        workerThread.join();
    worker.reset();
}

// ---------------------------------------------------------------- update

void Terrain::update() {
    if (services.config)
        viewDistanceNow.store(services.config->viewDistance);
    applyReceivedChunks();
    unloadCells();
    insertFinishedCells();
    if (!applyObjectRemovals())
        return;
    if (!applyObjectAdditions())
        return;
    updatePlayerCell();
    if (insertedCount.load() >= readyThreshold) {
        worldReady = true;
        insertedCount.store(0);
    }
    collectMovingBoxes();
    recontourDirtyCells();
    buildWantedBodies();
}

void Terrain::applyReceivedChunks() {
    while (auto chunk = popOwned(receivedChunkQueue))
        applyReceivedVoxelChunk(*chunk);
}

void Terrain::unloadCells() {
    if (unloadQueue.empty())
        return;
    std::vector<Cell*> gone;
    {
        Lock lock(cellMapLock, true);
        cellKey key;
        while (unloadQueue.pop(key)) {
            unloadQueued.fetch_sub(1);
            auto it = cells.find(key);
            if (it == cells.end())
                continue;
            gone.push_back(it->second);
            cells.erase(it);
        }
    }
    releaseCells(gone);
}

void Terrain::unloadAllCells() {
    stopWorker();
    std::vector<Cell*> gone;
    {
        Lock lock(cellMapLock, true);
        for (auto& entry : cells)
            gone.push_back(entry.second);
        cells.clear();
    }
    releaseCells(gone);
}

void Terrain::releaseCells(const std::vector<Cell*>& gone) {
    // Out of the map the cells are the main thread's alone, so their objects
    // and bodies go without the lock (an object's teardown may look cells up).
    for (Cell* cell : gone) {
        if (cell == playerCellPtr)
            playerCellPtr = nullptr;
        if (services.objects)
            for (GameObject* object : cell->placedObjects) {
                if (services.objects->getCellKey(object) != cell->key) {
                    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelGeneration, ePriorityWarning,
                                                                      "Cell has object that doesn't belong to it!\n");
                    continue;
                }
                services.objects->destroyObject(object, true);
            }
        cell->placedObjects.clear();
        dropBody(*cell);
        if (cell->foliage)
            cell->foliage->clear();
        delete cell;
    }
}

void Terrain::addBodyToWorld(Cell& cell) {
    if (!cell.body || !services.physics)
        return;
    services.physics->addRigidBody(cell.body);
    cell.body->setCollisionFlags(kCellCollisionFlags);
    cell.setBodyHost(services.physics);
}

void Terrain::insertFinishedCells() {
    bool any = false;
    Cell* cell = nullptr;
    while (finishedQueue.pop(cell)) {
        any = true;
        const cellKey key = cell->key;
        if (services.uploader)
            cell->uploadMesh(*services.uploader);
        cell->releaseBuildData();
        bool stored;
        {
            Lock lock(cellMapLock, true);
            stored = cells.emplace(key, cell).second;
        }
        if (stored) {
            addBodyToWorld(*cell);
            addStoredObjects(*cell);
            if (!cell->objectsOnServer && services.objects)
                ObjectPlacer::placeObjects(*generator, *cell, *services.objects);
            if (!worldReady)
                insertedCount.fetch_add(1);
        } else {
            // The worker never builds a key twice; a duplicate would leak the
            // map's cell, so the new one goes.
            DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityWarning,
                                                              "Dropped a second build of a loaded cell\n");
            delete cell;
        }
        insertedQueue.push(key);
        finishedInFlight.fetch_sub(1);
    }
    if (any)
        wakeWorker();
}

void Terrain::addStoredObjects(Cell& cell) {
    if (!services.network)
        return;
    Pallidor::Common::BlockChangeSet changes;
    Pallidor::Common::AddedObjectSet records;
    const bool haveChanges = services.network->getBlockChanges(cell.key, changes);
    const bool haveObjects = services.network->getAddedGameObjects(cell.key, records);
    cell.objectsOnServer = haveChanges || haveObjects;
    if (!services.objects)
        return;
    const bool survival = services.config && services.config->gameMode != 0;
    for (const AddedGameObject& record : records) {
        // The cell's objects are already in the world (a reload of the cell
        // before they were removed): none are created again.
        if (services.objects->hasObjectAt(Point(record.position).v))
            break;
        const std::wstring name = services.network->getPortabilityName(record.typeId);
        if (survival && isSurvivalOnlyName(name))
            continue;
        GameObject* object = services.objects->createFromRecord(name, record, CellObjects::Arrival::Stored);
        if (!object)
            continue;
        services.objects->setCellKey(object, record.cellKey);
        cell.placedObjects.push_back(object);
    }
}

bool Terrain::applyObjectRemovals() {
    while (auto record = popOwned(objectRemoveQueue)) {
        if (!services.objects || !services.network)
            continue;
        const std::wstring name = services.network->getPortabilityName(record->typeId);
        GameObject* object = nullptr;
        if (record->placementKey != 0.0)
            object = services.objects->findByPlacementKey(record->placementKey, name);
        if (!object)
            object = services.objects->findByPosition(Point(record->position).v, name);
        if (!object) {
            DebugOutput* log = DebugOutput::getInstance();
            log->printChannelPriorityA(
                eDebugChannelNetworkClient, ePriorityWarning,
                "Client received an object remove request, and we can't find that object in the world!\n");
            log->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                       "  - UniqueID: %f, Pos: %f,%f,%f\n", record->placementKey, record->position.x,
                                       record->position.y, record->position.z);
            return false;
        }
        removePlacedObject(object, false);
        services.objects->destroyObject(object, false);
        services.objects->clearAimingHit();
    }
    return true;
}

bool Terrain::applyObjectAdditions() {
    while (auto record = popOwned(objectAddQueue)) {
        if (!services.objects || !services.network)
            continue;
        const std::wstring name = services.network->getPortabilityName(record->typeId);
        GameObject* object = services.objects->createFromRecord(name, *record, CellObjects::Arrival::Received);
        if (!object)
            return false;
        addPlacedObject(object, false);
    }
    return true;
}

void Terrain::setCameraPosition(double x, double y, double z) {
    cameraPosition[0] = x;
    cameraPosition[1] = y;
    cameraPosition[2] = z;
}

void Terrain::updatePlayerCell() {
    const CellCoord next{truncToInt(cameraPosition[0] / 32.0), truncToInt(cameraPosition[1] / 32.0),
                         truncToInt(cameraPosition[2] / 32.0)};
    if (next == getPlayerCell() && playerCellPtr)
        return;
    playerCell[0].store(next.x);
    playerCell[1].store(next.y);
    playerCell[2].store(next.z);
    playerCellPtr = findCell(next.toKey());
}

void Terrain::checkDistance(const Cell& cell) {
    const CellCoord p = getPlayerCell();
    const int d = std::max({std::abs(cell.cellX - p.x), std::abs(cell.cellY - p.y), std::abs(cell.cellZ - p.z)});
    if (d > viewDistance()) {
        unloadQueue.push(cell.key);
        unloadQueued.fetch_add(1);
    }
}

void Terrain::recontourDirtyCells() {
    dirtyCells.clear();
    std::vector<Cell*> farBodies;
    {
        Lock lock(cellMapLock, false);
        for (auto& entry : cells) {
            Cell& cell = *entry.second;
            checkDistance(cell);
            // The same scan lets go of the bodies nothing is near any more.
            if (cell.body && !nearCameraOrMovers(cell.cellX, cell.cellY, cell.cellZ, kKeepCells, kKeepReach))
                farBodies.push_back(&cell);
            if (cell.dirty && !cell.busy.load())
                dirtyCells.push_back(&cell);
        }
    }
    for (Cell* cell : farBodies)
        dropBody(*cell);
    if (dirtyCells.size() > 1)
        recontourSideBySide(dirtyCells);
    else
        for (Cell* cell : dirtyCells)
            recontourCell(*cell);
    dirtyCells.clear();
}

void Terrain::recontourSideBySide(const std::vector<Cell*>& list) {
    // The cells one edit touches contour independently of each other, so
    // their contours run at once; the physics world, the GPU and the object
    // reports stay on this thread, as recontourCell keeps them.
    std::vector<char> withBody(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        Cell* cell = list[i];
        withBody[i] = wantsBodyNow(*cell);
        dropBody(*cell);
        DebugOutput::getInstance()->printChannelA(eDebugChannelGeneration, "Recontouring Cell %d, %d, %d\n",
                                                  cell->cellX, cell->cellY, cell->cellZ);
        cell->busy.store(true);
    }
    // Isolated: waiting here must not pick up the worker's cell builds.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(std::size_t(0), list.size(), [&](std::size_t i) { list[i]->contour(withBody[i] != 0); });
    });
    for (Cell* cell : list) {
        if (services.uploader)
            cell->uploadMesh(*services.uploader);
        cell->busy.store(false);
        cell->dirty = false;
        addBodyToWorld(*cell);
        reportPlacedObjects(*cell);
    }
}

void Terrain::recontourCell(Cell& cell) {
    const bool withBody = wantsBodyNow(cell);
    dropBody(cell);
    DebugOutput::getInstance()->printChannelA(eDebugChannelGeneration, "Recontouring Cell %d, %d, %d\n", cell.cellX,
                                              cell.cellY, cell.cellZ);
    cell.recontour(services.uploader, withBody);
    addBodyToWorld(cell);
    reportPlacedObjects(cell);
}

// ---------------------------------------------------------------- bodies

bool Terrain::wantsBodyNow(const Cell& cell) const {
    // An edited cell keeps the body it had, and one near the camera or a
    // mover gets it from the same contour.
    return cell.body || nearCameraOrMovers(cell.cellX, cell.cellY, cell.cellZ, kBodyCells, kBodyReach);
}

void Terrain::dropBody(Cell& cell) {
    if (!cell.body)
        return;
    if (services.physics)
        services.physics->removeRigidBody(cell.body);
    cell.destroyBody();
}

bool Terrain::nearCameraOrMovers(std::int32_t x, std::int32_t y, std::int32_t z, int cellsAway, double reach) const {
    if (cellDistance(CellCoord{x, y, z}, getPlayerCell()) <= cellsAway)
        return true;
    const double lo[3] = {32.0 * x, 32.0 * y, 32.0 * z};
    for (const RigidBodyHost::Box& box : movingBoxes) {
        bool overlaps = true;
        for (int i = 0; i < 3 && overlaps; ++i)
            overlaps = box.max[i] + reach >= lo[i] && box.min[i] - reach <= lo[i] + kCellSpan;
        if (overlaps)
            return true;
    }
    return false;
}

void Terrain::collectMovingBoxes() {
    movingBoxes.clear();
    if (services.physics)
        services.physics->collectMovingBoxes(movingBoxes);
    // A box that is not finite (a body gone wild) would match every cell or none.
    std::erase_if(movingBoxes, [](const RigidBodyHost::Box& b) {
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(b.min[i]) || !std::isfinite(b.max[i]) || b.min[i] > b.max[i])
                return true;
        return false;
    });
}

void Terrain::provideBodies() {
    collectMovingBoxes();
    buildWantedBodies();
}

void Terrain::buildWantedBodies() {
    const std::int64_t axisEnd = static_cast<std::int64_t>(kCellKeyAxis) - 1;
    auto addRange = [&](std::vector<cellKey>& keys, const std::int64_t from[3], const std::int64_t to[3]) {
        std::int64_t lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::max<std::int64_t>(0, from[i]);
            hi[i] = std::min({axisEnd, to[i], lo[i] + kMaxBoxCells - 1});
            if (hi[i] < lo[i])
                return;
        }
        for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
            for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
                for (std::int64_t z = lo[2]; z <= hi[2]; ++z)
                    keys.push_back(makeCellKey(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                               static_cast<std::int32_t>(z)));
    };
    // The cells whose span [32k, 32k + 33] meets a box grown by a reach; the
    // clamp keeps the conversion defined.
    auto cellOf = [](double v) { return static_cast<std::int64_t>(std::clamp(v, -1.0e12, 1.0e12)); };
    auto addBox = [&](std::vector<cellKey>& keys, const double lo[3], const double hi[3], double reach) {
        std::int64_t from[3], to[3];
        for (int i = 0; i < 3; ++i) {
            from[i] = cellOf(std::ceil((lo[i] - reach - kCellSpan) / 32.0));
            to[i] = cellOf(std::floor((hi[i] + reach) / 32.0));
        }
        addRange(keys, from, to);
    };
    wantedKeys.clear();
    if (std::isfinite(cameraPosition[0]) && std::isfinite(cameraPosition[1]) && std::isfinite(cameraPosition[2]))
        addBox(wantedKeys, cameraPosition, cameraPosition, kAimReach);
    for (const RigidBodyHost::Box& box : movingBoxes)
        addBox(wantedKeys, box.min, box.max, kBodyReach);
    std::sort(wantedKeys.begin(), wantedKeys.end());
    wantedKeys.erase(std::unique(wantedKeys.begin(), wantedKeys.end()), wantedKeys.end());
    soonKeys.clear();
    const CellCoord p = getPlayerCell();
    const std::int64_t from[3] = {std::int64_t(p.x) - kBodyCells, std::int64_t(p.y) - kBodyCells,
                                  std::int64_t(p.z) - kBodyCells};
    const std::int64_t to[3] = {std::int64_t(p.x) + kBodyCells, std::int64_t(p.y) + kBodyCells,
                                std::int64_t(p.z) + kBodyCells};
    addRange(soonKeys, from, to);

    bodiesToBuild.clear();
    {
        Lock lock(cellMapLock, false);
        auto lacksBody = [&](cellKey key) -> Cell* {
            auto it = cells.find(key);
            if (it == cells.end())
                return nullptr;
            Cell& cell = *it->second;
            return !cell.body && cell.surfaceTriangles > 0 && !cell.busy.load() ? &cell : nullptr;
        };
        for (cellKey key : wantedKeys)
            if (Cell* cell = lacksBody(key))
                bodiesToBuild.push_back(cell);
        std::size_t ahead = 0;
        for (cellKey key : soonKeys) {
            if (ahead == kSoonPerFrame)
                break;
            if (std::binary_search(wantedKeys.begin(), wantedKeys.end(), key))
                continue;
            if (Cell* cell = lacksBody(key)) {
                bodiesToBuild.push_back(cell);
                ++ahead;
            }
        }
    }
    if (bodiesToBuild.size() > 1)
        // Isolated as the recontours are: the worker's builds wait.
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(std::size_t(0), bodiesToBuild.size(),
                              [&](std::size_t i) { bodiesToBuild[i]->buildBodyFromGrid(); });
        });
    else
        for (Cell* cell : bodiesToBuild)
            cell->buildBodyFromGrid();
    for (Cell* cell : bodiesToBuild)
        addBodyToWorld(*cell);
    bodiesToBuild.clear();
}

std::size_t Terrain::bodyCount() {
    Lock lock(cellMapLock, false);
    return static_cast<std::size_t>(
        std::count_if(cells.begin(), cells.end(), [](const auto& entry) { return entry.second->body != nullptr; }));
}

// ---------------------------------------------------------------- queries

Cell* Terrain::findCell(cellKey key) {
    Lock lock(cellMapLock, false);
    auto it = cells.find(key);
    return it == cells.end() ? nullptr : it->second;
}

std::size_t Terrain::cellCount() {
    Lock lock(cellMapLock, false);
    return cells.size();
}

int Terrain::getMaterialAtHit(const double hitPosition[3], const double hitNormal[3]) {
    if (hitNormal[0] == 0.0 && hitNormal[1] == 0.0 && hitNormal[2] == 0.0)
        return -1;
    const int x = truncToInt(hitPosition[0]), y = truncToInt(hitPosition[1]), z = truncToInt(hitPosition[2]);
    if (x < 0 || y < 0 || z < 0)
        return -1;
    Cell* cell = findCell(makeCellKey(x / 32, y / 32, z / 32));
    if (!cell)
        return -1;
    return materialWithFallback(*cell, x % 32, y % 32, z % 32);
}

std::uint8_t Terrain::getMaterialBelow(double position[3]) {
    position[1] -= 0.5;
    const int x = truncToInt(position[0]) % 32, y = truncToInt(position[1]) % 32, z = truncToInt(position[2]) % 32;
    if (!playerCellPtr || x < 0 || y < 0 || z < 0)
        return 0;
    return materialWithFallback(*playerCellPtr, x, y, z);
}

// ---------------------------------------------------------------- drawing

namespace {

glm::vec3 relativeOrigin(const Cell& cell, const double camera[3]) {
    return glm::vec3(static_cast<float>(32.0 * cell.cellX - camera[0]),
                     static_cast<float>(32.0 * cell.cellY - camera[1]),
                     static_cast<float>(32.0 * cell.cellZ - camera[2]));
}

}  // namespace

bool Terrain::sphereInside(const Frustum& frustum, const glm::vec3& centre, float radius) {
    for (const glm::vec4& p : frustum)
        if (p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w <= -radius)
            return false;
    return true;
}

bool Terrain::boxInside(const Frustum& frustum, const glm::vec3& lower, const glm::vec3& upper) {
    for (const glm::vec4& p : frustum) {
        const glm::vec3 far(p.x >= 0 ? upper.x : lower.x, p.y >= 0 ? upper.y : lower.y, p.z >= 0 ? upper.z : lower.z);
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0)
            return false;
    }
    return true;
}

float Terrain::swayModifier(const Cell& cell) {
    const std::uint32_t sum = static_cast<std::uint32_t>(cell.cellX) + static_cast<std::uint32_t>(cell.cellY) +
                              static_cast<std::uint32_t>(cell.cellZ);
    return std::sin(static_cast<float>(sum % 100u));
}

void Terrain::collectDrawnCells(const double camera[3], const Frustum& frustum, std::vector<DrawnCell>& out) {
    out.clear();
    drawnCells = 0;
    Lock lock(cellMapLock, false);
    for (auto& entry : cells) {
        Cell& cell = *entry.second;
        const glm::vec3 t = relativeOrigin(cell, camera);
        if (!sphereInside(frustum, t + glm::vec3(16.0f), kCellRadius))
            continue;
        ++drawnCells;
        out.push_back(DrawnCell{&cell, t, 0});
    }
}

void Terrain::collectShadowCells(const double camera[3], const std::vector<Frustum>& cascades,
                                 std::vector<DrawnCell>& out) {
    out.clear();
    Lock lock(cellMapLock, false);
    for (auto& entry : cells) {
        Cell& cell = *entry.second;
        const glm::vec3 t = relativeOrigin(cell, camera);
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < cascades.size() && i < 32; ++i)
            if (sphereInside(cascades[i], t + glm::vec3(16.0f), kCellRadius))
                mask |= 1u << i;
        out.push_back(DrawnCell{&cell, t, mask});
    }
}

void Terrain::sortNearestFirst(std::vector<DrawnCell>& cells) {
    auto distance = [](const DrawnCell& c) {
        const glm::vec3 centre = c.translation + glm::vec3(16.0f);
        return glm::dot(centre, centre);
    };
    std::sort(cells.begin(), cells.end(),
              [&](const DrawnCell& a, const DrawnCell& b) { return distance(a) < distance(b); });
}

glm::dvec3 snapToGrid(const glm::dvec3& point, const glm::vec3& step) {
    return glm::dvec3(std::floor(point.x / step.x) * step.x, std::floor(point.y / step.y) * step.y,
                      std::floor(point.z / step.z) * step.z);
}

// ---------------------------------------------------------------- objects

bool Terrain::announce(GameObject* object, cellKey key, double placementKey, std::uint8_t flag, bool add) {
    AddedGameObject record;
    services.objects->describe(object, record);
    record.cellKey = key;
    record.placementKey = placementKey;
    record.fromGeneration = flag != 0;
    const std::int32_t typeId = services.network->getPortabilityId(services.objects->getName(object));
    if (typeId == -1) {
        logUnknownType();
        return false;
    }
    record.typeId = typeId;
    if (add)
        services.network->sendAddGameObject(record);
    else
        services.network->sendRemoveGameObject(record);
    return true;
}

void Terrain::addPlacedObject(GameObject* object, bool announceIt) {
    if (!services.objects)
        return;
    AddedGameObject where;
    services.objects->describe(object, where);
    const cellKey key = makeCellKey(truncToInt(where.position.x / 32.0), truncToInt(where.position.y / 32.0),
                                    truncToInt(where.position.z / 32.0));
    services.objects->setCellKey(object, key);
    Cell* cell = findCell(key);
    if (!cell)
        return;
    auto& list = cell->placedObjects;
    if (std::find(list.begin(), list.end(), object) != list.end())
        return;
    if (!announceIt || !services.network) {
        list.push_back(object);
        return;
    }
    reportPlacedObjects(*cell);
    list.push_back(object);
    announce(object, key, services.objects->computePlacementKey(object), 0, true);
}

void Terrain::removePlacedObject(GameObject* object, bool announceIt) {
    if (!services.objects)
        return;
    const cellKey key = services.objects->getCellKey(object);
    Cell* cell = findCell(key);
    if (!cell)
        return;
    const bool send = announceIt && services.network;
    if (send && !cell->objectsOnServer)
        reportPlacedObjects(*cell);
    auto& list = cell->placedObjects;
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end())
        DebugOutput::getInstance()->printChannelA(eDebugChannelTerrain,
                                                  "PROBLEM!  Removing a placed object that isn't in the cell list\n");
    else
        list.erase(it);
    if (send) {
        AddedGameObject stored;
        services.objects->describe(object, stored);
        announce(object, key, stored.placementKey, 0, false);
    }
}

void Terrain::reportPlacedObjects(Cell& cell) {
    if (cell.objectsOnServer || !services.network || !services.objects)
        return;
    for (GameObject* object : cell.placedObjects)
        if (!announce(object, cell.key, services.objects->computePlacementKey(object), 1, true))
            return;  // tried again at the next change
    cell.objectsOnServer = true;
}

void Terrain::toggleGeneration(bool pressed) {
    if (pressed)
        generationSwitch = !generationSwitch;
}

// ---------------------------------------------------------------- chunks

VoxelChunk* Terrain::getVoxelChunk(const double size[3], const double origin[3], const double baseCell[3]) {
    return chunkEditor->getVoxelChunk(size, origin, baseCell);
}

bool Terrain::applyFullVoxelChunk(VoxelChunk* chunk) {
    return chunkEditor->applyFullVoxelChunk(chunk);
}

bool Terrain::fillBox(const double at[3], const double size[3], int material) {
    return chunkEditor->fillBox(at, size, material);
}

VoxelChunk* Terrain::copyVoxelChunk(int sizeX, int sizeY, int sizeZ, int originX, int originY, int originZ, int baseX,
                                    int baseY, int baseZ) {
    return chunkEditor->copyVoxelChunk(sizeX, sizeY, sizeZ, originX, originY, originZ, baseX, baseY, baseZ);
}

bool Terrain::applyVoxelChunk(VoxelChunk* chunk, VoxelChangeList& changes, bool freeChunk, bool send) {
    return chunkEditor->applyVoxelChunk(chunk, changes, freeChunk, send);
}

bool Terrain::applyReceivedVoxelChunk(const VoxelChunk& sparse) {
    return chunkEditor->applyReceivedVoxelChunk(sparse);
}

void Terrain::queueReceivedVoxelChunk(const Pallidor::Common::VoxelChunkPacket& packet) {
    auto sparse = std::make_unique<VoxelChunk>(VoxelChunk::fromPacket(packet));
    if (receivedChunkQueue.push(sparse.get()))
        sparse.release();
}

void Terrain::queueObjectAdd(const AddedGameObject& record) {
    auto owned = std::make_unique<AddedGameObject>(record);
    if (objectAddQueue.push(owned.get()))
        owned.release();
}

void Terrain::queueObjectRemove(const AddedGameObject& record) {
    auto owned = std::make_unique<AddedGameObject>(record);
    if (objectRemoveQueue.push(owned.get()))
        owned.release();
}
