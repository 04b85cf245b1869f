#include "render/AlphaBounds.h"

#include <algorithm>
#include <cmath>

namespace {
// A little wider than exact, for the rounding of interpolated coordinates.
constexpr float kMargin = 1.0f / 1024.0f;

struct Span {
    float from = 1.0f, to = 0.0f;  // empty
    void add(float a, float b) {
        from = std::min(from, a);
        to = std::max(to, b);
    }
};

// Where samples along one axis of n texels can reach the opaque texels
// first..last: a sample blends the two texels whose centres surround it,
// so it reaches half a texel further than a texel's own centre, and a
// wrapping one at either edge also blends the texel at the other.
void reach(Span& s, uint32_t first, uint32_t last, uint32_t n) {
    float from = (float(first) - 0.5f) / float(n), to = (float(last) + 1.5f) / float(n);
    if (last + 1 == n)
        from = 0.0f;
    if (first == 0)
        to = 1.0f;
    s.add(std::max(0.0f, from - kMargin), std::min(1.0f, to + kMargin));
}

// The same where the edges clamp: a sample reaches no texel across them.
void reachClamped(Span& s, uint32_t first, uint32_t last, uint32_t n) {
    const float from = (float(first) - 0.5f) / float(n), to = (float(last) + 1.5f) / float(n);
    s.add(std::max(0.0f, from - kMargin), std::min(1.0f, to + kMargin));
}

// The box of texels of at least minAlpha within [ax, bx] x [ay, by] of a
// level; x0 > x1 when there is none.
struct TexelBox {
    uint32_t x0, x1, y0, y1;
};
TexelBox opaqueBox(const TextureImage::Level& l, uint32_t ax, uint32_t bx, uint32_t ay, uint32_t by,
                   uint8_t minAlpha) {
    TexelBox b{l.width, 0, l.height, 0};
    for (uint32_t y = ay; y <= by; ++y)
        for (uint32_t x = ax; x <= bx; ++x)
            if (l.pixels[size_t(y) * l.rowPitch + size_t(x) * 4 + 3] >= minAlpha) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}
}  // namespace

std::vector<glm::vec4> AlphaBounds::ofImage(const TextureImage& image) {
    std::vector<glm::vec4> out;
    Span u, v;
    for (const TextureImage::Level& l : image.levels) {
        const TexelBox b = l.width && l.height ? opaqueBox(l, 0, l.width - 1, 0, l.height - 1, 1)
                                               : TexelBox{1, 0, 1, 0};
        if (b.x0 <= b.x1) {
            reach(u, b.x0, b.x1, l.width);
            reach(v, b.y0, b.y1, l.height);
        }
        out.push_back(u.from <= u.to ? glm::vec4(u.from, v.from, u.to, v.to) : glm::vec4(0.5f));
    }
    return out;
}

std::vector<glm::vec4> AlphaBounds::ofRegion(const TextureImage& image, const glm::vec4& cell, uint8_t minAlpha) {
    std::vector<glm::vec4> out;
    Span u, v;
    const glm::vec4 centre((cell.x + cell.z) * 0.5f, (cell.y + cell.w) * 0.5f, (cell.x + cell.z) * 0.5f,
                           (cell.y + cell.w) * 0.5f);
    for (const TextureImage::Level& l : image.levels) {
        // The texels a sample inside the cell can blend: one beyond each side.
        auto range = [](float from, float to, uint32_t n, uint32_t& a, uint32_t& b) {
            const float lo = std::floor(from * float(n)) - 1.0f, hi = std::ceil(to * float(n));
            a = uint32_t(std::clamp(lo, 0.0f, float(n - 1)));
            b = uint32_t(std::clamp(hi, 0.0f, float(n - 1)));
        };
        uint32_t ax, bx, ay, by;
        range(cell.x, cell.z, l.width, ax, bx);
        range(cell.y, cell.w, l.height, ay, by);
        const TexelBox b = opaqueBox(l, ax, bx, ay, by, minAlpha);
        if (b.x0 <= b.x1) {
            reachClamped(u, b.x0, b.x1, l.width);
            reachClamped(v, b.y0, b.y1, l.height);
        }
        const glm::vec4 r(std::max(u.from, cell.x), std::max(v.from, cell.y), std::min(u.to, cell.z),
                          std::min(v.to, cell.w));
        out.push_back(u.from <= u.to && r.x <= r.z && r.y <= r.w ? r : centre);
    }
    return out;
}
