#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/lockfree/queue.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <tbb/spin_rw_mutex.h>

#include "core/System.h"
#include "core/ScriptLink.h"
#include "world/terrain/CellBuildContext.h"
#include "world/terrain/ColumnCache.h"
#include "world/terrain/CellBuilder.h"
#include "network/common/CellKey.h"
#include "world/terrain/CellLookup.h"
#include "world/terrain/ITerrainLink.h"
#include "world/terrain/NodeArenaAllocator.h"
#include "world/terrain/RigidBodyHost.h"
#include "world/terrain/VoxelChange.h"

class Cell;
class CellMeshUploader;
class GameConfig;
class GameObject;
class TerrainGenerator;
class TerrainNetwork;
class CellObjects;
class TerrainWorker;
class VoxelChunk;
class VoxelChunkEditor;
class VoxelEditHooks;
namespace Pallidor::Common {
struct AddedGameObject;
struct VoxelChunkPacket;
}

// The loaded world of the client: every inserted cell in a map keyed by
// cellKey, the worker that builds new cells on other threads, and the main
// thread's per-frame step that moves work between them and the game.
//
// Threads: the main thread runs everything here except the worker
// (TerrainWorker) and the queue entry points marked for the network thread.
// Only the main thread takes cellMapLock for writing; after insertion only
// the main thread changes a cell.
class Terrain : public System, public CellLookup, public ITerrainLink, private CellBuilder {
public:
    // A frustum as six planes (normal, offset) in camera-relative space; a
    // point p is on the inner side when dot(normal, p) + offset > 0.
    using Frustum = std::array<glm::vec4, 6>;
    // A cell to draw: the cell, its origin relative to the camera (the
    // shader's translation) and, for shadows, the cascades it lies in.
    struct DrawnCell {
        Cell* cell = nullptr;
        glm::vec3 translation{0.0f};
        std::uint32_t cascadeMask = 0;
    };
    // Radius of a cell's bounding sphere around its centre: 16 * sqrt(3).
    static constexpr float kCellRadius = 27.712812f;

    static constexpr std::int32_t kReadyThreshold = 125;
    // Collision flags of a cell body: static, kinematic and character bits.
    static constexpr int kCellCollisionFlags = 19;

    // Cells hold physics bodies only where something can touch them. A cell
    // gets its body at once when it lies within kAimReach of the camera (the
    // aiming ray is 18 units at most) or within kBodyReach of a moving box (a
    // character falls at most 55 units a second, under 2 units in an
    // update's two steps; the boxes of dynamic bodies come swept by their
    // velocity). The rest of the 27 cells around the camera's cell
    // (kBodyCells) get theirs kSoonPerFrame a frame, ahead of need, so a
    // step into the next cell does not build nine at once. A body goes once
    // its cell is beyond kKeepCells of the camera's cell and kKeepReach of
    // every moving box, so nothing that wanders at a cell's edge rebuilds it
    // every frame.
    static constexpr int kBodyCells = 1;
    static constexpr double kAimReach = 20.0;
    static constexpr double kBodyReach = 4.0;
    static constexpr std::size_t kSoonPerFrame = 2;
    static constexpr int kKeepCells = 2;
    static constexpr double kKeepReach = 20.0;

    // The game's collaborators; any may be null (no objects, no bodies, no
    // upload, no edit hooks). The worker needs the network.
    struct Services {
        TerrainNetwork* network = nullptr;
        CellObjects* objects = nullptr;
        RigidBodyHost* physics = nullptr;
        CellMeshUploader* uploader = nullptr;
        VoxelEditHooks* editHooks = nullptr;
        const GameConfig* config = nullptr;  // viewDistance, gameMode; null: defaults
        // Stand-in for the cell builds (tests, tools); null: Cell::build.
        CellBuilder* builder = nullptr;
    };
    struct Settings {
        std::uint32_t seed = 0;
        // The playing state's spawn centre, for the edge of a survival world.
        double spawnCentreX = 0.0, spawnCentreZ = 0.0;
        // Foliage of new cells and the shared generator; see CellBuildContext.
        std::function<std::unique_ptr<FoliagePackage>()> makeFoliage;
        SharedRandom* sharedRandom = nullptr;
    };

    // The generator is loaded by the caller; its world radius shapes the
    // edge of a survival world.
    Terrain(std::unique_ptr<TerrainGenerator> generator, const Services& services, const Settings& settings);
    ~Terrain() override;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Starts the worker thread (the count is kept for the record only),
    // after the process's start-up step has run.
    void startWorker(int workerCount);
    // Once per process, before the first world (the client starts it in
    // the background at start-up; startWorker runs it when nobody did): the
    // heap keeps the storage cells free, and every build thread, the worker
    // thread's heap included, starts with touched heap and contouring
    // scratch, so the first world loads as fast as later ones. Later calls
    // return at once; a call while the step runs on another thread waits
    // for it.
    static void prepareProcess();
    // The same step on a thread of its own, so start-up goes on to the title
    // screen meanwhile; the first world (startWorker) waits for it.
    static void prepareProcessInBackground();
    // Joins the background step if one was started (the host calls it at
    // shutdown, in case no world ever started). Any thread but the step's.
    static void joinBackgroundPrepare();
    // Waits until no build runs, makes builds do nothing, ends the worker
    // and waits for it. Safe to call twice.
    void stopWorker();
    // The world ends: the worker stops and every cell goes with the objects
    // placed in it and its body, as a far cell does. Main thread.
    void unloadAllCells();

    // The main thread's step, once a frame.
    void update();

    // Any thread: the reader lock is held for the lookup only.
    Cell* findCell(cellKey key) override;
    std::size_t cellCount();

    // The camera position the next update follows (main thread).
    void setCameraPosition(double x, double y, double z);
    void updatePlayerCell();

    // Material under the aiming hit: -1 when the normal is zero (no hit), the
    // hit lies at a negative coordinate or its cell is not loaded.
    int getMaterialAtHit(const double hitPosition[3], const double hitNormal[3]);
    // Material under a position in the camera's cell; y is lowered by 0.5 in place.
    std::uint8_t getMaterialBelow(double position[3]);

    void addPlacedObject(GameObject* object, bool announce) override;
    void removePlacedObject(GameObject* object, bool announce) override;
    // The server learns the objects of a cell (generator-placed ones) before
    // the first announced change to them; nothing when it knows them already.
    void reportPlacedObjects(Cell& cell);

    void recontourCell(Cell& cell);
    // Before a physics step: every loaded cell near the camera or near
    // something that moves gets its body (main thread). The update runs it
    // too; calling it again right before the step covers what was made or
    // moved since.
    void provideBodies();
    // Loaded cells that hold a body.
    std::size_t bodyCount();
    void toggleGeneration(bool pressed);

    // Chunk operations (scripts and the playing state), main thread.
    VoxelChunk* getVoxelChunk(const double size[3], const double origin[3], const double baseCell[3]);
    bool applyFullVoxelChunk(VoxelChunk* chunk);
    // See VoxelChunkEditor::fillBox.
    bool fillBox(const double at[3], const double size[3], int material);
    VoxelChunk* copyVoxelChunk(int sizeX, int sizeY, int sizeZ, int originX, int originY, int originZ, int baseX,
                               int baseY, int baseZ);
    bool applyVoxelChunk(VoxelChunk* chunk, VoxelChangeList& changes, bool freeChunk, bool send);
    bool applyReceivedVoxelChunk(const VoxelChunk& sparse);

    // Any thread: owned copies, applied by the next update.
    void queueReceivedVoxelChunk(const Pallidor::Common::VoxelChunkPacket& packet);
    void queueObjectAdd(const Pallidor::Common::AddedGameObject& record);
    void queueObjectRemove(const Pallidor::Common::AddedGameObject& record);

    bool isWorldReady() const { return worldReady; }
    bool isWorkerRunning() const { return workerRunning.load(); }
    bool getGenerationSwitch() const { return generationSwitch; }
    std::int32_t getInsertedCount() const { return insertedCount.load(); }
    std::int32_t getReadyThreshold() const { return readyThreshold; }
    CellCoord getPlayerCell() const;
    Cell* getPlayerCellPtr() const { return playerCellPtr; }
    std::uint32_t getSeed() const { return seed; }
    const TerrainGenerator& getGenerator() const { return *generator; }
    // The configured view distance as of the last update (the worker reads
    // this copy, so the setting itself is only read on the main thread).
    int viewDistance() const { return viewDistanceNow.load(); }

    // Geometry pass: the cells whose bounding sphere lies inside the
    // frustum, counted in drawnCells (the renderer binds each buffer and
    // draws, and counts drawnTriangles; main thread).
    void collectDrawnCells(const double camera[3], const Frustum& frustum, std::vector<DrawnCell>& out);
    // Shadow pass: every cell, bit i of its mask set when its sphere lies
    // inside cascade i (a cell is drawn even with an empty mask).
    void collectShadowCells(const double camera[3], const std::vector<Frustum>& cascades, std::vector<DrawnCell>& out);
    // Nearest cell centre first: drawn in this order, the depth test rejects
    // the pixels of farther cells before they are shaded.
    static void sortNearestFirst(std::vector<DrawnCell>& cells);
    // Outside when the centre's signed distance to a plane is at most -radius.
    static bool sphereInside(const Frustum& frustum, const glm::vec3& centre, float radius);
    // Outside when the box lies wholly on the outer side of one plane.
    static bool boxInside(const Frustum& frustum, const glm::vec3& lower, const glm::vec3& upper);
    // The foliage shader's per-cell sway phase.
    static float swayModifier(const Cell& cell);

    // Counts of the last geometry pass, for the debug text.
    std::int32_t drawnCells = 0, drawnTriangles = 0;
    // Cells waiting to be built or unloaded, and built but not yet inserted.
    std::int32_t requestedCount() const { return toGenerate.load() + unloadQueued.load(); }
    std::int32_t completedCount() const { return finishedInFlight.load(); }
    // Clears the script references to this object when it goes.
    ScriptLink scriptLink;

private:
    friend class TerrainWorker;

    // Nodes from one arena per queue: made in a few blocks, not one by one.
    template <class T>
    using Queue = boost::lockfree::queue<T, boost::lockfree::allocator<NodeArenaAllocator<void>>>;

    void buildCell(Cell& cell, cellKey key) override;
    void applyReceivedChunks();
    void unloadCells();
    void releaseCells(const std::vector<Cell*>& gone);
    void insertFinishedCells();
    bool applyObjectRemovals();
    bool applyObjectAdditions();
    void recontourDirtyCells();
    // recontourCell for several cells, their contours on parallel tasks.
    void recontourSideBySide(const std::vector<Cell*>& list);
    void checkDistance(const Cell& cell);
    // Whether a cell at these coordinates lies within `cells` of the
    // camera's cell or `reach` of a moving box, as of the last collection.
    bool nearCameraOrMovers(std::int32_t x, std::int32_t y, std::int32_t z, int cells, double reach) const;
    void collectMovingBoxes();
    // A recontour builds the body too when the cell had one or is near.
    bool wantsBodyNow(const Cell& cell) const;
    // provideBodies with the boxes already collected.
    void buildWantedBodies();
    void dropBody(Cell& cell);
    void addStoredObjects(Cell& cell);
    void addBodyToWorld(Cell& cell);
    bool announce(GameObject* object, cellKey key, double placementKey, std::uint8_t flag, bool add);
    void wakeWorker();
    void runWorker();

    std::unique_ptr<TerrainGenerator> generator;
    Services services;
    std::uint32_t seed = 0;
    CellBuildContext buildContext;
    ColumnCache columnCache;
    CellBuilder* builder = nullptr;

    tbb::spin_rw_mutex cellMapLock;
    std::unordered_map<cellKey, Cell*> cells;
    tbb::spin_rw_mutex generationLock;
    std::atomic<bool> stopRequested{false};
    std::vector<Cell*> dirtyCells;
    std::vector<RigidBodyHost::Box> movingBoxes;
    std::vector<cellKey> wantedKeys, soonKeys;
    std::vector<Cell*> bodiesToBuild;
    std::unique_ptr<VoxelChunkEditor> chunkEditor;
    std::atomic<bool> workerRunning{true};
    bool generationSwitch = true;

    std::array<std::atomic<std::int32_t>, 3> playerCell{};
    Cell* playerCellPtr = nullptr;
    double cameraPosition[3] = {0.0, 0.0, 0.0};
    std::atomic<std::int32_t> insertedCount{0};
    std::atomic<int> viewDistanceNow{5};
    bool worldReady = false;
    std::int32_t readyThreshold = kReadyThreshold;

    Queue<cellKey> generateQueue{8000};
    Queue<cellKey> unloadQueue{8000};
    Queue<Cell*> finishedQueue{8000};
    Queue<cellKey> insertedQueue{8000};
    std::atomic<std::int32_t> unloadQueued{0};
    std::atomic<std::int32_t> toGenerate{0};
    std::atomic<std::int32_t> finishedInFlight{0};
    Queue<Pallidor::Common::AddedGameObject*> objectAddQueue{100};
    Queue<Pallidor::Common::AddedGameObject*> objectRemoveQueue{100};
    Queue<VoxelChunk*> receivedChunkQueue{100};
    std::atomic<bool> awaitingReply{false};

    // The worker thread and what wakes it from a short idle wait.
    std::unique_ptr<TerrainWorker> worker;
    std::thread workerThread;
    std::mutex wakeMutex;
    std::condition_variable wakeSignal;
    std::atomic<bool> stopWorkerThread{false};
    int workerCount = 0;
};

// Each coordinate becomes floor(v / step) * step (the physics world's block cursor).
glm::dvec3 snapToGrid(const glm::dvec3& point, const glm::vec3& step);
