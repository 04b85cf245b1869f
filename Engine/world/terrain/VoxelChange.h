#pragma once
#include <cstdint>
#include <vector>

// One voxel changed by writing a chunk: world position (integral values),
// material before and after. New material 0 records a removed voxel.
struct VoxelChange {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::uint8_t before = 0;
    std::uint8_t after = 0;
};

using VoxelChangeList = std::vector<VoxelChange>;
