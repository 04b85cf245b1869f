#pragma once
#include <cstdint>

#include "world/terrain/Voxel.h"

// One voxel in transfer form. The 16-bit field is the modified flag in a dense
// chunk and the linear index within the box in a sparse chunk.
struct VoxelWrapper {
    Voxel voxel;
    std::uint16_t field = 0;

    int getDeltaX() const { return voxel.deltaX; }
    int getDeltaY() const { return voxel.deltaY; }
    int getDeltaZ() const { return voxel.deltaZ; }
    int getMaterial() const { return voxel.material; }
    void setDeltas(int x, int y, int z) {
        voxel.deltaX = static_cast<std::uint8_t>(x);
        voxel.deltaY = static_cast<std::uint8_t>(y);
        voxel.deltaZ = static_cast<std::uint8_t>(z);
    }
    void setMaterial(int material) { voxel.material = static_cast<std::uint8_t>(material); }
    void setIsModified(bool modified) { field = modified ? 1 : 0; }
    void setCoords(int index) { field = static_cast<std::uint16_t>(index); }
    bool isModified() const { return field != 0; }
};
