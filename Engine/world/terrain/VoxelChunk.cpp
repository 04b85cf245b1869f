#include "world/terrain/VoxelChunk.h"

bool VoxelChunk::isValidBox(std::int64_t sx, std::int64_t sy, std::int64_t sz) {
    if (sx < 1 || sy < 1 || sz < 1) return false;
    if (sx > kMaxVoxels || sy > kMaxVoxels || sz > kMaxVoxels) return false;
    return sx * sy * sz <= kMaxVoxels;
}

VoxelWrapper& VoxelChunk::getVoxel(int x, int y, int z) {
    if (!contains(x, y, z)) {
        outside = VoxelWrapper{};
        return outside;
    }
    return getVoxelAt(linearIndex(x, y, z));
}

VoxelWrapper& VoxelChunk::getVoxelAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= voxels.size()) {
        outside = VoxelWrapper{};
        return outside;
    }
    return voxels[static_cast<std::size_t>(index)];
}

int VoxelChunk::getTouchedCells(TouchedCells& cells) const {
    const CellCoord b = CellCoord::fromKey(baseKey);
    int n = 0;
    auto add = [&](int dx, int dy, int dz) { cells[n++] = CellCoord{b.x + dx, b.y + dy, b.z + dz}; };
    // A grid holds its own voxels 0..31 plus voxels 32 and 33 of the next
    // cell, so origins below 2 reach the cell before and boxes reaching 32
    // the cell after.
    const bool lowX = originX < 2, lowY = originY < 2, lowZ = originZ < 2;
    const bool highX = originX + sizeX >= 32, highY = originY + sizeY >= 32, highZ = originZ + sizeZ >= 32;
    add(0, 0, 0);
    if (lowX) {
        add(-1, 0, 0);
        if (lowY) add(-1, -1, 0);
        if (lowZ) {
            add(-1, 0, -1);
            if (lowY) add(-1, -1, -1);
        }
    }
    if (lowY) add(0, -1, 0);
    if (lowZ) {
        add(0, 0, -1);
        if (lowY) add(0, -1, -1);
    }
    if (highX) {
        add(1, 0, 0);
        if (highY) add(1, 1, 0);
        if (highZ) {
            add(1, 0, 1);
            if (highY) add(1, 1, 1);
        }
    }
    if (highY) add(0, 1, 0);
    if (highZ) {
        add(0, 0, 1);
        if (highY) add(0, 1, 1);
    }
    return n;
}
