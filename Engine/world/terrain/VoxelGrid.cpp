/*
 * Moves a cell's voxels between a dense array borrowed from the shared buffer pool and two stored
 * words, and copies and compares grids in either form. The writable method expands a compact grid
 * before it hands out the array, and compact goes back once the voxels match what the two words
 * would give. The array goes back to the pool on destruction, on compaction and when a compact
 * grid is assigned over another.
 */
#include "world/terrain/VoxelGrid.h"

#include <cstring>

#include "world/terrain/BufferPool.h"

namespace {
BufferPool<Voxel>& pool() {
    return BufferPool<Voxel>::shared();
}

// True when every word of the run equals `w`.
bool allEqual(const Voxel* run, int count, Voxel w) {
    // The copy has room for one column, so count may be at most kGrid.
    std::uint32_t words[VoxelGrid::kGrid];
    std::memcpy(words, run, sizeof(Voxel) * static_cast<std::size_t>(count));
    const std::uint32_t want = w.toWord();
    std::uint32_t differ = 0;
    for (int i = 0; i < count; ++i)
        differ |= words[i] ^ want;
    return differ == 0;
}
}  // namespace

VoxelGrid::VoxelGrid() : dense(pool().take(kPoints, Voxel{})) {}

VoxelGrid::VoxelGrid(Voxel innerVoxel, Voxel outerVoxel) : inner(innerVoxel), outer(outerVoxel), compactForm(true) {}

VoxelGrid::VoxelGrid(const VoxelGrid& other) : inner(other.inner), outer(other.outer), compactForm(other.compactForm) {
    if (!compactForm) {
        dense = pool().take();
        dense.assign(other.dense.begin(), other.dense.end());
    }
}

VoxelGrid& VoxelGrid::operator=(const VoxelGrid& other) {
    if (this == &other)
        return *this;
    if (other.compactForm) {
        giveBack();
    } else {
        // Storage already held is reused; the pool is asked only when there is none.
        if (dense.capacity() == 0)
            dense = pool().take();
        dense.assign(other.dense.begin(), other.dense.end());
    }
    inner = other.inner;
    outer = other.outer;
    compactForm = other.compactForm;
    return *this;
}

VoxelGrid::~VoxelGrid() {
    giveBack();
}

void VoxelGrid::giveBack() {
    pool().give(dense);
}

Voxel* VoxelGrid::writable() {
    if (compactForm) {
        dense = pool().take(kPoints, inner);
        for (int z = 0; z < kGrid; ++z)
            for (int x = 0; x < kGrid; ++x) {
                // A column starts at (z * 34 + x) * 34: for x = 2, z = 1 that is 1224, and its
                // only far voxel is 1257, at y = 33. With x or z at 33 the whole column is far.
                Voxel* column = &dense[static_cast<std::size_t>((z * kGrid + x) * kGrid)];
                if (x == kGrid - 1 || z == kGrid - 1)
                    for (int y = 0; y < kGrid; ++y)
                        column[y] = outer;
                else
                    column[kGrid - 1] = outer;
            }
        compactForm = false;
    }
    return dense.data();
}

bool VoxelGrid::compact() {
    if (compactForm)
        return true;
    // Index 0 is the inner corner and index 33 the first voxel with y = 33, so these two are the
    // only candidates for the stored words.
    const Voxel in = dense[0], out = dense[kGrid - 1];
    if (in.material != out.material)
        return false;
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x) {
            const Voxel* column = &dense[static_cast<std::size_t>((z * kGrid + x) * kGrid)];
            const bool far = x == kGrid - 1 || z == kGrid - 1;
            if (far ? !allEqual(column, kGrid, out) : !allEqual(column, kGrid - 1, in) || !(column[kGrid - 1] == out))
                return false;
        }
    inner = in;
    outer = out;
    compactForm = true;
    giveBack();
    return true;
}

bool operator==(const VoxelGrid& a, const VoxelGrid& b) {
    if (a.compactForm && b.compactForm)
        return a.inner == b.inner && a.outer == b.outer;
    if (!a.compactForm && !b.compactForm)
        return a.dense == b.dense;
    // One grid is dense and the other compact, so the voxels are compared by value; the form never
    // decides equality.
    for (int i = 0; i < VoxelGrid::kPoints; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
