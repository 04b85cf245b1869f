#pragma once
#include <glm/vec4.hpp>
#include <vector>

#include "render/TextureImage.h"

// Where a sprite's texture can show: for each mip level, the texture
// rectangle (u0, v0, u1, v1) outside which a bilinear sample that wraps,
// of that level or any finer one, reads an opacity of exactly 0. A sprite
// whose pixels sample no coarser level can be cut to the rectangle without
// changing a pixel.
class AlphaBounds {
public:
    // An 8-bit RGBA image, finest level first; one rectangle per level (a
    // degenerate one at the centre while no level so far has opacity).
    static std::vector<glm::vec4> ofImage(const TextureImage& image);
    // The same for the samples inside one cell (u0, v0, u1, v1) of a sheet
    // whose edges clamp, counting only texels of opacity minAlpha or more
    // (what an alpha test can keep) and the neighbouring cells' texels that
    // a sample inside can blend; each rectangle lies in the cell.
    static std::vector<glm::vec4> ofRegion(const TextureImage& image, const glm::vec4& cell, uint8_t minAlpha);
};
