#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "network/common/CellKey.h"

// The geometry of an edit box: a size in voxels and an origin in its base
// cell's coordinates, as the terrain and the server both read a chunk.
// Plain arithmetic; whoever builds a box from a peer's numbers checks them
// first.
struct VoxelBox {
    static constexpr int kMaxTouchedCells = 15;
    using TouchedCells = std::array<CellCoord, kMaxTouchedCells>;

    std::int64_t originX = 0, originY = 0, originZ = 0;
    std::int64_t sizeX = 0, sizeY = 0, sizeZ = 0;

    // Linear index: y fastest, then x, then z.
    constexpr std::int64_t linearIndex(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return (z * sizeX + x) * sizeY + y;
    }
    constexpr bool contains(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < sizeX && y < sizeY && z < sizeZ;
    }

    // The cells whose grids hold voxels of the box, the base cell first and
    // the rest in the fixed order the writers rely on; returns how many
    // entries were filled. A grid holds its own voxels 0..31 plus voxels 32
    // and 33 of the next cell, so origins below 2 reach the cell before and
    // boxes reaching 32 the cell after.
    constexpr int touchedCells(const CellCoord& base, TouchedCells& cells) const {
        int n = 0;
        auto add = [&](int dx, int dy, int dz) { cells[std::size_t(n++)] = {base.x + dx, base.y + dy, base.z + dz}; };
        const bool lowX = originX < 2, lowY = originY < 2, lowZ = originZ < 2;
        const bool highX = originX + sizeX >= 32, highY = originY + sizeY >= 32, highZ = originZ + sizeZ >= 32;
        add(0, 0, 0);
        for (int side : {-1, 1}) {
            const bool x = side < 0 ? lowX : highX, y = side < 0 ? lowY : highY, z = side < 0 ? lowZ : highZ;
            if (x) {
                add(side, 0, 0);
                if (y)
                    add(side, side, 0);
                if (z) {
                    add(side, 0, side);
                    if (y)
                        add(side, side, side);
                }
            }
            if (y)
                add(0, side, 0);
            if (z) {
                add(0, 0, side);
                if (y)
                    add(0, side, side);
            }
        }
        return n;
    }
};
