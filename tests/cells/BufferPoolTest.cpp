/*
 * Checks that BufferPool hands given storage back with fresh contents and keeps none past its cap,
 * and that a Cell built after a dirtied one has gone matches a first build.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "CellFixtures.h"
#include "world/terrain/BufferPool.h"

using namespace cells_test;

namespace {
// A type of its own gives this test a separate shared pool, so the exact spareBytes() values hold.
struct Tag {
    std::uint64_t value;
};
}  // namespace

TEST(BufferPool, GivenStorageComesBackClearedAndTheCapIsKept) {
    BufferPool<Tag>& pool = BufferPool<Tag>::shared();
    std::vector<Tag> v(1000, Tag{7});
    const Tag* storage = v.data();
    pool.give(v);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(pool.spareBytes(), 1000 * sizeof(Tag));
    std::vector<Tag> again = pool.take(10, Tag{3});
    EXPECT_EQ(again.data(), storage);
    ASSERT_EQ(again.size(), 10u);
    EXPECT_EQ(again[9].value, 3u);
    EXPECT_EQ(pool.spareBytes(), 0u);

    // Past the cap the storage is freed, not kept.
    std::vector<Tag> huge(BufferPool<Tag>::kKeepBytes / sizeof(Tag) + 1);
    pool.give(huge);
    EXPECT_EQ(pool.spareBytes(), 0u);
    std::vector<Tag> none;
    pool.give(none);  // nothing to keep
    EXPECT_TRUE(pool.take().empty());
}

TEST(BufferPool, CellsRebuiltFromPooledStorageMatchFreshOnes) {
    // Storage left dirty by an earlier cell must not leak into a new one.
    World world;
    VoxelGrid before;
    {
        // The scope ends fresh's life before reused is made, so the overwritten storage can be
        // taken up again.
        Cell fresh;
        fresh.build(makeCellKey(3, 312, 4), 77, world.context);
        // Copied before the overwriting below, to serve as the reference.
        before = fresh.voxels;
        Voxel* all = fresh.voxels.writable();
        for (int i = 0; i < Cell::kGridPoints; ++i)
            all[i] = Voxel{1, 2, 3, 4};
        for (float& d : fresh.density)
            d = -5.0f;
    }
    Cell reused;
    EXPECT_EQ(reused.voxels, VoxelGrid());
    EXPECT_EQ(reused.density, std::vector<float>(Cell::kGridPoints, 0.0f));
    reused.build(makeCellKey(3, 312, 4), 77, world.context);
    EXPECT_EQ(reused.voxels, before);
}
