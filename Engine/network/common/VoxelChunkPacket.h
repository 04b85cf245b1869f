#pragma once
#include <cstdint>
#include <vector>

namespace Pallidor::Common {
// One voxel of a chunk on the wire: its four bytes and a 16-bit field (the
// linear index in the box in the sparse form every message 16 uses).
struct VoxelChunkEntry {
    uint8_t deltaX = 0, deltaY = 0, deltaZ = 0;
    uint8_t material = 0;
    uint16_t index = 0;

    bool operator==(const VoxelChunkEntry&) const = default;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& deltaX& deltaY& deltaZ& material& index;
    }
};

// Message 16: a voxel edit as a box relative to a base cell, in the byte
// form of the terrain's chunk. Sizes, origin and indices come from a peer
// and are checked by whoever applies them.
struct VoxelChunkPacket {
    std::vector<VoxelChunkEntry> voxels;
    int32_t sizeX = 0, sizeY = 0, sizeZ = 0;
    int32_t originX = 0, originY = 0, originZ = 0;
    uint64_t baseKey = 0;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& voxels& sizeX& sizeY& sizeZ& originX& originY& originZ& baseKey;
    }
};
}
