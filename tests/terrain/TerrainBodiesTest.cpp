#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "TerrainFixtures.h"

using namespace terrain_test;

namespace {

using Box = RigidBodyHost::Box;

// Flat ground at grid height 16 in every cell, so any cell could hold a body;
// the camera starts at cell (5, 5, 5) and the world reaches 4 cells out.
struct Ground : World {
    // Without bodies from the builds, as the terrain's own builds leave the
    // cells away from the camera.
    explicit Ground(bool bodiesFromBuilds = true) : World(4) {
        if (bodiesFromBuilds)
            builder.shape = solidBelowMiddle;
        else
            builder.shape = [](Cell& cell) {
                solidBelowMiddle(cell);
                cell.destroyBody();
            };
        make();
        moveTo(5, 5, 5);
        settle();
    }
    // The loaded cells that hold a body; every such body is in the physics
    // world and no other is.
    KeySet withBodies() {
        KeySet keys;
        for (cellKey k : candidates)
            if (Cell* c = terrain->findCell(k); c && c->body) {
                keys.insert(k);
                EXPECT_TRUE(physics.bodies.count(c->body));
            }
        EXPECT_EQ(physics.bodies.size(), keys.size());
        EXPECT_EQ(terrain->bodyCount(), keys.size());
        return keys;
    }
    // Where a ray straight down from (x, y, z) meets the bodies in the
    // physics world; NaN when it meets none.
    double groundUnder(double x, double y, double z) {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btCollisionWorld world(&dispatcher, &broadphase, &configuration);
        for (btRigidBody* b : physics.bodies)
            world.addCollisionObject(b);
        const btVector3 from(x, y, z), to(x, y - 40.0, z);
        btCollisionWorld::ClosestRayResultCallback closest(from, to);
        world.rayTest(from, to, closest);
        for (btRigidBody* b : physics.bodies)
            world.removeCollisionObject(b);
        return closest.hasHit() ? closest.m_hitPointWorld.y() : std::nan("");
    }
    // One voxel set solid at a cell's local (5, 16, 5), as another client's edit arrives.
    void placeBlock(cellKey key) {
        Pallidor::Common::VoxelChunkPacket chunk;
        chunk.sizeX = chunk.sizeY = chunk.sizeZ = 1;
        chunk.originX = 5;
        chunk.originY = 16;
        chunk.originZ = 5;
        chunk.baseKey = key;
        chunk.voxels.push_back({127, 127, 127, 2, 0});
        terrain->queueReceivedVoxelChunk(chunk);
    }
};

bool includes(const KeySet& outer, const KeySet& inner) {
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

// The flat ground of cell row 5 lies 15.5 voxels above the row's floor.
constexpr double kGroundY = 32.0 * 5 + 15.5;

}  // namespace

TEST(TerrainBodies, OnlyCellsNearTheCameraHoldBodiesAndTheyFollowIt) {
    Ground w;
    KeySet bodies = w.withBodies();
    EXPECT_TRUE(includes(bodies, World::box(4, 6, 4, 6, 4, 6)));
    EXPECT_TRUE(includes(World::box(3, 7, 3, 7, 3, 7), bodies));
    Cell* ahead = w.terrain->findCell(makeCellKey(9, 5, 5));
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead->body, nullptr);
    EXPECT_GT(ahead->surfaceTriangles, 0u);
    EXPECT_TRUE(std::isnan(w.groundUnder(32.0 * 9 + 16.3, kGroundY + 10, 32.0 * 5 + 16.7)));
    EXPECT_NEAR(w.groundUnder(32.0 * 5 + 16.3, kGroundY + 10, 32.0 * 5 + 16.7), kGroundY, 0.05);

    // The camera moves three cells on: the cells around it answer within
    // the same update, and those left behind let their bodies go.
    w.moveTo(8, 5, 5);
    w.terrain->update();
    bodies = w.withBodies();
    EXPECT_TRUE(includes(bodies, World::box(7, 9, 4, 6, 4, 6)));
    EXPECT_TRUE(includes(World::box(6, 10, 3, 7, 3, 7), bodies));
    EXPECT_NE(ahead->body, nullptr);
    EXPECT_NEAR(w.groundUnder(32.0 * 9 + 16.3, kGroundY + 10, 32.0 * 5 + 16.7), kGroundY, 0.05);

    // Edits are contoured wherever they land; only the one near the camera
    // comes with a body, which already stands on the new block.
    struct Edit {
        cellKey key;
        bool body;
    };
    for (const Edit& e : {Edit{makeCellKey(4, 5, 5), false}, Edit{makeCellKey(8, 5, 5), true}}) {
        Cell* cell = w.terrain->findCell(e.key);
        ASSERT_NE(cell, nullptr);
        const int uploads = w.uploader.uploads;
        w.placeBlock(e.key);
        w.terrain->update();
        EXPECT_EQ(w.uploader.uploads, uploads + 1);
        EXPECT_FALSE(cell->dirty);
        EXPECT_EQ(cell->body != nullptr, e.body);
    }
    EXPECT_NEAR(w.groundUnder(32.0 * 8 + 5.0, kGroundY + 10, 32.0 * 5 + 5.0), kGroundY + 1.0, 0.05);
    w.withBodies();
}

TEST(TerrainBodies, MovingThingsGetBodiesUnderThemBeforeTheStep) {
    Ground w;
    const KeySet camera = w.withBodies();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Box box;
        KeySet reached;
    };
    const Case cases[] = {
        {"inside one cell",
         {{32 * 9 + 14, 32 * 5 + 14, 32 * 9 + 14}, {32 * 9 + 18, 32 * 5 + 18, 32 * 9 + 18}},
         World::box(9, 9, 5, 5, 9, 9)},
        // The low neighbours' triangles reach a voxel into this cell.
        {"at a cell's low corner",
         {{32 * 9 + 1, 32 * 5 + 1, 32 * 9 + 1}, {32 * 9 + 2, 32 * 5 + 2, 32 * 9 + 2}},
         World::box(8, 9, 4, 5, 8, 9)},
        {"within reach of the cell before",
         {{32 * 9 + 3, 32 * 5 + 14, 32 * 9 + 14}, {32 * 9 + 5, 32 * 5 + 18, 32 * 9 + 18}},
         World::box(8, 9, 5, 5, 9, 9)},
        {"not finite", {{nan, 0, 0}, {nan, 1, 1}}, KeySet{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded cells only: the world ends 4 cells from the camera.
        KeySet expected = camera;
        for (cellKey k : c.reached)
            if (w.terrain->findCell(k))
                expected.insert(k);
        w.physics.moving = {c.box};
        w.terrain->provideBodies();
        EXPECT_EQ(w.withBodies(), expected);

        // A few units further the bodies stay; once nothing moves there they go.
        Box further = c.box;
        further.min[0] += 8;
        further.max[0] += 8;
        w.physics.moving = {further};
        w.terrain->update();
        EXPECT_TRUE(includes(w.withBodies(), expected));
        w.physics.moving.clear();
        w.terrain->update();
        EXPECT_EQ(w.withBodies(), camera);
    }
}

TEST(TerrainBodies, CellsAheadOfTheCameraGetTheirBodiesAFewAFrame) {
    Ground w(false);
    EXPECT_EQ(w.withBodies(), World::box(4, 6, 4, 6, 4, 6));
    // Just past the boundary into cell 6: the cells at x = 7 are a cell away
    // from the camera and nothing can touch them yet.
    w.terrain->setCameraPosition(32.0 * 6 + 0.5, 32.0 * 5 + 16, 32.0 * 5 + 16);
    const KeySet ahead = World::box(7, 7, 4, 6, 4, 6);
    auto builtAhead = [&] {
        const KeySet bodies = w.withBodies();
        return std::count_if(ahead.begin(), ahead.end(), [&](cellKey k) { return bodies.count(k) != 0; });
    };
    for (std::size_t frame = 1; frame <= 5; ++frame) {
        w.terrain->update();
        EXPECT_EQ(builtAhead(), std::min<std::ptrdiff_t>(9, frame * Terrain::kSoonPerFrame)) << frame;
    }
    EXPECT_TRUE(includes(w.withBodies(), World::box(5, 7, 4, 6, 4, 6)));
}
