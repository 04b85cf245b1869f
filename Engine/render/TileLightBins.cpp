/*
 * Sorts point lights into screen tiles. For each light, coveredTiles projects the box around its
 * sphere and returns a rectangle of tiles; bin turns those rectangles into one packed array of
 * per-tile records followed by light numbers. lightsOf reads a tile back from that array, so it
 * reflects the latest bin call.
 */
#include "render/TileLightBins.h"

#include <algorithm>
#include <cmath>
#include <glm/vec4.hpp>

TileLightBins::Rect TileLightBins::coveredTiles(const PointLightBuffer& light, const glm::mat4& projectionView,
                                                float nearPlane, uint32_t width, uint32_t height) {
    Rect all;
    if (width == 0 || height == 0)
        return all;
    // Rounds up so that a partial tile at the edge counts: 1366 pixels give 171 columns.
    const int across = int((width + kTileSize - 1) / kTileSize), down = int((height + kTileSize - 1) / kTileSize);
    all = {0, 0, across - 1, down - 1};
    const float r = light.radius;
    // Written as a negated comparison so that a NaN radius is rejected too.
    if (!(r > 0.0f) || !std::isfinite(r))
        return Rect{};
    // The corners of the box around the sphere hold its outline between
    // them when they all lie in front of the near plane.
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    int behind = 0;
    for (int c = 0; c < 8; ++c) {
        // The three low bits of c pick the sign on each axis, which visits all eight corners.
        const glm::vec4 corner(light.position[0] + ((c & 1) ? r : -r), light.position[1] + ((c & 2) ? r : -r),
                               light.position[2] + ((c & 4) ? r : -r), 1.0f);
        const glm::vec4 clip = projectionView * corner;
        if (!(clip.w > nearPlane)) {
            ++behind;
            continue;
        }
        minX = std::min(minX, clip.x / clip.w);
        maxX = std::max(maxX, clip.x / clip.w);
        minY = std::min(minY, clip.y / clip.w);
        maxY = std::max(maxY, clip.y / clip.w);
    }
    if (behind == 8)
        return Rect{};
    // Dividing by w is meaningless for corners behind the near plane, so a partly hidden box
    // conservatively takes the whole screen.
    if (behind > 0)
        return all;
    if (maxX < -1.0f || minX > 1.0f || maxY < -1.0f || minY > 1.0f)
        return Rect{};
    // Pixels run right and down: x from (ndc.x + 1) / 2, y from (1 - ndc.y) / 2.
    auto column = [&](float ndc) {
        // At width 1920, ndc 0 gives column 120, while ndc 1 gives 240 and is clamped to 239, the
        // last one.
        return std::clamp(int(std::floor((ndc * 0.5f + 0.5f) * float(width) / float(kTileSize))), 0, across - 1);
    };
    auto row = [&](float ndc) {
        return std::clamp(int(std::floor((0.5f - ndc * 0.5f) * float(height) / float(kTileSize))), 0, down - 1);
    };
    // Rows grow downwards while ndc y grows upwards, so maxY yields the first row.
    return Rect{column(minX), row(maxY), column(maxX), row(minY)};
}

void TileLightBins::bin(const std::vector<PointLightBuffer>& lights, const glm::mat4& projectionView,
                        float nearPlane, uint32_t width, uint32_t height) {
    across = (width + kTileSize - 1) / kTileSize;
    down = (height + kTileSize - 1) / kTileSize;
    const size_t tiles = size_t(across) * down;
    rects.clear();
    for (const PointLightBuffer& l : lights)
        rects.push_back(coveredTiles(l, projectionView, nearPlane, width, height));
    // Counted first, then each tile's run placed after the records.
    packed.assign(tiles * 2, 0);
    for (const Rect& r : rects)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                ++packed[(size_t(y) * across + size_t(x)) * 2 + 1];
    // Turns counts into start offsets. With two tiles holding 2 and 1 lights, the lists start at 4
    // and 6 and the array ends at 7. Counts return to zero to serve as write cursors below.
    uint32_t next = uint32_t(tiles * 2);
    for (size_t t = 0; t < tiles; ++t) {
        packed[t * 2] = next;
        next += packed[t * 2 + 1];
        packed[t * 2 + 1] = 0;
    }
    packed.resize(next, 0);
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x) {
                const size_t t = size_t(y) * across + size_t(x);
                // The count is both cursor and result: it climbs back to the tile's total as light
                // numbers are written.
                packed[packed[t * 2] + packed[t * 2 + 1]++] = uint32_t(i);
            }
    }
}

// Tiles outside the grid give an empty list, as does every tile before the first bin call.
std::vector<uint32_t> TileLightBins::lightsOf(uint32_t tileX, uint32_t tileY) const {
    if (tileX >= across || tileY >= down)
        return {};
    const size_t t = size_t(tileY) * across + tileX;
    const uint32_t first = packed[t * 2], count = packed[t * 2 + 1];
    return std::vector<uint32_t>(packed.begin() + first, packed.begin() + first + count);
}
