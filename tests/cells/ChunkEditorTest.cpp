/*
 * Drives VoxelChunkEditor through its cycle: copy a box of voxels out of the loaded cells, change
 * the copy, then apply it to each loaded grid that holds one of its voxels. Neighbouring grids
 * overlap, because points 32 and 33 repeat voxels 0 and 1 of the next cell, so several tests look
 * at both cells. The editor owns the chunks it hands out, and applyFullVoxelChunk frees them.
 * RecordingHooks notes what is sent and reported, which tells local edits from received ones.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CellFixtures.h"
#include "world/terrain/VoxelChunkEditor.h"
#include "world/generation/SharedRandom.h"
#include "network/common/TerrainNetwork.h"
#include "world/terrain/VoxelEditHooks.h"
#include "network/common/VoxelChunkPacket.h"

using namespace cells_test;

namespace {

// The edit hooks and the network's chunk send; the rest of the network is unused.
struct RecordingHooks : VoxelEditHooks, TerrainNetwork {
    void sendVoxelChunk(const Pallidor::Common::VoxelChunkPacket& sparse) override { sent.push_back(sparse); }
    // Keeps just the size of each change list, one entry per call, so an empty vector means the
    // hook was not called.
    void spawnMiningEmitters(const VoxelChangeList& changes) override { mined.push_back(changes.size()); }
    void onVoxelsRemoved(const VoxelChangeList& changes) override { removed.push_back(changes.size()); }
    bool getBlockChanges(std::uint64_t, Pallidor::Common::BlockChangeSet&) const override { return false; }
    bool getAddedGameObjects(std::uint64_t, Pallidor::Common::AddedObjectSet&) const override { return false; }
    void sendCellChangeRequest(const std::vector<std::uint64_t>&) override {}
    bool isCellRequestPending() const override { return false; }
    bool hasChangesReceived() const override { return false; }
    void clearCellRequestFlags() override {}
    void clearCellChanges(std::uint64_t) override {}
    std::int32_t getPortabilityId(const std::wstring&) const override { return -1; }
    std::wstring getPortabilityName(std::int32_t) const override { return {}; }
    void sendAddGameObject(const Pallidor::Common::AddedGameObject&) override {}
    void sendRemoveGameObject(const Pallidor::Common::AddedGameObject&) override {}
    std::vector<Pallidor::Common::VoxelChunkPacket> sent;
    std::vector<std::size_t> mined, removed;
};

// Cells (3..4, 4, 4) whose materials follow the world position, so the copies
// of the next cell's first voxels agree with that cell.
struct EditorFixture : testing::Test {
    // The editor is declared after the map and the hooks it is given, so it is constructed last
    // and destroyed first. It gets no build context here; the foliage test passes a real one.
    EditorFixture() : editor(map, &hooks, &hooks, nullptr) {
        for (int x = 3; x <= 4; ++x) {
            Cell& c = map.add(x, 4, 4);
            // Values run from 1 to 7, so each voxel starts out solid. Point 32 of cell 3 and voxel
            // 0 of cell 4 both have 32 * x + gx = 128 and so get the same material.
            fillGrid(c, [x](int gx, int gy, int gz) { return std::uint8_t((32 * x + gx + gy + gz) % 7 + 1); });
        }
    }
    CellMap map;
    RecordingHooks hooks;
    VoxelChunkEditor editor;
};

}  // namespace

TEST_F(EditorFixture, CopyNormalisesTheOriginAndReadsAcrossCells) {
    // Offset -1 from cell 4 is world x = 4 * 32 - 1 = 127, which is voxel 31 of cell 3, so the
    // base key has to move down by one cell.
    VoxelChunk* c = editor.copyVoxelChunk(3, 3, 3, -1, 5, 5, 4, 4, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->originX, 31);
    EXPECT_EQ(c->baseKey, makeCellKey(3, 4, 4));
    EXPECT_TRUE(editor.ownsChunk(c));
    // dx = 0 is voxel 31 of cell 3; dx = 1, 2 are voxels 0, 1 of cell 4.
    EXPECT_EQ(c->getVoxel(0, 0, 0).voxel, map.findCell(makeCellKey(3, 4, 4))->voxelAt(31, 5, 5));
    EXPECT_EQ(c->getVoxel(2, 1, 2).voxel, map.findCell(makeCellKey(4, 4, 4))->voxelAt(1, 6, 7));
    for (const VoxelWrapper& w : c->voxels)
        EXPECT_TRUE(w.isModified());
}

TEST_F(EditorFixture, VoxelsOfUnloadedCellsStayEmptyAndUntouched) {
    // Cell 5 is not loaded: x = 30..33 of base 4 reaches into it.
    VoxelChunk* c = editor.copyVoxelChunk(4, 1, 1, 30, 3, 3, 4, 4, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->getVoxel(1, 0, 0).isModified());
    EXPECT_FALSE(c->getVoxel(2, 0, 0).isModified());
    EXPECT_EQ(c->getVoxel(3, 0, 0).getMaterial(), 0);
    // setMaterial leaves the flag alone, so the two voxels of the missing cell now carry a
    // material and are still not applied. This is why point 32 of cell 4, the copy of cell 5's
    // voxel 0, keeps its value.
    for (int x = 0; x < 4; ++x)
        c->getVoxel(x, 0, 0).setMaterial(2);
    Cell* four = map.findCell(makeCellKey(4, 4, 4));
    const Voxel before32 = four->voxelAt(32, 3, 3);
    EXPECT_TRUE(editor.applyFullVoxelChunk(c));
    EXPECT_EQ(four->voxelAt(30, 3, 3).material, 2);
    EXPECT_EQ(four->voxelAt(31, 3, 3).material, 2);
    EXPECT_EQ(four->voxelAt(32, 3, 3), before32);  // its flag was 0
}

TEST_F(EditorFixture, ApplyWritesEveryGridThatHoldsTheVoxelAndReportsEachCopy) {
    Cell* three = map.findCell(makeCellKey(3, 4, 4));
    Cell* four = map.findCell(makeCellKey(4, 4, 4));
    // The cell takes ownership. The raw pointer is for reading the record and is valid only while
    // the cell keeps this package.
    auto* foliage = new RecordingFoliage;
    four->foliage.reset(foliage);
    VoxelChunk* c = editor.copyVoxelChunk(3, 3, 3, 0, 10, 10, 4, 4, 4);
    ASSERT_NE(c, nullptr);
    c->getVoxel(0, 1, 1).setMaterial(0);      // voxel 0 of cell 4, also point 32 of cell 3
    c->getVoxel(2, 1, 1).setMaterial(0);      // voxel 2 of cell 4 only
    c->getVoxel(1, 2, 2).setDeltas(1, 2, 3);  // same material, new deltas
    VoxelChangeList changes;
    ASSERT_TRUE(editor.applyVoxelChunk(c, changes, false, true));
    // Voxel 0 is reported for cell 4 and again for its copy in cell 3. Voxel 2 is reported once,
    // as it would be point 34 of cell 3, outside that grid: 2 + 1 = 3. The change of deltas alone
    // is written but not reported.
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(four->voxelAt(0, 11, 11).material, 0);
    EXPECT_EQ(three->voxelAt(32, 11, 11).material, 0);
    EXPECT_EQ(four->voxelAt(1, 12, 12), (Voxel{1, 2, 3, four->voxelAt(1, 12, 12).material}));
    EXPECT_EQ(three->voxelAt(33, 12, 12).deltaX, 1);
    EXPECT_TRUE(three->dirty && four->dirty);
    for (const VoxelChange& ch : changes) {
        EXPECT_EQ(ch.after, 0);
        EXPECT_EQ(ch.y, 32.0 * 4 + 11);
    }
    EXPECT_EQ(changes[0].x, 32.0 * 4);  // the base cell's grid is written first
    // Foliage of the box's inner region goes, then the package is rebuilt.
    ASSERT_EQ(foliage->boxes.size(), 1u);
    // The copied box spans 0 to 2 in x and 10 to 12 in y and z. The cleared region leaves out the
    // first layer in x and z, but not in y.
    EXPECT_EQ(foliage->boxes[0], (std::array<int, 6>{1, 10, 11, 2, 12, 12}));
    // Sent once, sparse, with every flagged voxel; handlers see the changes.
    ASSERT_EQ(hooks.sent.size(), 1u);
    // 3 * 3 * 3 = 27: voxels that were copied and never changed are sent too, because the copy
    // flagged them.
    EXPECT_EQ(hooks.sent[0].voxels.size(), 27u);
    EXPECT_EQ(hooks.mined, std::vector<std::size_t>{3});
    EXPECT_EQ(hooks.removed, std::vector<std::size_t>{3});
    EXPECT_TRUE(editor.ownsChunk(c));
}

// The block edit from a world position: the box crosses into the next cell,
// each vertex at its voxel's centre, sent once and freed.
TEST_F(EditorFixture, FillBoxWritesTheBlockFromAWorldPosition) {
    // x is 127.5, inside voxel 127, so the two voxels along x are 127 and 128: voxel 31 of cell 3
    // and voxel 0 of cell 4.
    const double at[3] = {3 * 32 + 31.5, 4 * 32 + 5.0, 4 * 32 + 5.0}, size[3] = {2, 1, 1};
    ASSERT_TRUE(editor.fillBox(at, size, 6));
    const Cell* three = map.findCell(makeCellKey(3, 4, 4));
    const Cell* four = map.findCell(makeCellKey(4, 4, 4));
    EXPECT_EQ(three->voxelAt(31, 5, 5).material, 6);
    EXPECT_EQ(three->voxelAt(32, 5, 5).material, 6) << "the copy of the next cell's voxel";
    EXPECT_EQ(four->voxelAt(0, 5, 5).material, 6);
    EXPECT_EQ(four->voxelAt(0, 5, 5).deltaX, 127);
    // The fixture put (128 + 1 + 5 + 5) % 7 + 1 = 7 here, so a 6 could only come from the fill.
    EXPECT_NE(four->voxelAt(1, 5, 5).material, 6) << "outside the box";
    EXPECT_EQ(editor.chunkCount(), 0u);
    ASSERT_EQ(hooks.sent.size(), 1u);

    const double nowhere = std::numeric_limits<double>::quiet_NaN();
    // NaN needs a case of its own: each ordered comparison with it is false, so a plain test for
    // negative values would let it through.
    const double refused[][3] = {{-0.5, 130.0, 130.0}, {nowhere, 130.0, 130.0}};
    for (const auto& bad : refused)
        EXPECT_FALSE(editor.fillBox(bad, size, 6)) << bad[0];
    const double empty[3] = {0.0, 1.0, 1.0};
    EXPECT_FALSE(editor.fillBox(at, empty, 6)) << "a box of no voxels";
    EXPECT_EQ(hooks.sent.size(), 1u) << "refused edits are never sent";
}

TEST_F(EditorFixture, AChunkIsFreedOnceAndRefusedAfterwards) {
    VoxelChunk* c = editor.copyVoxelChunk(2, 2, 2, 5, 5, 5, 3, 4, 4);
    // Made before c is freed, so it cannot be given c's address. The second apply relies on this:
    // a freed chunk can be told only by its pointer value, and a new chunk at the same address
    // would pass for it.
    VoxelChunk* other = editor.copyVoxelChunk(2, 2, 2, 5, 5, 5, 3, 4, 4);
    ASSERT_EQ(editor.chunkCount(), 2u);
    EXPECT_TRUE(editor.applyFullVoxelChunk(c));
    EXPECT_EQ(editor.chunkCount(), 1u);
    // The same pointer again (a script applying twice): refused without touching it.
    EXPECT_FALSE(editor.applyFullVoxelChunk(c));
    EXPECT_EQ(editor.chunkCount(), 1u);
    EXPECT_EQ(hooks.sent.size(), 1u);
    // Lives on the stack and was not handed out by the editor, so it has to be refused before
    // being applied or freed.
    VoxelChunk foreign;
    VoxelChangeList changes;
    EXPECT_FALSE(editor.applyVoxelChunk(&foreign, changes, true, false));
    EXPECT_TRUE(editor.ownsChunk(other));
}

TEST_F(EditorFixture, ReceivedChunksApplyWithoutBeingSentAgain) {
    VoxelChunk sparse;
    sparse.sizeX = sparse.sizeY = sparse.sizeZ = 2;
    sparse.originX = sparse.originY = sparse.originZ = 8;
    sparse.baseKey = makeCellKey(4, 4, 4);
    // The number after each voxel is its index in the 2 x 2 x 2 box. Valid indices are 0 to 7, so
    // the entry with 8 is dropped and two changes remain.
    sparse.voxels = {VoxelWrapper{Voxel{9, 9, 9, 0}, 0}, VoxelWrapper{Voxel{1, 1, 1, 77}, 7},
                     VoxelWrapper{Voxel{1, 1, 1, 66}, 8}};
    EXPECT_TRUE(editor.applyReceivedVoxelChunk(sparse));
    Cell* four = map.findCell(makeCellKey(4, 4, 4));
    EXPECT_EQ(four->voxelAt(8, 8, 8).material, 0);
    EXPECT_EQ(four->voxelAt(9, 9, 9).material, 77);  // index 7 = (1, 1, 1)
    EXPECT_TRUE(hooks.sent.empty());
    // The removal at (8, 8, 8) is counted in mined, but a received chunk does not reach
    // onVoxelsRemoved.
    EXPECT_TRUE(hooks.removed.empty());
    EXPECT_EQ(hooks.mined, std::vector<std::size_t>{2});
    sparse.sizeX = 0;
    EXPECT_FALSE(editor.applyReceivedVoxelChunk(sparse));
}

TEST_F(EditorFixture, ScriptSizesAreBounded) {
    const double tooBig[3] = {100, 100, 100}, origin[3] = {0, 0, 0}, base[3] = {4, 4, 4};
    EXPECT_EQ(editor.getVoxelChunk(tooBig, origin, base), nullptr);
    const double empty[3] = {0, 3, 3};
    EXPECT_EQ(editor.getVoxelChunk(empty, origin, base), nullptr);
    // Sizes, origins and bases arrive as doubles. NaN, 1e300 and 3e9 have no int value, and
    // converting them would be undefined behaviour, so the range has to be checked first.
    const double nan[3] = {std::nan(""), 1e300, 3};
    EXPECT_EQ(editor.getVoxelChunk(nan, origin, base), nullptr);
    // Fractions are cut off, so this size means 1 x 1 x 5 = 5 voxels. Rounding would give 2 x 1 x
    // 6 = 12.
    const double size[3] = {1.9, 1.2, 5.99}, farOrigin[3] = {3e9, 0, 0};
    EXPECT_EQ(editor.getVoxelChunk(size, farOrigin, base), nullptr);
    const double negative[3] = {-1, -1, -1}, farBase[3] = {-1e300, 0, 0};
    EXPECT_EQ(editor.getVoxelChunk(size, negative, farBase), nullptr);
    VoxelChunk* c = editor.getVoxelChunk(size, origin, base);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->voxels.size(), 5u);
    // The refused requests above left no chunk behind; only the last call added one.
    EXPECT_EQ(editor.chunkCount(), 1u);
}

TEST(ChunkEditorFoliage, PlacedVoxelsUnderOpenAirGrowTheirBillboards) {
    World world;
    std::mt19937 engine(11);
    SharedRandom shared(&engine);
    world.context.sharedRandom = &shared;
    CellMap map;
    Cell& cell = map.add(2, 312, 2);
    // Ground ends at layer 10, which makes layer 11 the lowest air and the place where grass can
    // stand in the open.
    fillGrid(cell, [](int, int y, int) { return std::uint8_t(y <= 10 ? 1 : 0); });
    auto* foliage = new RecordingFoliage;
    // The corner of cell (2, 312, 2), 32 times its coordinates. With the origin already there, a
    // rebuild for this cell shifts nothing and the positions checked below stay relative to the
    // cell.
    foliage->origin[0] = 64.0;
    foliage->origin[1] = 9984.0;
    foliage->origin[2] = 64.0;
    cell.foliage.reset(foliage);
    RecordingHooks hooks;
    VoxelChunkEditor editor(map, &hooks, &hooks, &world.context);
    const int grass = world.materials.findMaterial(L"Grass")->index;

    VoxelChunk* c = editor.copyVoxelChunk(1, 2, 1, 5, 11, 5, 2, 312, 2);
    ASSERT_NE(c, nullptr);
    c->getVoxel(0, 0, 0).setMaterial(grass);  // (5, 11, 5): open air above
    // Takes the air voxel at layer 12 out of the edit, so the grass is the only voxel written.
    c->getVoxel(0, 1, 0).setIsModified(false);
    ASSERT_TRUE(editor.applyFullVoxelChunk(c));
    // Density 1.5: two billboards, offset by less than 0.35 around the voxel.
    ASSERT_EQ(foliage->added.size(), 2u);
    for (const auto& a : foliage->added) {
        EXPECT_EQ(a.name, L"Tuft");
        EXPECT_EQ(a.vy, 11);
        EXPECT_LT(std::abs(a.x - 5.0), 0.35);
        EXPECT_LT(std::abs(a.z - 5.0), 0.35);
        EXPECT_NEAR(a.y, 11.0 - 0.1 + 0.35, 1e-5);
    }
    EXPECT_FALSE(cell.foliageChanged);

    // Covered by a solid voxel above, a placed voxel grows nothing.
    foliage->added.clear();
    VoxelChunk* under = editor.copyVoxelChunk(1, 1, 1, 7, 9, 7, 2, 312, 2);
    under->getVoxel(0, 0, 0).setMaterial(grass);
    ASSERT_TRUE(editor.applyFullVoxelChunk(under));
    EXPECT_TRUE(foliage->added.empty());
}
