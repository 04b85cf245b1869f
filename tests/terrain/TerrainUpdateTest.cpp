/*
 * Drives a terrain frame by frame against the fakes and checks what comes out of it: uploads,
 * bodies in the physics world, objects created or destroyed, records sent to the server and log
 * text. Many update tests load one flat cell at the origin, change something, call update() and
 * look at that cell again. Two others build rolling ground from a generation description, once
 * stepped on the test thread and once by the terrain's own worker. The draw tests cover culling,
 * sorting and snapping. Stored records, the game mode and the cell shape have to be set before the
 * cell loads.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "TerrainFixtures.h"
#include "core/DataFile.h"
#include "world/generation/Noise.h"
#include "world/terrain/VoxelChunk.h"

#include <cmath>
#include <glm/geometric.hpp>

using namespace terrain_test;

namespace {

const cellKey kOrigin = makeCellKey(0, 0, 0);

Record recordAt(std::int32_t type, double x, double y, double z, double placementKey = 0.0) {
    Record r;
    r.cellKey = kOrigin;
    r.typeId = type;
    r.position = {x, y, z};
    r.placementKey = placementKey;
    return r;
}

// One contoured cell at the origin; a view distance of 0 keeps the world to it.
struct OneCell : World {
    explicit OneCell(int gameMode = 0) : World(0) {
        config.gameMode = gameMode;
        builder.shape = solidBelowMiddle;
    }
    // Returns a reference into the terrain, good only while the cell stays loaded. The camera is
    // placed before settle() because loading follows the camera's cell; settle() then steps until
    // the cell count has held for 12 steps in a row.
    Cell& load() {
        make();
        moveTo(0, 0, 0);
        settle();
        Cell* cell = terrain->findCell(kOrigin);
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
};

}  // namespace

TEST(TerrainUpdate, InsertionUploadsAddsTheBodyAndCreatesStoredObjects) {
    struct Case {
        int gameMode;
        std::vector<std::wstring> created;
    };
    // The same three records are loaded under both game modes: the spawn point is created in mode
    // 0 and left out in mode 1, while the rock appears in both.
    for (const Case& c : {Case{0, {L"Rock", L"Spawn Point"}}, Case{1, {L"Rock"}}}) {
        SCOPED_TRACE(c.gameMode);
        OneCell w(c.gameMode);
        w.server.storedObjects[kOrigin] = {recordAt(0, 5, 20, 5, 7.0), recordAt(2, 6, 20, 6), recordAt(9, 7, 20, 7)};
        Cell& cell = w.load();

        EXPECT_EQ(w.terrain->cellCount(), 1u);
        ASSERT_NE(cell.body, nullptr);
        EXPECT_TRUE(w.physics.bodies.count(cell.body));
        EXPECT_EQ(cell.body->getCollisionFlags(), Terrain::kCellCollisionFlags);
        EXPECT_EQ(w.uploader.uploads, 1);
        EXPECT_NE(cell.vertexBuffer, nullptr);
        EXPECT_TRUE(cell.objectsOnServer);
        // A loaded cell keeps its grid, body and column heights (the
        // ambience reads the surface under the player), not the build's
        // samples and biome columns nor the mesh lists' storage.
        EXPECT_EQ(cell.voxels.size(), std::size_t(Cell::kGridPoints));
        // Capacity is checked instead of size, since a vector that was merely cleared would have
        // size 0 and still hold its memory.
        EXPECT_EQ(cell.density.capacity(), 0u);
        EXPECT_EQ(cell.columnBiome.capacity(), 0u);
        EXPECT_EQ(cell.columnHeight.size(), std::size_t(Cell::kColumns));
        EXPECT_EQ(cell.finalVertices.capacity(), 0u);
        EXPECT_EQ(cell.meshVertices.capacity(), 0u);
        EXPECT_EQ(cell.indices.capacity(), 0u);

        std::vector<std::wstring> names;
        for (GameObject* o : cell.placedObjects) {
            names.push_back(o->name);
            EXPECT_EQ(o->key, kOrigin);
        }
        // The records are a set: no order among them.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.created);  // the unknown type id 9 is skipped
        for (auto a : w.objects.arrivals)
            EXPECT_EQ(a, CellObjects::Arrival::Stored);
    }
}

TEST(TerrainUpdate, StoredObjectsAlreadyStandingInTheWorldAreNotCreatedAgain) {
    OneCell w;
    w.server.storedObjects[kOrigin] = {recordAt(0, 5, 20, 5), recordAt(1, 6, 20, 6)};
    // The host compares positions exactly, so these stand at the very coordinates of the stored
    // records. They are in the world but never filed in the cell, which is why its list stays
    // empty while the world still counts two.
    w.objects.make(L"Rock", 5, 20, 5);
    w.objects.make(L"Tree", 6, 20, 6);
    Cell& cell = w.load();
    EXPECT_TRUE(cell.placedObjects.empty());
    EXPECT_EQ(w.objects.world.size(), 2u);
}

TEST(TerrainUpdate, FarCellUnloadsWithItsObjectsButLeavesForeignOnes) {
    LogCapture log;
    OneCell w;
    Cell& cell = w.load();
    // The body pointer is kept only to look it up in the physics set later; it is not dereferenced
    // once the cell is gone. The object's id is copied for the same reason, as destroyObject()
    // frees the object and records just its id.
    btRigidBody* body = cell.body;
    GameObject* own = w.objects.make(L"Rock", 5, 20, 5);
    const int ownId = own->id;
    GameObject* foreign = w.objects.make(L"Tree", 40, 20, 5);
    w.terrain->addPlacedObject(own, false);
    // Pushed into the list directly and given the key of cell (1, 0, 0), where x = 40 lies, so the
    // unloading cell meets an entry whose key is not its own. Such an entry is logged and left in
    // the world instead of being destroyed with the cell.
    cell.placedObjects.push_back(foreign);
    foreign->key = makeCellKey(1, 0, 0);

    // With a view distance of 0, a camera in cell 3 puts the origin cell out of reach. Unloading
    // takes two updates: the cell can still be found after the first one and is gone after the
    // second.
    w.moveTo(3, 0, 0);
    w.terrain->update();  // found far
    EXPECT_NE(w.terrain->findCell(kOrigin), nullptr);
    w.terrain->update();  // gone
    EXPECT_EQ(w.terrain->findCell(kOrigin), nullptr);
    EXPECT_EQ(w.objects.destroyed, std::vector<int>{ownId});
    ASSERT_EQ(w.objects.world.size(), 1u);
    EXPECT_EQ(w.objects.world[0].get(), foreign);
    EXPECT_FALSE(w.physics.bodies.count(body));
    EXPECT_TRUE(log.contains(L"Cell has object that doesn't belong to it!"));
}

// A world that ends takes the objects of all its cells along (a restart
// within the session starts from an empty world).
TEST(TerrainUpdate, UnloadingAllCellsTakesTheirObjectsAlong) {
    OneCell w;
    Cell& cell = w.load();
    btRigidBody* body = cell.body;
    GameObject* own = w.objects.make(L"Rock", 5, 20, 5);
    const int ownId = own->id;
    w.terrain->addPlacedObject(own, false);
    // Takes effect inside the call, with no update() needed, unlike a cell that falls out of view.
    // The cell reference is dangling from here on, so only the saved body pointer and id are used
    // below.
    w.terrain->unloadAllCells();
    EXPECT_EQ(w.terrain->findCell(kOrigin), nullptr);
    EXPECT_EQ(w.objects.destroyed, std::vector<int>{ownId});
    EXPECT_TRUE(w.objects.world.empty());
    EXPECT_FALSE(w.physics.bodies.count(body));
}

TEST(TerrainUpdate, ReceivedObjectsAreRemovedAndAddedOnTheMainThread) {
    LogCapture log;
    OneCell w;
    Cell& cell = w.load();
    GameObject* byKey = w.objects.make(L"Rock", 5, 20, 5);
    byKey->placementKey = 42.0;
    GameObject* byPosition = w.objects.make(L"Tree", 8, 20, 8);
    w.terrain->addPlacedObject(byKey, false);
    w.terrain->addPlacedObject(byPosition, false);

    // The record's position (1, 1, 1) matches no object, so only the key 42 together with the name
    // Rock can lead to the right one.
    w.terrain->queueObjectRemove(recordAt(0, 1, 1, 1, 42.0));  // found by its placement key
    w.terrain->queueObjectRemove(recordAt(1, 8, 20, 8));       // key 0: by position
    w.terrain->queueObjectAdd(recordAt(1, 3, 20, 3));
    w.terrain->update();
    // One clear for each of the two removals; the addition causes none.
    EXPECT_EQ(w.objects.hitClears, 2);
    // Two objects were filed, both were removed and one was added, which leaves the new Tree at
    // (3, 20, 3).
    ASSERT_EQ(cell.placedObjects.size(), 1u);
    EXPECT_EQ(cell.placedObjects[0]->name, L"Tree");
    EXPECT_EQ(w.objects.arrivals.back(), CellObjects::Arrival::Received);
    EXPECT_TRUE(w.server.added.empty());  // received additions are not announced again

    // A remove request that matches nothing drops the record and ends the
    // frame's update; the queued addition waits for the next frame.
    w.terrain->queueObjectRemove(recordAt(0, 30, 30, 30));
    w.terrain->queueObjectAdd(recordAt(0, 4, 20, 4));
    w.terrain->update();
    EXPECT_TRUE(log.contains(L"can't find that object in the world!"));
    EXPECT_EQ(cell.placedObjects.size(), 1u);
    w.terrain->update();
    EXPECT_EQ(cell.placedObjects.size(), 2u);

    // An addition that cannot be created is dropped the same way.
    w.terrain->queueObjectAdd(recordAt(9, 4, 20, 4));
    w.terrain->update();
    EXPECT_EQ(cell.placedObjects.size(), 2u);
}

TEST(TerrainUpdate, AnnouncedChangesFirstReportTheCellsExistingObjects) {
    LogCapture log;
    OneCell w;
    Cell& cell = w.load();
    ASSERT_FALSE(cell.objectsOnServer);
    GameObject* placedByGenerator = w.objects.make(L"Rock", 2, 20, 2);
    // Filed without an announcement, so nothing is sent yet and objectsOnServer stays false. The
    // first announced change has to make up for that, otherwise the server would never hear of
    // this rock.
    w.terrain->addPlacedObject(placedByGenerator, false);
    GameObject* tree = w.objects.make(L"Tree", 9, 20, 9);

    // The first call sends two records: the rock already in the cell, marked as coming from
    // generation, then the tree, which is not. The second call finds the tree already filed and
    // neither lists nor sends it again.
    w.terrain->addPlacedObject(tree, true);
    w.terrain->addPlacedObject(tree, true);
    EXPECT_EQ(cell.placedObjects.size(), 2u);
    ASSERT_EQ(w.server.added.size(), 2u);
    EXPECT_EQ(w.server.added[0].typeId, 0);
    EXPECT_EQ(w.server.added[0].fromGeneration, true);
    EXPECT_EQ(w.server.added[1].typeId, 1);
    EXPECT_EQ(w.server.added[1].fromGeneration, false);
    EXPECT_EQ(w.server.added[1].cellKey, kOrigin);
    EXPECT_TRUE(cell.objectsOnServer);

    GameObject* mystery = w.objects.make(L"Mystery", 3, 20, 3);
    w.terrain->addPlacedObject(mystery, true);
    EXPECT_TRUE(log.contains(L"not recognized by the server"));
    EXPECT_EQ(w.server.added.size(), 2u);
    EXPECT_EQ(cell.placedObjects.size(), 3u);

    w.terrain->removePlacedObject(tree, true);
    ASSERT_EQ(w.server.removed.size(), 1u);
    EXPECT_EQ(w.server.removed[0].placementKey, tree->placementKey);
    EXPECT_EQ(cell.placedObjects.size(), 2u);
    // The tree already left the list in the call before, so this removal finds nothing and only
    // logs; the object itself still exists in the host, which keeps the pointer usable.
    w.terrain->removePlacedObject(tree, false);
    EXPECT_TRUE(log.contains(L"PROBLEM!  Removing a placed object that isn't in the cell list"));
}

TEST(TerrainUpdate, MaterialQueries) {
    OneCell w;
    // load() is not used here because the first query has to run before moveTo() gives the terrain
    // a camera cell.
    w.make();
    double below[3] = {5, 16.2, 5};
    EXPECT_EQ(w.terrain->getMaterialBelow(below), 0);  // no camera cell yet
    w.moveTo(0, 0, 0);
    w.settle();

    const double up[3] = {0, 1, 0}, none[3] = {0, 0, 0};
    struct Case {
        double position[3];
        const double* normal;
        int material;
    };
    // Solid voxels fill grid heights 0 to 15. A hit at 10 is inside them, one at 16 is in the
    // empty voxel right above and takes the material beneath, and one at 20 has only air below it.
    // So 0 means air, while -1 means there was nothing to look up.
    const Case cases[] = {
        {{5, 10, 5}, up, 2},     // solid
        {{5, 16, 5}, up, 2},     // empty: the voxel below
        {{5, 20, 5}, up, 0},     // empty above empty
        {{5, 10, 5}, none, -1},  // no hit
        {{40, 10, 5}, up, -1},   // cell not loaded
        {{-1, 10, 5}, up, -1},   // outside the world
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.terrain->getMaterialAtHit(c.position, c.normal), c.material);
    // Every lookup released the lock: the writer can still take it.
    w.terrain->update();

    // The query writes to the position it is given: y comes back as 16.2 - 0.5 = 15.7. It is
    // therefore set afresh here, so the expected result does not depend on the earlier call.
    below[1] = 16.2;
    EXPECT_EQ(w.terrain->getMaterialBelow(below), 2);
    EXPECT_DOUBLE_EQ(below[1], 15.7);
}

TEST(TerrainUpdate, ReceivedChunkIsAppliedAndRecontouredInTheSameUpdate) {
    OneCell w;
    Cell& cell = w.load();
    // Copied before the edit because the cell is recontoured in place and the same reference shows
    // the new count afterwards.
    const std::uint32_t triangles = cell.triangleCount;
    const int uploads = w.uploader.uploads;

    // A chunk of a single solid voxel at height 16, resting directly on the ground whose top voxel
    // is at 15.
    Pallidor::Common::VoxelChunkPacket chunk;
    chunk.sizeX = chunk.sizeY = chunk.sizeZ = 1;
    chunk.originX = 5;
    chunk.originY = 16;
    chunk.originZ = 5;
    chunk.baseKey = kOrigin;
    chunk.voxels.push_back({127, 127, 127, 2, 0});
    w.terrain->queueReceivedVoxelChunk(chunk);
    w.terrain->update();

    EXPECT_EQ(cell.voxelAt(5, 16, 5).material, 2);
    EXPECT_FALSE(cell.dirty);
    EXPECT_EQ(w.uploader.uploads, uploads + 1);
    EXPECT_GT(cell.triangleCount, triangles);
    ASSERT_NE(cell.body, nullptr);
    EXPECT_TRUE(w.physics.bodies.count(cell.body));
    // Still one: the old body has left the physics world and its replacement has joined. A count
    // of two would mean the old ground could still be hit.
    EXPECT_EQ(w.physics.bodies.size(), 1u);
    EXPECT_EQ(cell.body->getCollisionFlags(), Terrain::kCellCollisionFlags);

    // The new body already answers for the edit: a ray down onto the placed
    // block stops a voxel above the flat ground beside it.
    btDefaultCollisionConfiguration configuration;
    // The physics fake only keeps a set of pointers and cannot cast rays, so the body is put into
    // a small Bullet world of its own.
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    world.addCollisionObject(cell.body);
    auto groundHeight = [&](double x, double z) {
        const btVector3 from(x, 40.0, z), to(x, 0.0, z);
        btCollisionWorld::ClosestRayResultCallback closest(from, to);
        world.rayTest(from, to, closest);
        EXPECT_TRUE(closest.hasHit()) << x << " " << z;
        return closest.m_hitPointWorld.y();
    };
    // The surface runs midway between the last solid height 15 and the empty 16, hence 15.5. Over
    // the placed voxel it lies about one higher, and the margin of 0.5 tells the two apart without
    // relying on the exact contour.
    const double flat = groundHeight(20.5, 20.5);
    EXPECT_NEAR(flat, 15.5, 0.05);
    EXPECT_GT(groundHeight(5.0, 5.0), flat + 0.5);
    // The cell's body outlives this local world, so it is taken out before the world and its
    // broadphase are destroyed at the end of the test.
    world.removeCollisionObject(cell.body);
}

namespace {
// A one-biome world's generator over the world's materials (seed 77).
std::unique_ptr<TerrainGenerator> rollingGenerator(World& w) {
    const char* materials =
        "Materials\n{\nNaturalMaterials\n{\n\tAir\n\t{\n\t}\n\tRock\n\t{\n\t}\n\tGrass\n\t{\n\t}\n}\n}\n";
    const char* generation =
        "Generation\n{\nversion = "
        "1\nGenerators\n{\n\tCreative\n\t{\n\t\tUnderworld\n\t\t{\n\t\t}\n\t\tBiomes\n\t\t{\n\t\t\tPlains\n\t\t}\n\t}"
        "\n}\n"
        "Biomes\n{\n\tPlains\n\t{\n\t\tgeome = \"Rolling\"\n\t\tMaterials\n\t\t{\n\t\t\tGrass\n\t\t}\n"
        "\t\tMaterialLayers\n\t\t{\n\t\t\tRock = 100\n\t\t}\n\t}\n}\n"
        "Geomes\n{\n\tRolling\n\t{\n\t\tnoiseFunction = \"PerlinNoise2D\"\n\t\tamplitude = 60\n"
        "\t\twavelength = 0.5\n\t\troughness = 3\n\t}\n}\nCaves\n{\n}\n}\n";
    // The noise is seeded and the material table filled before the generator reads its
    // description. The generator keeps pointers to the world's materials and config, so it must
    // not outlive w, and a second call loads the same table again.
    seedGradientNoise(77);
    DataFile materialFile, generationFile;
    EXPECT_TRUE(materialFile.loadFromString(materials));
    EXPECT_TRUE(generationFile.loadFromString(generation));
    w.materials.loadRoot(materialFile.root.get());
    auto generator = std::make_unique<TerrainGenerator>(&w.materials, &w.config, 0);
    generator->loadFromRoot(generationFile.root.get(), L"Creative");
    return generator;
}
}  // namespace

// The real cell builds from a generation description, end to end.
TEST(TerrainUpdate, GeneratedCellsMakeTheWorldReady) {
    World w(2);
    auto generator = rollingGenerator(w);
    // Without a builder the terrain runs its real cell builds. make() is not used because it would
    // create an empty generator and default settings.
    w.services.builder = nullptr;
    Terrain::Settings settings;
    settings.seed = 77;
    w.terrain = std::make_unique<Terrain>(std::move(generator), w.services, settings);
    w.stepper = std::make_unique<TerrainWorker>(*w.terrain);
    w.stepper->begin();
    // 100 / 32 = 3.125 and 10000 / 32 = 312.5, so the camera is in cell (3, 312, 3). A view
    // distance of 2 then spans 1 to 5, 310 to 314 and 1 to 5, which is 5 * 5 * 5 = 125 cells.
    w.terrain->setCameraPosition(100, 10000, 100);
    w.settle();

    EXPECT_TRUE(w.terrain->isWorldReady());
    EXPECT_EQ(w.terrain->cellCount(), 125u);
    // The builds give bodies to the cells around the camera's cell (3, 312,
    // 3) only; the others with a surface wait for something to come near.
    int withBody = 0, waiting = 0;
    for (int x = 1; x <= 5; ++x)
        for (int y = 310; y <= 314; ++y)
            for (int z = 1; z <= 5; ++z) {
                Cell* cell = w.terrain->findCell(makeCellKey(x, y, z));
                ASSERT_NE(cell, nullptr);
                // Distance is the largest offset on any one axis, so the cells near the camera
                // form a cube and not a sphere.
                const bool near =
                    std::max({std::abs(x - 3), std::abs(y - 312), std::abs(z - 3)}) <= Terrain::kBodyCells;
                const bool surface = cell->surfaceTriangles > 0;
                EXPECT_EQ(cell->body != nullptr, near && surface) << x << " " << y << " " << z;
                withBody += cell->body != nullptr;
                waiting += !near && surface;
            }
    // Both counts must be above zero, or the comparison in the loop could pass on a world with no
    // surface near the camera or none further out.
    EXPECT_GT(withBody, 0);
    EXPECT_GT(waiting, 0);
    EXPECT_EQ(static_cast<int>(w.physics.bodies.size()), withBody);
}

// The worker thread readies its build threads with throwaway builds before
// the first request: the cells it then loads are those a build alone makes.
TEST(TerrainUpdate, TheWorkerThreadBuildsCellsAsABuildAloneDoes) {
    World w(2);
    w.services.builder = nullptr;
    // Each request is answered inside the send, on the thread that made it, so the worker does not
    // depend on when this thread next calls deliver().
    w.server.replyAtOnce = true;
    Terrain::Settings settings;
    settings.seed = 77;
    w.terrain = std::make_unique<Terrain>(rollingGenerator(w), w.services, settings);
    w.terrain->setCameraPosition(100, 10000, 100);
    w.terrain->updatePlayerCell();
    w.terrain->startWorker(2);
    ASSERT_TRUE(waitFor([&] { return w.terrain->isWorldReady(); }, [&] { w.frame(); }));
    // The worker is stopped before the second generator is made, because making it reseeds the
    // noise and reloads the materials that running builds would be reading.
    w.terrain->stopWorker();

    const std::unique_ptr<TerrainGenerator> generator = rollingGenerator(w);
    CellBuildContext context;
    context.generator = generator.get();
    for (int x = 1; x <= 5; ++x)
        for (int y = 310; y <= 314; ++y)
            for (int z = 1; z <= 5; ++z) {
                const Cell* loaded = w.terrain->findCell(makeCellKey(x, y, z));
                ASSERT_NE(loaded, nullptr);
                Cell alone;
                // The seed matches the one in the settings and the generator is built from the
                // same text, so any difference comes from how the worker ran the build. Voxels and
                // surface triangles are compared, not bodies, since those depend on where the
                // camera is.
                alone.build(makeCellKey(x, y, z), 77, context, false);
                EXPECT_TRUE(loaded->voxels == alone.voxels) << x << " " << y << " " << z;
                EXPECT_EQ(loaded->surfaceTriangles, alone.surfaceTriangles) << x << " " << y << " " << z;
            }
}

TEST(TerrainDraw, CellsAreCulledBySphereAgainstFrustumAndCascades) {
    // Planes bounding x > -100 and |y|, |z| < 1000 in camera space.
    auto halfSpaceX = [](float offset) {
        // Each plane is (normal, offset), and a point is inside when the dot product plus the
        // offset is positive. Only the first plane moves with the argument: 100 allows x > -100, 0
        // allows x > 0.
        return Terrain::Frustum{glm::vec4(1, 0, 0, offset), glm::vec4(-1, 0, 0, 1000), glm::vec4(0, 1, 0, 1000),
                                glm::vec4(0, -1, 0, 1000),  glm::vec4(0, 0, 1, 1000),  glm::vec4(0, 0, -1, 1000)};
    };
    const Terrain::Frustum box = halfSpaceX(100);
    // The radius is half the diagonal of a 32 wide cube, 16 * sqrt(3) = 27.713. A centre at
    // -127.70 is 27.70 behind the plane at -100 and still touches it; at -127.72 the sphere is
    // fully outside.
    EXPECT_TRUE(Terrain::sphereInside(box, glm::vec3(-127.70f, 0, 0), Terrain::kCellRadius));
    EXPECT_FALSE(Terrain::sphereInside(box, glm::vec3(-127.72f, 0, 0), Terrain::kCellRadius));
    EXPECT_FALSE(Terrain::sphereInside(box, glm::vec3(0, 1030, 0), Terrain::kCellRadius));

    World w(3);
    w.builder.shape = flatRow(5);
    w.make();
    w.moveTo(5, 5, 5);
    w.settle();
    const double camera[3] = {32.0 * 5 + 16, 32.0 * 5 + 16, 32.0 * 5 + 16};
    // Sphere centres at 32 * (x - 5) relative to the camera: x >= 5 passes x > 0.
    std::vector<Terrain::DrawnCell> drawn;
    // Cells of column 5 have their centre at x = 0 and pass. Those of column 4 are at -32, further
    // behind the plane than the radius of 27.7, so they drop out and the count is exactly the
    // loaded cells with x >= 5.
    w.terrain->collectDrawnCells(camera, halfSpaceX(0), drawn);
    std::size_t expected = 0;
    for (cellKey k : w.loaded())
        expected += CellCoord::fromKey(k).x >= 5;
    ASSERT_EQ(drawn.size(), expected);
    EXPECT_EQ(w.terrain->drawnCells, static_cast<std::int32_t>(expected));
    for (const auto& d : drawn) {
        EXPECT_GE(d.cell->cellX, 5);
        // The translation is the cell's low corner relative to the camera at 32 * 5 + 16 = 176.
        // For cell (7, 5, 5) that is (48, -16, -16).
        EXPECT_EQ(d.translation,
                  glm::vec3(32.0f * d.cell->cellX - 176, 32.0f * d.cell->cellY - 176, 32.0f * d.cell->cellZ - 176));
    }

    // Drawn nearest first; the cells themselves stay the same.
    std::vector<Terrain::DrawnCell> sorted = drawn;
    Terrain::sortNearestFirst(sorted);
    ASSERT_EQ(sorted.size(), drawn.size());
    // Adding 16 turns the corner into the centre, so cell (7, 5, 5) is 64 away. Sorting by the
    // corner would favour cells on the positive side of the camera.
    auto distance = [](const Terrain::DrawnCell& d) { return glm::length(d.translation + glm::vec3(16.0f)); };
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(distance(sorted[i - 1]), distance(sorted[i]));
    EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), drawn.begin(),
                                    [](const auto& a, const auto& b) { return a.cell == b.cell; }));

    std::vector<Terrain::DrawnCell> shadow;
    // Bit i of the mask stands for cascade i. The first takes cells with x >= 5, the second
    // reaches back to -100 and takes every loaded cell, and the third begins at x = 1e6 and takes
    // none. A cell is listed once with its bits combined: 1 + 2 = 3, or 2 alone.
    w.terrain->collectShadowCells(camera, {halfSpaceX(0), box, halfSpaceX(-1e6f)}, shadow);
    EXPECT_EQ(shadow.size(), w.loaded().size());
    for (const auto& d : shadow)
        EXPECT_EQ(d.cascadeMask, d.cell->cellX >= 5 ? 3u : 2u);
}

TEST(TerrainDraw, SwayPhaseAndGridSnapping) {
    Cell a, b;
    a.setKey(makeCellKey(1, 2, 3));
    b.setKey(makeCellKey(50, 30, 30));
    EXPECT_FLOAT_EQ(Terrain::swayModifier(a), std::sin(6.0f));
    EXPECT_FLOAT_EQ(Terrain::swayModifier(b), std::sin(10.0f));
    // Each axis snaps down to a multiple of its own step, also below zero: 1.7 by 1 gives 1, -0.2
    // by 0.5 gives -0.5 rather than 0, and 5 by 2 gives 4.
    EXPECT_EQ(snapToGrid(glm::dvec3(1.7, -0.2, 5.0), glm::vec3(1.0f, 0.5f, 2.0f)), glm::dvec3(1.0, -0.5, 4.0));
}

TEST(TerrainUpdate, AnEditAcrossACellCornerRecontoursEveryTouchedCellInOneUpdate) {
    World w(1);
    w.builder.shape = solidBelowMiddle;
    w.make();
    w.moveTo(0, 0, 0);
    w.settle();
    ASSERT_NE(w.terrain->findCell(makeCellKey(1, 0, 1)), nullptr);
    const int uploads = w.uploader.uploads;
    const std::size_t bodies = w.physics.bodies.size();

    // A block on the surface at the corner of cells (0..1, 0, 0..1), each
    // cell's part written into its grid as an applied edit leaves it.
    for (int x = 0; x <= 1; ++x)
        for (int z = 0; z <= 1; ++z) {
            Cell* cell = w.terrain->findCell(makeCellKey(x, 0, z));
            ASSERT_NE(cell, nullptr);
            for (int gx = x ? 1 : 29; gx <= (x ? 2 : 33); ++gx)
                for (int gz = z ? 1 : 29; gz <= (z ? 2 : 33); ++gz)
                    for (int gy = 16; gy <= 17; ++gy)
                        cell->editVoxel(gx, gy, gz) = Voxel{127, 127, 127, 2};
            // Marks the cell for recontouring, once its part of the block is complete. All four
            // cells are marked before the single update() below, which has to handle them
            // together.
            cell->dirty = true;
        }
    w.terrain->update();

    for (int x = 0; x <= 1; ++x)
        for (int z = 0; z <= 1; ++z) {
            SCOPED_TRACE(testing::Message() << x << " " << z);
            Cell* cell = w.terrain->findCell(makeCellKey(x, 0, z));
            ASSERT_NE(cell, nullptr);
            EXPECT_FALSE(cell->dirty);
            EXPECT_FALSE(cell->busy.load());
            ASSERT_NE(cell->body, nullptr);
            EXPECT_TRUE(w.physics.bodies.count(cell->body));
            EXPECT_EQ(cell->body->getCollisionFlags(), Terrain::kCellCollisionFlags);
            // The mesh a contour of the edited grid on this thread gives.
            Cell reference;
            // A loaded cell gives up its vertex lists, so the check contours a copy of its grid
            // and compares the count instead, three vertices making one triangle. The flat surface
            // has 32 * 32 * 2 = 2048 triangles, and the block's sides must add to that.
            reference.setKey(cell->key);
            reference.voxels = cell->voxels;
            reference.contour();
            EXPECT_EQ(cell->triangleCount, reference.finalVertices.size() / 3);
            EXPECT_GT(cell->triangleCount, 2048u);  // the flat surface's count before the edit
        }
    // One upload for each of the four touched cells: none was skipped and none contoured twice.
    EXPECT_EQ(w.uploader.uploads, uploads + 4);
    EXPECT_EQ(w.physics.bodies.size(), bodies);  // each old body left, each new one joined
}
