#pragma once

// An object that stands for a voxel material (the placeable materials): the
// factory finds their templates by the material's index through it.
class IMaterialCarrier {
public:
    virtual ~IMaterialCarrier() = default;
    // The index of the object's material, or -1 without one.
    virtual int getMaterialIndex() const = 0;
};
