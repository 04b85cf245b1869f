#pragma once
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "core/System.h"

// One crossed quad of one placed billboard.
struct BillboardInstance {
    glm::dvec3 position{0.0};  // world until the package's first rebuild, then origin-relative
    float spare = 0.0f;
    float rotation = 0.0f;    // radians
    float crossAngle = 0.0f;  // this quad's turn within the billboard
    float scale = 1.0f;
    int32_t voxel[3] = {0, 0, 0};
};

// A billboard kind (cell of the sprite sheet, crossed quads per billboard),
// and, copied into a package, the group of that kind's placed billboards.
class Billboard : public System {
public:
    // crossSections quads turned by pi / crossSections each, pushed apart
    // by crossSpacing alternately either way.
    void addInstances(const glm::dvec3& position, float spare, float rotation, float scale, const int32_t voxel[3]);

    std::vector<BillboardInstance> instances;
    int32_t crossSections = 1;
    float crossSpacing = 0.0f;
    float topLeftX = 0.0f, topLeftY = 0.0f;
    float size = 32.0f;
    // The part of the cell (left, top, right, bottom, as fractions of it)
    // outside which no sample of the sheet's levels up to cutLevel passes
    // the alpha test (cutLevel -1: the sheet was not read, the quad stays
    // whole; 64 or more: whichever level), and the cell's width in texels
    // of the sheet's finest level.
    float cut[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int32_t cutLevel = -1;
    float cellTexels = 0.0f;
    // How far a quad may be cut: the cell widths a pixel may step over at
    // most for its samples to stay at cutLevel or finer (0: not at all).
    float cutReach() const;
};
