#pragma once
#include <cstddef>
#include <cstdint>

namespace Pallidor::Common {
// One recorded voxel of a cell: its place in the cell's 34-point grid and
// the voxel's four bytes. Equality (and so a set) goes by place only: a set
// holds at most one change per voxel.
struct BlockChange {
    uint8_t x = 0, y = 0, z = 0;  // 0..33
    uint8_t deltaX = 0, deltaY = 0, deltaZ = 0;
    uint8_t material = 0;  // 0 empty

    bool operator==(const BlockChange& other) const { return x == other.x && y == other.y && z == other.z; }
    // (x << 40) + (y << 20) + z
    uint64_t key() const;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& x& y& z& deltaX& deltaY& deltaZ& material;
    }
};

struct BlockChangeHash {
    size_t operator()(const BlockChange& change) const;
};
}
