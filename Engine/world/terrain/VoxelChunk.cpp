#include "world/terrain/VoxelChunk.h"

bool VoxelChunk::isValidBox(std::int64_t sx, std::int64_t sy, std::int64_t sz) {
    if (sx < 1 || sy < 1 || sz < 1)
        return false;
    if (sx > kMaxVoxels || sy > kMaxVoxels || sz > kMaxVoxels)
        return false;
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
        if (lowY)
            add(-1, -1, 0);
        if (lowZ) {
            add(-1, 0, -1);
            if (lowY)
                add(-1, -1, -1);
        }
    }
    if (lowY)
        add(0, -1, 0);
    if (lowZ) {
        add(0, 0, -1);
        if (lowY)
            add(0, -1, -1);
    }
    if (highX) {
        add(1, 0, 0);
        if (highY)
            add(1, 1, 0);
        if (highZ) {
            add(1, 0, 1);
            if (highY)
                add(1, 1, 1);
        }
    }
    if (highY)
        add(0, 1, 0);
    if (highZ) {
        add(0, 0, 1);
        if (highY)
            add(0, 1, 1);
    }
    return n;
}

Pallidor::Common::VoxelChunkPacket VoxelChunk::toPacket() const {
    Pallidor::Common::VoxelChunkPacket packet;
    packet.voxels.reserve(voxels.size());
    for (const VoxelWrapper& w : voxels)
        packet.voxels.push_back({w.voxel.deltaX, w.voxel.deltaY, w.voxel.deltaZ, w.voxel.material, w.field});
    packet.sizeX = sizeX;
    packet.sizeY = sizeY;
    packet.sizeZ = sizeZ;
    packet.originX = originX;
    packet.originY = originY;
    packet.originZ = originZ;
    packet.baseKey = baseKey;
    return packet;
}

VoxelChunk VoxelChunk::fromPacket(const Pallidor::Common::VoxelChunkPacket& packet) {
    VoxelChunk chunk;
    chunk.voxels.reserve(packet.voxels.size());
    for (const auto& e : packet.voxels)
        chunk.voxels.push_back(VoxelWrapper{Voxel{e.deltaX, e.deltaY, e.deltaZ, e.material}, e.index});
    chunk.sizeX = packet.sizeX;
    chunk.sizeY = packet.sizeY;
    chunk.sizeZ = packet.sizeZ;
    chunk.originX = packet.originX;
    chunk.originY = packet.originY;
    chunk.originZ = packet.originZ;
    chunk.baseKey = packet.baseKey;
    return chunk;
}
