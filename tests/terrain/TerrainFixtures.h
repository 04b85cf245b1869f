#pragma once
// Fakes around the terrain: a server stand-in that answers every cell
// request with empty maps (or the records a test gives it), a cheap cell
// builder, an object host, a physics world and a mesh uploader.
#include "support/LogCapture.h"
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugOutput.h"
#include "core/GameConfig.h"
#include "world/terrain/Cell.h"
#include "world/terrain/CellBuilder.h"
#include "world/terrain/CellMeshUploader.h"
#include "world/generation/MaterialTable.h"
#include "world/terrain/RigidBodyHost.h"
#include "world/terrain/Terrain.h"
#include "world/generation/TerrainGenerator.h"
#include "network/common/TerrainNetwork.h"
#include "world/terrain/CellObjects.h"
#include "network/common/AddedGameObject.h"
#include "network/common/VoxelChunkPacket.h"
#include "world/terrain/TerrainWorker.h"

// The world library passes objects through opaquely; the tests give them a body.
class GameObject {
public:
    std::wstring name;
    double position[3] = {0, 0, 0};
    double placementKey = 0.0;
    cellKey key = 0;
    int id = 0;
};

namespace terrain_test {

using KeySet = std::set<cellKey>;

// Answers requests with empty maps unless a test stored records for a key.
// Replies are held until deliver() (the network thread's part) or, with
// replyAtOnce, given inside the send.
using Record = Pallidor::Common::AddedGameObject;
using BlockChange = Pallidor::Common::BlockChange;

struct ServerStandIn : TerrainNetwork {
    void sendCellChangeRequest(const std::vector<cellKey>& keys) override {
        std::lock_guard<std::mutex> lock(mutex);
        pendingFlag = true;
        requests.push_back(keys);
        held.push_back(keys);
        if (replyAtOnce)
            replyLocked();
    }
    bool isCellRequestPending() const override { return pendingFlag; }
    bool hasChangesReceived() const override { return changesFlag; }
    void clearCellRequestFlags() override {
        changesFlag = false;
        pendingFlag = false;
    }
    void clearCellChanges(cellKey key) override {
        std::lock_guard<std::mutex> lock(mutex);
        changes.erase(key);
        objects.erase(key);
        if (changes.empty() && objects.empty())
            changesFlag = false;
    }
    template <class T, class Set>
    bool copyEntry(const std::map<cellKey, std::vector<T>>& map, cellKey key, Set& out) const {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = map.find(key);
        if (it == map.end())
            return false;
        out = Set(it->second.begin(), it->second.end());
        return true;
    }
    bool getBlockChanges(cellKey key, Pallidor::Common::BlockChangeSet& out) const override {
        return copyEntry(changes, key, out);
    }
    bool getAddedGameObjects(cellKey key, Pallidor::Common::AddedObjectSet& out) const override {
        return copyEntry(objects, key, out);
    }
    std::int32_t getPortabilityId(const std::wstring& name) const override {
        for (std::size_t i = 0; i < typeNames.size(); ++i)
            if (typeNames[i] == name)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    std::wstring getPortabilityName(std::int32_t id) const override {
        return id >= 0 && std::size_t(id) < typeNames.size() ? typeNames[std::size_t(id)] : std::wstring();
    }
    void sendAddGameObject(const Record& r) override { added.push_back(r); }
    void sendRemoveGameObject(const Record& r) override { removed.push_back(r); }
    void sendVoxelChunk(const Pallidor::Common::VoxelChunkPacket& c) override { chunks.push_back(c); }

    // The reply of every held request: the stored records of its keys.
    void deliver() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!held.empty())
            replyLocked();
    }
    void replyLocked() {
        for (const auto& keys : held)
            for (cellKey k : keys) {
                if (auto it = storedChanges.find(k); it != storedChanges.end())
                    changes[k] = it->second;
                if (auto it = storedObjects.find(k); it != storedObjects.end())
                    objects[k] = it->second;
            }
        held.clear();
        changesFlag = true;
        pendingFlag = false;  // the reply clears the pending request
    }
    std::size_t requestCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }

    bool replyAtOnce = false;
    std::atomic<bool> pendingFlag{false};
    std::atomic<bool> changesFlag{false};
    mutable std::mutex mutex;
    std::vector<std::vector<cellKey>> requests;
    std::vector<std::vector<cellKey>> held;
    std::map<cellKey, std::vector<BlockChange>> changes, storedChanges;
    std::map<cellKey, std::vector<Record>> objects, storedObjects;
    std::vector<std::wstring> typeNames{L"Rock", L"Tree", L"Spawn Point", L"Survival Center Small"};
    std::vector<Record> added, removed;
    std::vector<Pallidor::Common::VoxelChunkPacket> chunks;
};

// Cheap builds: the shape function sets a cell's mask (and anything else).
struct ShapeBuilder : CellBuilder {
    void buildCell(Cell& cell, cellKey key) override {
        cell.setKey(key);
        if (shape)
            shape(cell);
        builds.fetch_add(1);
    }
    std::function<void(Cell&)> shape;
    std::atomic<int> builds{0};
};

// A flat world whose surface runs through cell row `row`: those cells point
// at their eight horizontal neighbours.
inline std::function<void(Cell&)> flatRow(int row) {
    return [row](Cell& cell) {
        if (cell.cellY != row)
            return;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz)
                if (dx || dz)
                    cell.neighbourMask[Cell::maskIndex(dx, 0, dz)].store(1);
    };
}

// Solid below grid height 16 with centred vertices: a real contour with a body.
inline void solidBelowMiddle(Cell& cell) {
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y)
                cell.editVoxel(x, y, z) = Voxel{127, 127, 127, static_cast<std::uint8_t>(y < 16 ? 2 : 0)};
    cell.contour();
}

struct Physics : RigidBodyHost {
    void addRigidBody(btRigidBody* b) override { bodies.insert(b); }
    void removeRigidBody(btRigidBody* b) override { bodies.erase(b); }
    void collectMovingBoxes(std::vector<Box>& out) override { out = moving; }
    std::set<btRigidBody*> bodies;
    std::vector<Box> moving;  // what the tests let move
};

struct Uploader : CellMeshUploader {
    struct Buffer : CellMeshBuffer {};
    std::unique_ptr<CellMeshBuffer> createVertexBuffer(const TerrainVertex*, std::size_t) override {
        ++uploads;
        return std::make_unique<Buffer>();
    }
    int uploads = 0;
};

struct Objects : CellObjects {
    GameObject* createFromRecord(const std::wstring& name, const Record& r, Arrival a) override {
        arrivals.push_back(a);
        if (name.empty() || name == L"Broken")
            return nullptr;
        auto object = std::make_unique<GameObject>();
        object->name = name;
        object->position[0] = r.position.x;
        object->position[1] = r.position.y;
        object->position[2] = r.position.z;
        object->placementKey = r.placementKey;
        object->id = nextId++;
        world.push_back(std::move(object));
        return world.back().get();
    }
    GameObject* make(const std::wstring& name, double x, double y, double z) {
        Record r;
        r.position = {x, y, z};
        return createFromRecord(name, r, Arrival::Received);
    }
    bool hasObjectAt(const double p[3]) override {
        return std::any_of(world.begin(), world.end(), [&](const auto& o) {
            return o->position[0] == p[0] && o->position[1] == p[1] && o->position[2] == p[2];
        });
    }
    GameObject* findByPlacementKey(double k, const std::wstring& name) override {
        for (auto& o : world)
            if (o->placementKey == k && o->name == name)
                return o.get();
        return nullptr;
    }
    GameObject* findByPosition(const double p[3], const std::wstring& name) override {
        for (auto& o : world)
            if (o->name == name && o->position[0] == p[0] && o->position[1] == p[1] && o->position[2] == p[2])
                return o.get();
        return nullptr;
    }
    void destroyObject(GameObject* object, bool) override {
        destroyed.push_back(object->id);
        std::erase_if(world, [&](const auto& o) { return o.get() == object; });
    }
    void clearAimingHit() override { ++hitClears; }
    std::wstring getName(GameObject* o) override { return o->name; }
    cellKey getCellKey(GameObject* o) override { return o->key; }
    void setCellKey(GameObject* o, cellKey k) override { o->key = k; }
    void describe(GameObject* o, Record& r) override {
        r.position = {o->position[0], o->position[1], o->position[2]};
        r.placementKey = o->placementKey;
    }
    double computePlacementKey(GameObject* o) override { return o->placementKey = 1000.0 + o->id; }
    // The generator's placement is not part of these tests: no templates.
    GameObject* createGameObject(const std::wstring&) override { return nullptr; }
    bool hasModel(GameObject*) override { return false; }
    void getScaleRange(GameObject*, float& lo, float& hi) override { lo = hi = 1.0f; }
    bool getBodyBounds(GameObject*, Box&) override { return false; }
    void setScale(GameObject*, float) override {}
    void rotateBy(GameObject*, const float[3], float) override {}
    void placeAt(GameObject*, const double[3]) override {}
    void deactivatePhysics(GameObject*) override {}
    void discardUnplaced(GameObject*) override {}
    void fileInWorld(GameObject* o, cellKey k) override { o->key = k; }

    std::vector<std::unique_ptr<GameObject>> world;
    std::vector<Arrival> arrivals;
    std::vector<int> destroyed;
    int hitClears = 0;
    int nextId = 1;
};

// A terrain over the fakes; the worker is stepped on the test thread
// unless a test starts the terrain's own thread.
struct World {
    explicit World(int viewDistance = 3) {
        config.viewDistance = viewDistance;
        services.network = &server;
        services.objects = &objects;
        services.physics = &physics;
        services.uploader = &uploader;
        services.config = &config;
        services.builder = &builder;
    }
    Terrain& make() {
        terrain = std::make_unique<Terrain>(std::make_unique<TerrainGenerator>(&materials, &config, 0), services,
                                            Terrain::Settings{});
        stepper = std::make_unique<TerrainWorker>(*terrain);
        stepper->begin();
        return *terrain;
    }
    // A terrain whose camera stands in that cell, followed by one frame.
    Terrain& makeAt(int x, int y, int z) {
        make();
        moveTo(x, y, z);
        terrain->update();
        return *terrain;
    }
    // Camera at the centre of a cell.
    void moveTo(int x, int y, int z) {
        terrain->setCameraPosition(32.0 * x + 16, 32.0 * y + 16, 32.0 * z + 16);
        terrain->updatePlayerCell();
    }
    // The network thread's reply, then the main thread's frame.
    void frame() {
        server.deliver();
        terrain->update();
    }
    // One worker pass, then a frame.
    void step() {
        stepper->runPass();
        frame();
    }
    // Steps until the loaded set stops changing for a while.
    void settle(int maxSteps = 400) {
        std::size_t last = 0;
        int still = 0;
        for (int i = 0; i < maxSteps && still < 12; ++i) {
            step();
            const std::size_t n = terrain->cellCount();
            still = (n == last) ? still + 1 : 0;
            last = n;
        }
    }
    KeySet loaded() {
        KeySet keys;
        for (cellKey k : candidates)
            if (terrain->findCell(k))
                keys.insert(k);
        return keys;
    }
    // Keys of a box of cells, for comparing loaded sets.
    static KeySet box(int x0, int x1, int y0, int y1, int z0, int z1) {
        KeySet keys;
        for (int x = std::max(0, x0); x <= x1; ++x)
            for (int y = std::max(0, y0); y <= y1; ++y)
                for (int z = std::max(0, z0); z <= z1; ++z)
                    keys.insert(makeCellKey(x, y, z));
        return keys;
    }

    GameConfig config{GameConfig::DefaultsOnly{}};
    MaterialTable materials;
    ServerStandIn server;
    ShapeBuilder builder;
    Objects objects;
    Physics physics;
    Uploader uploader;
    Terrain::Services services;
    std::unique_ptr<Terrain> terrain;
    std::unique_ptr<TerrainWorker> stepper;
    KeySet candidates = box(0, 20, 0, 20, 0, 20);
};

// Guard for threaded tests: fails instead of hanging, never measures.
template <class Pred>
bool waitFor(Pred done, const std::function<void()>& frame) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        frame();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace terrain_test
