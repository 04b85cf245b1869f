/*
 * Answers voxel lookups in a chunk and converts chunks to and from their network packet. Lookups
 * pass two checks, the box and then the list length, while the conversions copy sizes, origin,
 * base key and entries unchanged, whichever form the chunk has.
 */
#include "world/terrain/VoxelChunk.h"

bool VoxelChunk::isValidBox(std::int64_t sx, std::int64_t sy, std::int64_t sz) {
    if (sx < 1 || sy < 1 || sz < 1)
        return false;
    // Bounding each side first keeps the product within 64 bits: at most 65536 cubed, which is 2
    // to the 48th.
    if (sx > kMaxVoxels || sy > kMaxVoxels || sz > kMaxVoxels)
        return false;
    return sx * sy * sz <= kMaxVoxels;
}

VoxelWrapper& VoxelChunk::getVoxel(int x, int y, int z) {
    if (!contains(x, y, z)) {
        outside = VoxelWrapper{};
        return outside;
    }
    // The second check matters when the list is shorter than the sizes promise, as in a sparse
    // chunk.
    return getVoxelAt(linearIndex(x, y, z));
}

VoxelWrapper& VoxelChunk::getVoxelAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= voxels.size()) {
        outside = VoxelWrapper{};
        // All refused lookups share this one wrapper, so the next refusal wipes what a caller
        // wrote here.
        return outside;
    }
    return voxels[static_cast<std::size_t>(index)];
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
