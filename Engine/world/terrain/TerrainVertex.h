#pragma once
#include <cstdint>

// One corner of a drawn terrain triangle (the terrain shader's input).
// Every triangle's three vertices carry the same three materials; the
// weights (1,0,0), (0,1,0), (0,0,1) blend them across the triangle.
struct TerrainVertex {
    float position[3];  // cell-local, 0..33
    float normal[3];
    std::int32_t materials[3];
    float weights[3];
};
static_assert(sizeof(TerrainVertex) == 48);
