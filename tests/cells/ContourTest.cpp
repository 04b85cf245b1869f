/*
 * Fills a cell's voxel grid by hand, contours it into triangles and checks the mesh, the border
 * mask and the Bullet body against values worked out beforehand. Ground given as a density goes
 * through placeVertices, which turns densities into vertex offsets, before contour builds from the
 * grid; tests that write materials through fillGrid keep the default offsets. Final vertices come
 * in threes, so triangle t owns entries 3t to 3t+2 and entry t of the face normals, and the body
 * numbers its triangles the same way. Ray and contact answers are compared with a Bullet tree
 * shape over the same triangles.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <glm/geometric.hpp>

#include "CellFixtures.h"
#include "world/terrain/CellCollisionShape.h"
#include "world/terrain/RigidBodyHost.h"

using namespace cells_test;

namespace {

// TerrainVertex stores its vectors as plain float arrays; these two helpers copy them into glm
// vectors so that the tests can use dot and length.
glm::vec3 normalOf(const TerrainVertex& v) {
    return glm::vec3(v.normal[0], v.normal[1], v.normal[2]);
}
glm::vec3 positionOf(const TerrainVertex& v) {
    return glm::vec3(v.position[0], v.position[1], v.position[2]);
}

// The mask has 27 entries, one for each offset of -1, 0 or 1 on three axes, and each is read with
// an atomic load. Returning the set indices lets a test compare the whole mask at once, so an
// unexpected entry fails as surely as an absent one.
std::set<int> maskOf(const Cell& cell) {
    std::set<int> set;
    for (int i = 0; i < 27; ++i)
        if (cell.neighbourMask[i].load())
            set.insert(i);
    return set;
}

// Density is the height above the grid row, positive in the ground and negative in the air. With
// height 10.5, row 10 gets 0.5 and is solid, and row 11 gets -0.5 and is empty.
void flatGround(Cell& cell, double height) {
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y) {
                const int i = Cell::gridIndex(x, y, z);
                cell.density[i] = static_cast<float>(height - y);
                // The strict comparison makes a voxel with density zero empty. With height 10.0,
                // row 9 is the highest solid one and row 10 is already air.
                cell.voxels.edit(i).material = height > y ? 2 : 0;
            }
    // This has to follow the loop, since the offsets are worked out from the densities of
    // neighbouring grid points.
    cell.placeVertices();
}

// Counts Bullet's live allocations while started.
struct BulletCount {
    // Call this before the first allocation that is to be counted. A block made earlier but freed
    // while counting would lower the number without ever having raised it.
    static void start() {
        blocks() = 0;
        btAlignedAllocSetCustom(&allocate, &release);
    }
    // Null pointers make Bullet go back to its default allocation functions.
    static void stop() { btAlignedAllocSetCustom(nullptr, nullptr); }
    static long live() { return blocks(); }

private:
    // The counter is a plain long without locking, so the counted work has to stay on one thread.
    static long& blocks() {
        static long n = 0;
        return n;
    }
    static void* allocate(size_t size) {
        ++blocks();
        return std::malloc(size);
    }
    // Freeing null is allowed and gives back no block, so it leaves the count alone.
    static void release(void* p) {
        if (p)
            --blocks();
        std::free(p);
    }
};

// Stands in for the physics world: the set holds the bodies that are in it at the moment, so an
// empty set proves that a body was taken out.
struct RecordingHost : RigidBodyHost {
    void addRigidBody(btRigidBody* b) override { bodies.insert(b); }
    void removeRigidBody(btRigidBody* b) override { bodies.erase(b); }
    std::set<btRigidBody*> bodies;
};

}  // namespace

TEST(Contour, SingleVoxelGivesAClosedOutwardBox) {
    Cell cell;
    // The voxel lies well inside the grid, so the box closes within this cell and no face depends
    // on a neighbour.
    fillGrid(cell, [](int x, int y, int z) { return std::uint8_t(x == 5 && y == 5 && z == 5 ? 3 : 0); });
    cell.contour();
    ASSERT_EQ(cell.indices.size(), 36u);  // 6 quads, 12 triangles
    EXPECT_EQ(cell.meshVertices.size(), 8u);
    // The index list shares 8 corners between 12 triangles, while the final list repeats a corner
    // for each triangle that uses it, giving 36 entries.
    ASSERT_EQ(cell.finalVertices.size(), 36u);
    // Closed and consistently wound: every directed edge once, its reverse once.
    std::map<std::pair<int, int>, int> edges;
    // The edge from corner k runs to corner (k + 1) % 3, so the third edge leads back to the first
    // corner. Twelve triangles give 36 directed edges.
    for (std::size_t t = 0; t < 36; t += 3)
        for (int k = 0; k < 3; ++k)
            ++edges[{cell.indices[t + k], cell.indices[t + (k + 1) % 3]}];
    // A count of 2 would mean two triangles wound in opposite senses along that edge, and an
    // absent reverse edge would mean a hole.
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
    // The box reaches from 4 + 127/255 to 5 + 127/255 on each axis, so its middle is at 5 - 0.5 +
    // 127/255, about 4.998.
    const glm::vec3 centre(5.0f - 0.5f + 127.0f / 255.0f);
    for (std::size_t t = 0; t < 12; ++t) {
        const glm::vec3 mid = (positionOf(cell.finalVertices[3 * t]) + positionOf(cell.finalVertices[3 * t + 1]) +
                               positionOf(cell.finalVertices[3 * t + 2])) /
                              3.0f;
        // The vector from the box's centre to the triangle's middle points outwards, so a positive
        // dot product shows that the face normal does too.
        EXPECT_GT(glm::dot(cell.faceNormals[t], mid - centre), 0.0f) << t;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(cell.finalVertices[3 * t + k].materials[0], 3);
            // Corner k has full weight in slot k, so the three corners of a triangle each lead a
            // different slot.
            EXPECT_EQ(cell.finalVertices[3 * t + k].weights[k], 1.0f);
            EXPECT_NEAR(glm::length(normalOf(cell.finalVertices[3 * t + k])), 1.0f, 1e-5f);
        }
    }
    // Neighbouring faces meet at 90 degrees, beyond the crease: normals stay flat.
    for (std::size_t i = 0; i < 36; ++i)
        EXPECT_NEAR(glm::dot(normalOf(cell.finalVertices[i]), cell.faceNormals[i / 3]), 1.0f, 1e-5f);
    EXPECT_TRUE(maskOf(cell).empty());
}

TEST(Contour, FlatGroundFacesUp) {
    Cell cell;
    flatGround(cell, 10.5);
    // The crossing between rows 10 and 11 is halfway. Half of 255 is 127.5 and the byte holds 127,
    // so the surface is drawn at 10 + 127/255 and not at exactly 10.5.
    EXPECT_EQ(cell.voxelAt(7, 10, 7).deltaY, 127);
    // Level ground has no crossing along x, so this offset keeps the default, which happens to be
    // the same number.
    EXPECT_EQ(cell.voxelAt(7, 10, 7).deltaX, 127);
    EXPECT_EQ(cell.voxelAt(7, 20, 7).deltaY, 127);  // no crossing: the default
    cell.contour();
    // One quad for each of 32 by 32 columns, with two triangles of three vertices each, gives
    // 6144.
    ASSERT_EQ(cell.finalVertices.size(), 32u * 32u * 6u);
    for (const TerrainVertex& v : cell.finalVertices) {
        EXPECT_FLOAT_EQ(v.position[1], 10.0f + 127.0f / 255.0f);
        EXPECT_NEAR(v.normal[1], 1.0f, 1e-6f);
    }
    // The surface leaves the cell through its four sides and four upright edges. At row 10 it is
    // far from the top and bottom, so no entry with a y offset of -1 or 1 may be set.
    const std::set<int> expected = {Cell::maskIndex(-1, 0, 0), Cell::maskIndex(1, 0, 0),   Cell::maskIndex(0, 0, -1),
                                    Cell::maskIndex(0, 0, 1),  Cell::maskIndex(-1, 0, -1), Cell::maskIndex(-1, 0, 1),
                                    Cell::maskIndex(1, 0, -1), Cell::maskIndex(1, 0, 1)};
    EXPECT_EQ(maskOf(cell), expected);
}

TEST(Contour, NeighbourMaskFollowsTheBorderCrossings) {
    Cell cell;
    // The voxel sits at the high end of x and the low end of z but in the middle of y. It
    // therefore concerns the neighbour on each of those two sides and the one diagonally between
    // them.
    fillGrid(cell, [](int x, int y, int z) { return std::uint8_t(x == 32 && y == 5 && z == 1 ? 1 : 0); });
    // The mesh step alone is enough to fill the mask; no body is asked for here.
    cell.buildMesh();
    EXPECT_EQ(maskOf(cell),
              (std::set<int>{Cell::maskIndex(1, 0, 0), Cell::maskIndex(0, 0, -1), Cell::maskIndex(1, 0, -1)}));
}

TEST(Contour, ContouringAgainGivesTheSameMeshAndOneBody) {
    Cell cell;
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y) {
                const int i = Cell::gridIndex(x, y, z);
                // Waves in x and z give slopes in many directions, so the comparison covers far
                // more than level quads.
                cell.density[i] = static_cast<float>(12.0 + 4.0 * std::sin(x * 0.4) * std::cos(z * 0.3) - y);
                // The material is chosen from the stored float and not from the double expression,
                // so solidity and the sign of the density cannot disagree. Materials run from 1 to
                // 3: x = 4 and z = 4 give 1 + 8 % 3 = 3.
                cell.voxels.edit(i).material = cell.density[i] > 0.0f ? std::uint8_t(1 + (x + z) % 3) : 0;
            }
    cell.placeVertices();
    // Counting starts before the first contour so that the blocks of the first body are included.
    // Otherwise the count could not come back to zero at the end.
    BulletCount::start();
    cell.contour();
    const long bulletBlocks = BulletCount::live();
    // These are copies, because the next contour writes the cell's own lists anew.
    const std::vector<TerrainVertex> first = cell.finalVertices;
    const std::vector<glm::vec3> normals = cell.faceNormals;
    const std::set<int> mask = maskOf(cell);
    ASSERT_FALSE(first.empty());
    ASSERT_GT(bulletBlocks, 0);
    // The first round repeats contour and the second goes through recontour. Without an uploader
    // the final vertices stay in the cell and can be compared.
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            cell.contour();
        else
            cell.recontour();
        ASSERT_EQ(cell.finalVertices.size(), first.size());
        // Comparing bytes demands identical bits in position, normal, materials and weights, with
        // no tolerance.
        EXPECT_EQ(std::memcmp(cell.finalVertices.data(), first.data(), first.size() * sizeof(TerrainVertex)), 0);
        EXPECT_EQ(cell.faceNormals, normals);
        EXPECT_EQ(cell.indices.size(), first.size());
        EXPECT_EQ(maskOf(cell), mask);
        ASSERT_TRUE(cell.hasBody());
        EXPECT_EQ(BulletCount::live(), bulletBlocks) << "the previous body was freed, round " << round;
    }
    // With the last body gone no block may remain, which also covers the shape and whatever else
    // was allocated for the body.
    cell.destroyBody();
    EXPECT_EQ(BulletCount::live(), 0);
    BulletCount::stop();
}

// One solid voxel in air: the eight vertices sit at the centre of their
// cubes (no crossing gives the default offset 127/255), pinned as numbers.
TEST(Contour, ASingleVoxelGivesTheKnownBox) {
    Cell cell;
    fillGrid(cell, [](int x, int y, int z) { return std::uint8_t(x == 5 && y == 5 && z == 5 ? 3 : 0); });
    cell.contour();
    // These use the same float arithmetic as a grid row plus its offset. The sets below compare
    // exactly, so a value rounded another way would count as a different corner.
    const float lo = 4.0f + 127.0f / 255.0f, hi = 5.0f + 127.0f / 255.0f;
    std::set<std::array<float, 3>> corners;
    for (const Cell::MeshVertex& v : cell.meshVertices)
        corners.insert({v.position.x, v.position.y, v.position.z});
    std::set<std::array<float, 3>> expected;
    for (float x : {lo, hi})
        for (float y : {lo, hi})
            for (float z : {lo, hi})
                expected.insert({x, y, z});
    EXPECT_EQ(corners, expected);
    // The top face: two triangles on y = hi with the upward normal.
    int top = 0;
    // A triangle belongs to the top face when its three corners all have y equal to hi. Triangles
    // of the side faces reach down to lo and are passed over.
    for (std::size_t t = 0; t < 12; ++t) {
        bool onTop = true;
        for (int k = 0; k < 3; ++k)
            onTop = onTop && cell.finalVertices[3 * t + k].position[1] == hi;
        if (!onTop)
            continue;
        ++top;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(normalOf(cell.finalVertices[3 * t + k]), glm::vec3(0, 1, 0));
    }
    EXPECT_EQ(top, 2);
}

// Ground whose surface lies exactly on a grid row: the crossing at zero
// density puts the vertices on that row, not at the cube's centre.
TEST(Contour, AZeroDensityCrossingLiesOnTheGridRow) {
    // Row 9 has density 1 and row 10 has density 0, so the crossing is at the far end of the step:
    // 9 + 255/255 = 10. Falling back to the default offset would give about 9.498.
    Cell cell;
    flatGround(cell, 10.0);
    cell.contour();
    ASSERT_EQ(cell.finalVertices.size(), 32u * 32u * 6u);
    for (const TerrainVertex& v : cell.finalVertices)
        ASSERT_FLOAT_EQ(v.position[1], 10.0f);
}

// On a gentle curved surface every vertex whose triangles lie within the
// crease angle has one normal, whichever triangle draws it.
TEST(Contour, NormalsAreSmoothedAcrossTrianglesWithinTheCrease) {
    Cell cell;
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y) {
                const int i = Cell::gridIndex(x, y, z);
                cell.density[i] = static_cast<float>(12.0 + 3.0 * std::sin(x * 0.2) * std::cos(z * 0.15) - y);
                cell.voxels.edit(i).material = cell.density[i] > 0.0f ? 1 : 0;
            }
    cell.placeVertices();
    cell.contour();
    // Entry i of the index list and entry i of the final list are the same corner, so grouping by
    // index finds the copies of one mesh vertex.
    std::map<std::uint16_t, std::vector<std::size_t>> uses;  // mesh vertex -> final vertices
    for (std::size_t i = 0; i < cell.indices.size(); ++i)
        uses[cell.indices[i]].push_back(i);
    // The angle is 80 degrees in radians, with a cosine of about 0.174. Two face normals with a
    // dot product at least that large are within the crease.
    const float creaseCos = static_cast<float>(std::cos(1.3962634));
    int shared = 0, split = 0, smoothed = 0;
    for (const auto& [vertex, finals] : uses) {
        // A vertex qualifies if at least two triangles use it, none of them has the degenerate
        // marker -2 in its normal, and each pair of their normals is within the crease. One steep
        // pair rules the vertex out, since it may rightly have several normals.
        bool withinCrease = finals.size() > 1;
        for (std::size_t a : finals)
            for (std::size_t b : finals)
                withinCrease = withinCrease && cell.faceNormals[a / 3].x != -2.0f &&
                               glm::dot(cell.faceNormals[a / 3], cell.faceNormals[b / 3]) >= creaseCos;
        if (!withinCrease)
            continue;
        ++shared;
        const glm::vec3 n = normalOf(cell.finalVertices[finals[0]]);
        for (std::size_t f : finals) {
            // The copies are measured against the first one; a difference above the tolerance
            // means a visible seam.
            split += glm::length(normalOf(cell.finalVertices[f]) - n) > 1e-5f;
            // This counts normals that differ from their own triangle's. It keeps the test from
            // passing on a surface too flat to need any smoothing.
            smoothed += glm::length(glm::normalize(cell.faceNormals[f / 3]) - n) > 1e-3f;
        }
    }
    EXPECT_GT(shared, 500);
    EXPECT_EQ(split, 0) << "a shared vertex drawn with different normals";
    EXPECT_GT(smoothed, 500) << "normals that are not their own triangle's";
}

TEST(Contour, DegenerateTrianglesGetTheFixedNormal) {
    Cell cell;
    // The lists are filled by hand because the test needs exact corner positions, not those a grid
    // would give.
    cell.meshVertices = {
        {glm::vec3(1, 1, 1), 0}, {glm::vec3(2, 1, 1), 0}, {glm::vec3(3, 1, 1), 0}, {glm::vec3(1, 1, 2), 0}};
    // Two equal indices; three collinear corners; one proper triangle.
    cell.indices = {0, 0, 1, 0, 1, 2, 0, 3, 1};
    // The face normals must exist before assembleVertices, which reads them. A triangle without
    // area has a zero cross product, and normalising that would divide by zero, so it gets the
    // marker (-2, 0, 0) instead.
    cell.computeFaceNormals();
    ASSERT_EQ(cell.faceNormals.size(), 3u);
    EXPECT_EQ(cell.faceNormals[0], glm::vec3(-2, 0, 0));
    EXPECT_EQ(cell.faceNormals[1], glm::vec3(-2, 0, 0));
    cell.assembleVertices();
    // The marker itself is not drawn: the six vertices of the two flat triangles get the unit
    // vector (-1, 0, 0).
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(normalOf(cell.finalVertices[i]), glm::vec3(-1, 0, 0)) << i;
    // The proper triangle shares corners 0 and 1 with the degenerate ones, so their marker must
    // not spoil its normals.
    for (int i = 6; i < 9; ++i)
        EXPECT_FALSE(std::isnan(cell.finalVertices[i].normal[0]));
}

TEST(Contour, BodyMatchesTheDrawnTrianglesInWorldSpace) {
    Cell cell;
    // Cells are 32 units wide, so this key puts the cell's origin at (64, 9600, 224).
    cell.setKey(makeCellKey(2, 300, 7));
    flatGround(cell, 3.25);
    cell.contour();
    ASSERT_TRUE(cell.hasBody());
    // Bullet treats a body with inverse mass zero as static.
    EXPECT_EQ(cell.body->getInvMass(), 0.0);
    EXPECT_DOUBLE_EQ(cell.body->getFriction(), 0.25);
    // The value passes through a float, so the expected number is 0.1f widened to double, which
    // differs slightly from 0.1.
    EXPECT_DOUBLE_EQ(cell.body->getRestitution(), double(0.1f));
    EXPECT_DOUBLE_EQ(cell.collisionShape->getMargin(), 0.15);

    // Every drawn triangle, once, at its world position.
    struct Collect : btTriangleCallback {
        // The corners are copied by value, since the array belongs to the caller, and filed under
        // the triangle index for lookup below.
        void processTriangle(btVector3* t, int, int index) override { triangles[index] = {t[0], t[1], t[2]}; }
        std::map<int, std::array<btVector3, 3>> triangles;
    } collect;
    // The query box is far larger than the cell at its world position, so no triangle is culled.
    const btVector3 big(1e9, 1e9, 1e9);
    cell.collisionShape->processAllTriangles(&collect, -big, big);
    ASSERT_EQ(collect.triangles.size() * 3, cell.finalVertices.size());
    for (const auto& [t, corners] : collect.triangles)
        for (int k = 0; k < 3; ++k) {
            const TerrainVertex& v = cell.finalVertices[3 * static_cast<std::size_t>(t) + k];
            // The sums are compared exactly in double. Near 9600 a float moves in steps of about
            // 0.001, so a world position rounded to float would fail on y.
            EXPECT_EQ(corners[k].x(), 64.0 + double(v.position[0]));
            EXPECT_EQ(corners[k].y(), 9600.0 + double(v.position[1]));
            EXPECT_EQ(corners[k].z(), 224.0 + double(v.position[2]));
        }
}

namespace {

// The reference the body must answer like: a tree over the same triangles,
// each in its own collision world.
struct TwoWorlds {
    explicit TwoWorlds(const Cell& cell) {
        // The corners are moved to world space here, as in the cell's own shape. Both collision
        // objects can therefore keep their identity transforms.
        const btScalar ox = 32.0 * cell.cellX, oy = 32.0 * cell.cellY, oz = 32.0 * cell.cellZ;
        for (std::size_t i = 0; i + 2 < cell.finalVertices.size(); i += 3) {
            btVector3 c[3];
            for (int k = 0; k < 3; ++k) {
                const float* p = cell.finalVertices[i + k].position;
                c[k] = btVector3(ox + btScalar(p[0]), oy + btScalar(p[1]), oz + btScalar(p[2]));
            }
            // The last argument turns off the search for duplicate vertices. Triangles are added
            // in drawing order, so Bullet's index for one equals its index in the cell.
            mesh.addTriangle(c[0], c[1], c[2], false);
        }
        // The tree is built in this constructor, so the triangles have to be in the mesh already.
        tree = std::make_unique<btBvhTriangleMeshShape>(&mesh, true, true);
        // The margin must equal the one of the cell's shape, or contact distances would differ for
        // that reason alone.
        tree->setMargin(0.15);
        treeObject.setCollisionShape(tree.get());
        // The shape is borrowed from the cell's body, so the cell must outlive this object and
        // keep its body.
        gridObject.setCollisionShape(cell.body->getCollisionShape());
        treeWorld.addCollisionObject(&treeObject);
        gridWorld.addCollisionObject(&gridObject);
    }
    // Members are built in this order and destroyed in reverse: the dispatcher needs the
    // configuration, and the world needs all three before it.
    struct World {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher{&configuration};
        btDbvtBroadphase broadphase;
        btCollisionWorld world{&dispatcher, &broadphase, &configuration};
        void addCollisionObject(btCollisionObject* o) { world.addCollisionObject(o); }
    };
    // The tree shape refers to this mesh without owning it, so the mesh is declared first and
    // destroyed last.
    btTriangleMesh mesh{true, true};
    std::unique_ptr<btBvhTriangleMeshShape> tree;
    // Declared before the worlds so that the worlds go first: a Bullet world still touches its
    // remaining objects while it is destroyed.
    btCollisionObject treeObject, gridObject;
    World treeWorld, gridWorld;
};

struct RayHit {
    bool hit = false;
    double fraction = 1.0;
    int triangle = -1;
    btVector3 normal{0, 0, 0};
};

RayHit castRay(btCollisionWorld& world, const btVector3& from, const btVector3& to) {
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            // The base class lowers the closest fraction when it takes a hit, so this comparison
            // has to come before the call to it. Afterwards the triangle of a nearer hit would no
            // longer be noticed.
            if (r.m_hitFraction < m_closestHitFraction && r.m_localShapeInfo)
                triangle = r.m_localShapeInfo->m_triangleIndex;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
        }
        int triangle = -1;
    } closest(from, to);
    world.rayTest(from, to, closest);
    return {closest.hasHit(), closest.m_closestHitFraction, closest.triangle, closest.m_hitNormalWorld};
}

// Rolling ground with a pit dug and a block raised, contoured again as an
// edit leaves it.
void editedGround(Cell& cell) {
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y) {
                const int i = Cell::gridIndex(x, y, z);
                const double h = 14.0 + 4.0 * std::sin(x * 0.31) * std::cos(z * 0.23);
                cell.density[i] = static_cast<float>(h - y);
                cell.voxels.edit(i).material = h > y ? 2 : 0;
            }
    cell.placeVertices();
    // Ground heights lie between 10 and 18, so rows 4 to 29 cut right through the surface and
    // leave a floor below row 4. Just the material changes, so the offsets from placeVertices
    // stay.
    for (int z = 6; z < 11; ++z)
        for (int x = 20; x < 26; ++x)
            for (int y = 4; y < 30; ++y)
                cell.editVoxel(x, y, z).material = 0;
    // Starting at row 10 joins the block to the ground at its lowest, and ending at row 25 lifts
    // it above the highest ground. These voxels are written whole, offsets included, so
    // placeVertices must have run before.
    for (int z = 20; z < 24; ++z)
        for (int x = 5; x < 9; ++x)
            for (int y = 10; y < 26; ++y)
                cell.editVoxel(x, y, z) = Voxel{30, 200, 90, 1};
    cell.contour();
}

}  // namespace

TEST(Contour, BodyAnswersRaysLikeATreeOverTheSameTriangles) {
    Cell cell;
    cell.setKey(makeCellKey(2, 300, 7));
    editedGround(cell);
    ASSERT_TRUE(cell.hasBody());
    TwoWorlds worlds(cell);
    const btVector3 origin(64.0, 9600.0, 224.0);
    int hits = 0;
    // Straight down, slanted, sideways through the pit's walls and a ray
    // that starts inside the raised block; offsets keep rays off the edges
    // two triangles share.
    const btVector3 directions[] = {{0, -40, 0}, {13, -30, 7}, {-25, -9, 4}, {0, 0, 40}, {40, 3, 0}};
    // Both coordinates take 48 values, so each direction casts 2304 rays. The range begins and
    // ends outside the 32 units of the cell, which makes misses part of the comparison.
    for (const btVector3& d : directions)
        for (double a = -2.0; a < 34.0; a += 0.75)
            for (double b = -2.0; b < 34.0; b += 0.75) {
                btVector3 from;
                // The start depends on the direction: falling rays begin at local height 36, those
                // along z at -3, and those along x at -3 or 36. A ray of (40, 3, 0) thus runs from
                // x = -3 to 37, across the whole cell.
                if (d.y() < -8.0)
                    from = origin + btVector3(a + 0.137, 36.0, b + 0.291);
                else if (d.z() > 30.0)
                    from = origin + btVector3(a + 0.137, b + 0.291, -3.0);
                else
                    from = origin + btVector3(d.x() > 0 ? -3.0 : 36.0, a + 0.137, b + 0.291);
                const RayHit tree = castRay(worlds.treeWorld.world, from, from + d);
                const RayHit grid = castRay(worlds.gridWorld.world, from, from + d);
                // Misses have to agree as well, and a miss has no triangle or normal to compare
                // further.
                ASSERT_EQ(tree.hit, grid.hit) << from.x() << " " << from.y() << " " << from.z();
                if (!tree.hit)
                    continue;
                ++hits;
                EXPECT_NEAR(tree.fraction, grid.fraction, 1e-9);
                EXPECT_EQ(tree.triangle, grid.triangle);
                EXPECT_NEAR((tree.normal - grid.normal).length(), 0.0, 1e-9);
            }
    // Guards against rays that pass the terrain by, where agreement would mean little.
    EXPECT_GT(hits, 4000);
}

TEST(Contour, ABodyMadeAgainFromTheGridHasTheDrawnTriangles) {
    // As a loaded cell stands: uploaded, its mesh lists gone, no body.
    Cell cell;
    cell.setKey(makeCellKey(2, 300, 7));
    editedGround(cell);
    // The drawn vertices and the mask are saved first, because the next steps drop the cell's
    // lists and the rebuild could change the mask.
    const std::vector<TerrainVertex> drawn = cell.finalVertices;
    std::array<std::uint8_t, 27> mask;
    for (int i = 0; i < 27; ++i)
        mask[i] = cell.neighbourMask[i].load();
    cell.destroyBody();
    cell.releaseMeshLists();

    // The voxel grid is what is left to build from. The triangles must come out in the same order
    // as the drawn ones, since they are compared by index below.
    cell.buildBodyFromGrid();
    ASSERT_TRUE(cell.hasBody());
    EXPECT_EQ(cell.collisionShape->triangleCount() * 3, drawn.size());
    for (std::size_t t = 0; t < cell.collisionShape->triangleCount(); ++t)
        for (int k = 0; k < 3; ++k) {
            const float* p = drawn[3 * t + static_cast<std::size_t>(k)].position;
            EXPECT_EQ(cell.collisionShape->corner(t, k), btVector3(64.0 + p[0], 9600.0 + p[1], 224.0 + p[2]));
        }
    EXPECT_DOUBLE_EQ(cell.body->getFriction(), 0.25);
    EXPECT_DOUBLE_EQ(cell.collisionShape->getMargin(), 0.15);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(cell.neighbourMask[i].load(), mask[i]) << i;
    // A zero capacity shows that the rebuild gave its working memory back; a list that was merely
    // cleared would keep it.
    EXPECT_EQ(cell.meshVertices.capacity(), 0u);
    EXPECT_EQ(cell.indices.capacity(), 0u);
}

TEST(Contour, BodyTouchesShapesLikeATreeOverTheSameTriangles) {
    Cell cell;
    cell.setKey(makeCellKey(2, 300, 7));
    editedGround(cell);
    TwoWorlds worlds(cell);
    struct Contacts : btCollisionWorld::ContactResultCallback {
        btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* a, int, int indexA,
                                 const btCollisionObjectWrapper*, int, int indexB) override {
            // The terrain is either side of the pair.
            const int triangle = a->getCollisionObject() == probe ? indexB : indexA;
            // One triangle can touch in several points, hence a multimap. It sorts by triangle, so
            // the two shapes may report their triangles in different orders.
            found.emplace(triangle, p.getDistance());
            return 0;
        }
        const btCollisionObject* probe = nullptr;
        std::multimap<int, double> found;
    };
    btSphereShape sphere(0.6);
    btBoxShape box(btVector3(0.7, 0.4, 1.1));
    int touching = 0;
    for (btConvexShape* shape : {static_cast<btConvexShape*>(&sphere), static_cast<btConvexShape*>(&box)})
        for (double x = 1.3; x < 32.0; x += 2.9)
            for (double z = 0.7; z < 32.0; z += 3.1)
                for (double y = 4.0; y < 28.0; y += 1.7) {
                    btCollisionObject probe;
                    probe.setCollisionShape(shape);
                    btTransform t = btTransform::getIdentity();
                    t.setOrigin(btVector3(64.0 + x, 9600.0 + y, 224.0 + z));
                    // The angle grows with x, from 0.13 to about 3 radians, so the box meets the
                    // ground with faces, edges and corners.
                    t.setRotation(btQuaternion(btVector3(0.3, 1.0, 0.2).normalized(), x * 0.1));
                    probe.setWorldTransform(t);
                    Contacts tree, grid;
                    tree.probe = grid.probe = &probe;
                    worlds.treeWorld.world.contactTest(&probe, tree);
                    worlds.gridWorld.world.contactTest(&probe, grid);
                    ASSERT_EQ(tree.found.size(), grid.found.size()) << x << " " << y << " " << z;
                    touching += !tree.found.empty();
                    // The sizes were asserted equal above, so both iterators can advance together
                    // with a single end check.
                    for (auto i = tree.found.begin(), j = grid.found.begin(); i != tree.found.end(); ++i, ++j) {
                        EXPECT_EQ(i->first, j->first);
                        EXPECT_NEAR(i->second, j->second, 1e-9);
                    }
                }
    EXPECT_GT(touching, 50);
}

TEST(Contour, ACellThatLosesItsSurfaceLosesMeshAndBody) {
    // The host is declared before the cell and so outlives it, as the cell calls it when its body
    // goes.
    RecordingHost host;
    CountingUploader uploader;
    auto cell = std::make_unique<Cell>();
    flatGround(*cell, 8.5);
    cell->contour();
    // Uploading hands the vertices over and empties the list, while triangleCount keeps 32 * 32 *
    // 2 = 2048 for drawing.
    cell->uploadMesh(uploader);
    EXPECT_EQ(cell->triangleCount, 2048u);
    EXPECT_TRUE(cell->finalVertices.empty());
    // The test puts the body into the host itself; setBodyHost tells the cell whom to ask for its
    // removal.
    host.addRigidBody(cell->body);
    cell->setBodyHost(&host);

    for (int i = 0; i < Cell::kGridPoints; ++i)
        cell->voxels.edit(i).material = 0;
    cell->dirty = true;
    cell->recontour(&uploader);
    EXPECT_FALSE(cell->hasBody());
    EXPECT_TRUE(host.bodies.empty());  // the old body left the world before deletion
    EXPECT_EQ(cell->triangleCount, 0u);
    EXPECT_EQ(cell->vertexBuffer, nullptr);
    EXPECT_FALSE(cell->dirty);
    // The list still has its single entry from the first upload: the empty mesh released the
    // buffer without uploading anything.
    EXPECT_EQ(uploader.uploads, std::vector<std::size_t>{2048u * 3});

    // A cell deleted with its body in the world takes it out.
    flatGround(*cell, 8.5);
    cell->contour();
    host.addRigidBody(cell->body);
    // The host pointer set earlier still holds for the new body, so the destructor can take that
    // one out too.
    cell.reset();
    EXPECT_TRUE(host.bodies.empty());
}
