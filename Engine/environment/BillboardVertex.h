#pragma once
#include <cstddef>

// One placed quad as the foliage shader reads it from input slot 1.
struct BillboardVertex {
    float position[3];  // relative to the package's origin
    float spare;
    float rotation;
    float crossAngle;
    float topLeftX;
    float topLeftY;
    float size;
    float scale;
    float cut[4];    // the cell's part that can show (Billboard::cut)
    float cutReach;  // Billboard::cutReach
};
static_assert(sizeof(BillboardVertex) == 60);
static_assert(offsetof(BillboardVertex, rotation) == 16);
static_assert(offsetof(BillboardVertex, size) == 32);
