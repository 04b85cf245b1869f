#pragma once
#include <array>
#include <optional>

#include "world/terrain/Cell.h"

// A solid voxel of the cell with empty space above it, in the cell's own part
// of the grid.
inline std::optional<std::array<int, 3>> surfaceVoxel(const Cell& cell) {
    for (int y = 30; y >= 1; --y)
        for (int z = 4; z < 28; ++z)
            for (int x = 4; x < 28; ++x)
                if (cell.voxelAt(x, y, z).material != 0 && cell.voxelAt(x, y + 1, z).material == 0)
                    return std::array<int, 3>{x, y, z};
    return std::nullopt;
}
