#pragma once
#include <string>

// The foliage billboards of one cell, as the foliage subsystem provides them.
// Cells only queue and forward; positions follow the package's conventions
// (world positions until the first rebuild, then relative to its origin).
class FoliagePackage {
public:
    virtual ~FoliagePackage() = default;
    virtual void addBillboards(const std::wstring& name, double x, double y, double z, float rotation0, float rotation1,
                               float scale, int voxelX, int voxelY, int voxelZ) = 0;
    // Voxels inside the box, bounds included.
    virtual void removeInBox(int lowX, int lowY, int lowZ, int highX, int highY, int highZ) = 0;
    // Instances closer than radius to the origin-relative position.
    virtual void removeNear(double x, double y, double z, float radius) = 0;
    // Without keepOrigin the origin becomes the cell coordinates times 32 and
    // instance positions turn origin-relative. Rebuilding must not touch the
    // GPU on the calling thread (cells rebuild on build tasks).
    virtual void rebuild(double cellX, double cellY, double cellZ, float value, bool keepOrigin) = 0;
    virtual void clear() = 0;
    virtual void getOrigin(double& x, double& y, double& z) const = 0;
};
