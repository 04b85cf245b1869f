/*
 * Checks how a voxel box finds its cells, stores its voxels and travels in packed form. Boxes
 * built in cell (10, 10, 10) go through the chunk's own queries first, then through the editor,
 * which turns a dense box with one slot per voxel into a sparse list of modified voxels and back.
 * The second member of VoxelWrapper links both forms: in a dense box it marks a voxel as modified,
 * in a sparse one it holds the voxel's index. Expected orders and indices are literals because
 * other code depends on them.
 */
#include <gtest/gtest.h>

#include "world/terrain/VoxelChunk.h"
#include "world/terrain/VoxelChunkEditor.h"

namespace {

VoxelChunk boxAt(int ox, int oy, int oz, int sx, int sy, int sz) {
    VoxelChunk c;
    c.originX = ox;
    c.originY = oy;
    c.originZ = oz;
    c.sizeX = sx;
    c.sizeY = sy;
    c.sizeZ = sz;
    c.baseKey = makeCellKey(10, 10, 10);
    c.voxels.resize(static_cast<std::size_t>(sx * sy * sz));
    return c;
}

std::vector<CellCoord> touched(const VoxelChunk& c) {
    VoxelChunk::TouchedCells list;
    // The call returns how many entries of the list count, so the first n are copied and the rest
    // is ignored.
    const int n = c.getTouchedCells(list);
    return std::vector<CellCoord>(list.begin(), list.begin() + n);
}

}  // namespace

TEST(VoxelChunk, TouchedCellsComeInTheirFixedOrder) {
    struct Case {
        int ox, oy, oz, sx, sy, sz;
        std::vector<CellCoord> expected;
    };
    // Origin 0 or 1 still reaches the lower neighbour (9), and a box whose last voxel is 31, such
    // as 30 + 2 - 1, reaches the upper one (11). A box from 10 to 12 touches its own cell alone.
    // The 15 expected for a full box is the own cell plus 7 low and 7 high neighbours.
    const Case cases[] = {
        {10, 10, 10, 3, 3, 3, {{10, 10, 10}}},
        {0, 10, 10, 3, 3, 3, {{10, 10, 10}, {9, 10, 10}}},
        {1,
         1,
         1,
         2,
         2,
         2,
         {{10, 10, 10}, {9, 10, 10}, {9, 9, 10}, {9, 10, 9}, {9, 9, 9}, {10, 9, 10}, {10, 10, 9}, {10, 9, 9}}},
        {30,
         31,
         29,
         2,
         1,
         3,
         {{10, 10, 10},
          {11, 10, 10},
          {11, 11, 10},
          {11, 10, 11},
          {11, 11, 11},
          {10, 11, 10},
          {10, 10, 11},
          {10, 11, 11}}},
        // Low on one axis and high on another: the diagonal is never listed.
        {0, 31, 10, 1, 1, 1, {{10, 10, 10}, {9, 10, 10}, {10, 11, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ox << "," << c.oy << "," << c.oz);
        EXPECT_EQ(touched(boxAt(c.ox, c.oy, c.oz, c.sx, c.sy, c.sz)), c.expected);
    }
    // A box covering whole cells on every axis lists every allowed neighbour.
    EXPECT_EQ(touched(boxAt(0, 0, 0, 32, 32, 32)).size(), 15u);
}

TEST(VoxelChunk, IndexingStaysInsideTheList) {
    VoxelChunk c = boxAt(0, 0, 0, 1, 1, 5);
    for (int z = 0; z < 5; ++z)
        c.getVoxel(0, 0, z).setMaterial(z + 1);
    // With x and y one voxel wide the list index equals z, so both accessors must name the same
    // slots.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.getVoxelAt(i).getMaterial(), i + 1);
    // Script arguments outside the box reach a detached wrapper.
    const std::pair<int, int> outside[] = {{0, 5}, {1, 0}, {-1, 0}};
    // (1, 0, 0) would work out to list index 1, a real voxel, so each axis needs its own check.
    // The 99 written in one pass must be gone in the next, which reads 0 again.
    for (auto [x, z] : outside) {
        VoxelWrapper& w = c.getVoxel(x, 0, z);
        EXPECT_EQ(w.getMaterial(), 0);
        w.setMaterial(99);
    }
    EXPECT_EQ(c.getVoxelAt(-1).getMaterial(), 0);
    EXPECT_EQ(c.getVoxelAt(5).getMaterial(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.getVoxelAt(i).getMaterial(), i + 1);
}

TEST(VoxelChunk, BoxLimits) {
    struct Case {
        std::int64_t x, y, z;
        bool valid;
    };
    // 64 * 32 * 32 is 65536, as many voxels as a 16-bit index can name; 65 * 32 * 32 is 66560. The
    // last two products would wrap to 0 and 1 in 32 bits, so the limit has to be tested in 64.
    const Case cases[] = {{1, 1, 1, true},
                          {64, 32, 32, true},
                          {0, 5, 5, false},
                          {-1, 5, 5, false},
                          {65, 32, 32, false},
                          {65536, 1, 1, true},
                          {65537, 1, 1, false},
                          {1 << 16, 1 << 16, 1 << 16, false},
                          {2147483647, 2147483647, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(VoxelChunk::isValidBox(c.x, c.y, c.z), c.valid) << c.x << "," << c.y << "," << c.z;
}

TEST(VoxelChunk, PackingKeepsModifiedVoxelsInWalkOrder) {
    VoxelChunk dense = boxAt(3, 4, 5, 2, 3, 2);
    dense.getVoxel(1, 2, 0) = VoxelWrapper{Voxel{1, 2, 3, 7}, 1};
    dense.getVoxel(0, 0, 1) = VoxelWrapper{Voxel{4, 5, 6, 8}, 1};
    // Material 0 is still packed, since the flag decides and not the material.
    dense.getVoxel(0, 1, 0) = VoxelWrapper{Voxel{9, 9, 9, 0}, 1};  // a removal
    dense.getVoxel(1, 1, 1).setMaterial(5);                        // not flagged
    VoxelChunk sparse;
    ASSERT_TRUE(VoxelChunkEditor::packVoxelChunk(dense, sparse));
    EXPECT_EQ(sparse.sizeY, 3);
    EXPECT_EQ(sparse.originZ, 5);
    EXPECT_EQ(sparse.baseKey, dense.baseKey);
    ASSERT_EQ(sparse.voxels.size(), 3u);
    // x outermost, then y, then z: (0,0,1), (0,1,0), (1,2,0). Their wire
    // index, (z * 2 + x) * 3 + y in this 2 by 3 by 2 box, is written out: the
    // server reads it with its own formula, so the layout is fixed.
    EXPECT_EQ(sparse.voxels[0].field, 6);
    // Traced: (0,0,1) gives (1 * 2 + 0) * 3 + 0 = 6, (0,1,0) gives 1 and (1,2,0) gives (0 * 2 + 1)
    // * 3 + 2 = 5. The indices do not ascend along the list.
    EXPECT_EQ(sparse.voxels[1].field, 1);
    EXPECT_EQ(sparse.voxels[2].field, 5);
    EXPECT_EQ(sparse.voxels[2].voxel, (Voxel{1, 2, 3, 7}));

    VoxelChunk back;
    ASSERT_TRUE(VoxelChunkEditor::unpackVoxelChunk(sparse, back));
    ASSERT_EQ(back.voxels.size(), dense.voxels.size());
    for (std::size_t i = 0; i < back.voxels.size(); ++i) {
        const bool flagged = dense.voxels[i].isModified();
        EXPECT_EQ(back.voxels[i].isModified(), flagged) << i;
        // The material 5 set without a flag at (1,1,1) was never packed, so unflagged slots cannot
        // be compared by value.
        if (flagged) {
            EXPECT_EQ(back.voxels[i].voxel, dense.voxels[i].voxel) << i;
        }
    }
}

TEST(VoxelChunk, ReceivedChunksAreCheckedBeforeTheyAllocate) {
    VoxelChunk sparse = boxAt(0, 0, 0, 2, 2, 2);
    // This box has indices 0 to 7. Entries 8 and 65535 are skipped, yet the unpacking still
    // succeeds.
    sparse.voxels = {VoxelWrapper{Voxel{0, 0, 0, 3}, 7}, VoxelWrapper{Voxel{0, 0, 0, 4}, 8},
                     VoxelWrapper{Voxel{0, 0, 0, 5}, 65535}};
    VoxelChunk dense;
    ASSERT_TRUE(VoxelChunkEditor::unpackVoxelChunk(sparse, dense));
    EXPECT_EQ(dense.voxels.size(), 8u);
    EXPECT_EQ(dense.voxels[7].getMaterial(), 3);
    EXPECT_EQ(std::count_if(dense.voxels.begin(), dense.voxels.end(), [](auto& w) { return w.isModified(); }), 1);

    // 4096 cubed is 2^36, which wraps to 0 in 32 bits. The last two boxes have a valid size but an
    // origin far outside the cell.
    const int bad[][6] = {{0, 4, 4, 0, 0, 0},          {-3, 4, 4, 0, 0, 0},         {70000, 1, 1, 0, 0, 0},
                          {4096, 4096, 4096, 0, 0, 0}, {2, 2, 2, 2147483000, 0, 0}, {2, 2, 2, 0, -2147483000, 0}};
    for (const auto& b : bad) {
        VoxelChunk received;
        received.sizeX = b[0];
        received.sizeY = b[1];
        received.sizeZ = b[2];
        received.originX = b[3];
        received.originY = b[4];
        EXPECT_FALSE(VoxelChunkEditor::unpackVoxelChunk(received, dense)) << b[0] << "," << b[3];
    }
    // A dense box too big for the 16-bit index is not packed.
    VoxelChunk huge;
    // 41 * 41 * 40 is 67240 voxels, above 65536. The list has the matching length, so the size
    // alone causes the refusal.
    huge.sizeX = huge.sizeY = 41;
    huge.sizeZ = 40;
    huge.voxels.resize(41 * 41 * 40);
    VoxelChunk out;
    EXPECT_FALSE(VoxelChunkEditor::packVoxelChunk(huge, out));
    EXPECT_TRUE(out.voxels.empty());
}
