#pragma once
#include <algorithm>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <vector>

#include "render/PointLight.h"

// Which point lights can reach each 8 by 8 pixel tile of the screen, from
// each light's sphere, so that the lighting pass loops over its tile's own
// lights: a tile out of every light's reach loops over none.
class TileLightBins {
public:
    static constexpr uint32_t kTileSize = 8;

    // Tiles a light covers, first and last column and row (inclusive);
    // empty when the light is wholly out of view.
    struct Rect {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        bool empty() const { return x1 < x0 || y1 < y0; }
    };

    // The tiles of a width by height screen that the sphere of a
    // camera-relative light may touch, seen through projection × view. A
    // sphere that reaches behind the near plane covers every tile.
    static Rect coveredTiles(const PointLightBuffer& light, const glm::mat4& projectionView, float nearPlane,
                             uint32_t width, uint32_t height);

    // Bins the lights, in list order within each tile.
    void bin(const std::vector<PointLightBuffer>& lights, const glm::mat4& projectionView, float nearPlane,
             uint32_t width, uint32_t height);

    uint32_t tilesAcross() const { return across; }
    uint32_t tilesDown() const { return down; }
    // Two values a tile, row by row: where its lights start in the list
    // after the tile records, and how many there are. The list follows the
    // records in the same array, which is what the lighting pass reads.
    const std::vector<uint32_t>& getPacked() const { return packed; }
    // How many light numbers all the tiles hold together: none when no
    // light is in view.
    size_t binnedCount() const { return packed.size() - std::min(packed.size(), size_t(across) * down * 2); }
    // The light numbers binned into a tile (for tests and tools).
    std::vector<uint32_t> lightsOf(uint32_t tileX, uint32_t tileY) const;

private:
    uint32_t across = 0, down = 0;
    std::vector<uint32_t> packed;
    std::vector<Rect> rects;
};
