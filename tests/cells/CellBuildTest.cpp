/*
 * Builds cells from a small generated world and checks their finished voxels, vertices, body and
 * foliage. Each test makes its own World, passes its context to Cell::build with a key and a seed,
 * and then reads the cell's public grids. The context also carries the variations: survival mode,
 * recorded block changes and a foliage factory are set on it before the build that should see
 * them. Cells in row 312 hold the surface, while those five rows away are uniform air or rock.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CellFixtures.h"
#include "network/common/CellRecordSource.h"
#include "world/generation/SharedRandom.h"

using namespace cells_test;

namespace {

constexpr int kSurfaceRow = 312;  // world 9984..10016 holds the fixture's surface

// Gives the same changes to whichever cell asks, since the key is ignored. An empty list returns
// false, which lets one object serve both the unedited and the edited build.
struct Records : CellRecordSource {
    bool getBlockChanges(cellKey, Pallidor::Common::BlockChangeSet& out) const override {
        out = changes;
        return !changes.empty();
    }
    bool getAddedGameObjects(cellKey, Pallidor::Common::AddedObjectSet&) const override { return false; }
    Pallidor::Common::BlockChangeSet changes;
};

int countSolid(const Cell& cell) {
    int n = 0;
    for (const Voxel& v : cell.voxels)
        n += v.material != 0;
    return n;
}

// Scans from the top layer down, so the roof of a hollow counts as the top. An all-air column
// gives -1, which a caller must rule out before using the result as an index.
int topSolid(const Cell& cell, int x, int z) {
    for (int y = Cell::kGrid - 1; y >= 0; --y)
        if (cell.isSolid(x, y, z))
            return y;
    return -1;
}

}  // namespace

TEST(CellBuild, SameKeyAndSeedGiveTheSameFinishedCell) {
    World world;
    Cell a, b;
    a.build(makeCellKey(3, kSurfaceRow, 4), 77, world.context);
    b.build(makeCellKey(3, kSurfaceRow, 4), 77, world.context);
    EXPECT_EQ(a.voxels, b.voxels);
    EXPECT_EQ(a.density, b.density);
    EXPECT_EQ(a.cellY, kSurfaceRow);
    EXPECT_GT(countSolid(a), 0);
    EXPECT_LT(countSolid(a), Cell::kGridPoints);
    EXPECT_FALSE(a.finalVertices.empty());
    EXPECT_TRUE(a.hasBody());
    // Values from kFirstBuildCode up are not materials, so none may be left in a finished grid.
    for (const Voxel& v : a.voxels)
        ASSERT_LT(v.material, kFirstBuildCode);
}

TEST(CellBuild, MaterialsComeFromTheSurfaceAndTheLayers) {
    World world;
    Cell cell;
    cell.build(makeCellKey(3, kSurfaceRow, 4), 77, world.context);
    const std::uint8_t grass = world.materials.findMaterial(L"Grass")->index;
    const std::uint8_t dirt = world.materials.findMaterial(L"Dirt")->index;
    const std::uint8_t rock = world.materials.findMaterial(L"Rock")->index;
    for (int x = 1; x <= 32; x += 7)
        for (int z = 1; z <= 32; z += 5) {
            const int top = topSolid(cell, x, z);
            // The rock check reads top - 8, so with top at 9 or more it stays at layer 1 or
            // higher. This also skips the -1 of an empty column.
            if (top < 9)
                continue;
            EXPECT_EQ(cell.voxelAt(x, top, z).material, grass);
            // Below the 3-deep dirt layer (and its jitter of up to 3) lies rock.
            EXPECT_EQ(cell.voxelAt(x, top - 8, z).material, rock);
        }
    EXPECT_TRUE(
        std::any_of(cell.voxels.begin(), cell.voxels.end(), [&](const Voxel& v) { return v.material == dirt; }));
}

TEST(CellBuild, CellsAboveAndBelowTheSurfaceHaveNoMesh) {
    World world;
    Cell above, below;
    above.build(makeCellKey(3, kSurfaceRow + 5, 4), 77, world.context);
    below.build(makeCellKey(3, kSurfaceRow - 5, 4), 77, world.context);
    EXPECT_EQ(countSolid(above), 0);
    EXPECT_EQ(countSolid(below), Cell::kGridPoints);
    for (const Cell* c : {&above, &below}) {
        EXPECT_TRUE(c->finalVertices.empty());
        EXPECT_FALSE(c->hasBody());
        for (const auto& m : c->neighbourMask)
            EXPECT_EQ(m.load(), 0);
    }
    // Row 307 covers world y 9824 to 9857, at least 127 below a surface in 9984 to 10016, while
    // the biome's layers end at 3 + 100 = 103. Rock therefore has to carry on past the end of the
    // layer list.
    for (const Voxel& v : below.voxels)
        ASSERT_EQ(v.material, world.materials.findMaterial(L"Rock")->index);
    // Both keep their grid as two words; the surface cell keeps all of it.
    EXPECT_TRUE(above.voxels.isCompact());
    EXPECT_TRUE(below.voxels.isCompact());
    EXPECT_EQ(above.voxels.heapBytes() + below.voxels.heapBytes(), 0u);
    Cell surface;
    surface.build(makeCellKey(3, kSurfaceRow, 4), 77, world.context);
    EXPECT_FALSE(surface.voxels.isCompact());
}

TEST(VoxelGrid, TheCompactFormReadsAsTheDenseOneAndAnEditExpandsIt) {
    World world;
    Cell cell;
    cell.build(makeCellKey(3, kSurfaceRow + 5, 4), 77, world.context);
    ASSERT_TRUE(cell.voxels.isCompact());
    VoxelGrid dense = cell.voxels;
    // Expanding the copy sets one storage form against the other in the comparison below. The copy
    // also serves later as the record of the unedited grid, so it must not follow edits made to
    // the cell.
    dense.writable();
    ASSERT_FALSE(dense.isCompact());
    EXPECT_EQ(dense, cell.voxels);
    // The vertex pass leaves the far layers as they were.
    EXPECT_EQ(cell.voxelAt(5, 6, 7), (Voxel{127, 127, 127, 0}));
    EXPECT_EQ(cell.voxelAt(5, 33, 7), Voxel{});
    EXPECT_EQ(cell.voxelAt(33, 0, 0), Voxel{});

    cell.editVoxel(5, 6, 7).material = 2;
    EXPECT_FALSE(cell.voxels.isCompact());
    for (int i = 0; i < Cell::kGridPoints; ++i)
        if (i != Cell::gridIndex(5, 6, 7))
            ASSERT_EQ(cell.voxels[i], dense[i]) << i;
    EXPECT_EQ(cell.voxelAt(5, 6, 7).material, 2);
    // Only a grid of one material compacts.
    EXPECT_FALSE(cell.voxels.compact());
    // The edit touched only the material, so setting it back to 0 restores the whole voxel, deltas
    // included, and the grid can shrink again.
    cell.editVoxel(5, 6, 7).material = 0;
    EXPECT_TRUE(cell.voxels.compact());
    EXPECT_EQ(cell.voxels, dense);
}

TEST(CellBuild, SurvivalWorldsSinkAndEndAtTheirEdge) {
    World world;
    // A copy, so world.context stays creative and the two cells differ in mode and radius only,
    // not in key or seed.
    CellBuildContext survival = world.context;
    survival.gameMode = 1;
    survival.worldRadius = 5;  // edge m = 174 around the centre of cell (0, 0)
    Cell creative, edged;
    const cellKey key = makeCellKey(5, kSurfaceRow, 0);
    creative.build(key, 5, world.context);
    edged.build(key, 5, survival);
    // Along z = 16 the distance is 144 + x.
    const auto column = [](int x) { return Cell::columnIndex(x, 16); };
    EXPECT_EQ(edged.columnHeight[column(10)], creative.columnHeight[column(10)]);
    // The expected drop is 8 * t^5 with t = (distance - 164) / 10. Column 21 lies at 165, so t =
    // 0.1; column 26 lies at 170, so t = 0.6 and the drop is about 0.62. Column 10, at 154, is too
    // far in to sink.
    EXPECT_NEAR(creative.columnHeight[column(21)] - edged.columnHeight[column(21)], 8.0 * std::pow(0.1, 5), 1e-9);
    EXPECT_NEAR(creative.columnHeight[column(26)] - edged.columnHeight[column(26)], 8.0 * std::pow(0.6, 5), 1e-9);
    // Columns 31 and 33 are 175 and 177 from the centre, past the edge at 174, so they are empty
    // at every height. Column 29, at 173, still has ground.
    for (int y = 0; y < Cell::kGrid; ++y) {
        EXPECT_FALSE(edged.isSolid(31, y, 16)) << y;
        EXPECT_FALSE(edged.isSolid(33, y, 16)) << y;
    }
    EXPECT_TRUE(edged.isSolid(29, 0, 16));
}

TEST(CellBuild, RecordedChangesAreBoundedAndClearTheirFoliage) {
    World world;
    Records records;
    std::mt19937 engine(3);
    SharedRandom shared(&engine);
    world.context.records = &records;
    world.context.sharedRandom = &shared;
    // Points to the package made last, because each call of the factory overwrites it. The
    // unique_ptr's receiver owns the package, so this may be read only while that owner keeps it.
    RecordingFoliage* foliage = nullptr;
    world.context.makeFoliage = [&foliage]() {
        auto f = std::make_unique<RecordingFoliage>();
        foliage = f.get();
        return f;
    };
    const std::uint8_t grass = world.materials.findMaterial(L"Grass")->index;

    Cell plain;
    plain.build(makeCellKey(3, kSurfaceRow, 4), 77, world.context);
    ASSERT_NE(foliage, nullptr);
    ASSERT_FALSE(foliage->added.empty());
    // Copied, not referenced: the next build points foliage at another package, and the checks
    // after it still need this position.
    const RecordingFoliage::Added tuft = foliage->added.front();
    EXPECT_EQ(tuft.name, L"Tuft");
    EXPECT_GE(tuft.y, 0.0);  // origin-relative once rebuilt
    EXPECT_LE(tuft.y, 34.0);
    EXPECT_FALSE(plain.objectsOnServer);

    // Remove the voxel under that tuft; write coordinates past the grid; place
    // grass at the top layer (its upper neighbour lies outside the grid); and
    // try to write a build code.
    const auto vx = static_cast<std::uint8_t>(tuft.vx), vy = static_cast<std::uint8_t>(tuft.vy),
               vz = static_cast<std::uint8_t>(tuft.vz);
    // Each entry is x, y, z, three deltas and a material. Grid indices run from 0 to 33, so 34 is
    // the first one outside. The 255 in the last entry must end up as material 1 with its deltas
    // kept.
    records.changes = {{vx, vy, vz, 0, 0, 0, 0},        {34, 2, 2, 1, 1, 1, grass},       {2, 200, 2, 1, 1, 1, grass},
                       {255, 255, 255, 1, 1, 1, grass}, {6, 33, 6, 127, 127, 127, grass}, {7, 7, 7, 1, 2, 3, 255}};
    Cell edited;
    edited.build(makeCellKey(3, kSurfaceRow, 4), 77, world.context);
    EXPECT_TRUE(edited.objectsOnServer);
    EXPECT_EQ(edited.voxelAt(vx, vy, vz).material, 0);
    EXPECT_EQ(edited.voxelAt(6, 33, 6).material, grass);
    EXPECT_EQ(edited.voxelAt(7, 7, 7), (Voxel{1, 2, 3, 1}));
    EXPECT_GT(foliage->removals, 0);
    // Billboard positions are relative to the cell here, so they compare directly with voxel
    // indices. None may remain nearer than 2 (squared, 4.0) to the removed voxel; one at exactly 2
    // may stay, as removeNear compares strictly. Those of the grass at (6, 33, 6) belong to
    // another change and are exempt.
    for (const auto& a : foliage->added) {
        if (a.vx == 6 && a.vy == 33 && a.vz == 6)
            continue;
        const double dx = a.x - vx, dy = a.y - vy, dz = a.z - vz;
        EXPECT_GE(dx * dx + dy * dy + dz * dz, 4.0);
    }
    // Grass placed under open air grows its billboards at that voxel.
    EXPECT_TRUE(std::any_of(foliage->added.begin(), foliage->added.end(),
                            [](const auto& a) { return a.vx == 6 && a.vy == 33 && a.vz == 6; }));
    for (const Voxel& v : edited.voxels)
        ASSERT_LT(v.material, kFirstBuildCode);
}
