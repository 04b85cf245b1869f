#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <functional>
#include <string>

#include "render/AlphaBounds.h"
#include "render/ImageOps.h"

namespace {

// An 8-bit RGBA image of n by n texels, opaque where `opaque` says so,
// with its box-filtered levels down to 4 by 4.
TextureImage image(uint32_t n, const std::function<bool(uint32_t, uint32_t)>& opaque) {
    TextureImage img;
    img.format = gpu::eFormatR8G8B8A8Unorm;
    TextureImage::Level l;
    l.width = l.height = n;
    l.rowPitch = n * 4;
    l.slicePitch = n * n * 4;
    l.pixels.assign(size_t(n) * n * 4, 255);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            l.pixels[(size_t(y) * n + x) * 4 + 3] = opaque(x, y) ? 200 : 0;
    img.levels.push_back(l);
    EXPECT_TRUE(ImageOps::generateMips(img));
    while (img.levels.back().width < 4)
        img.levels.pop_back();
    return img;
}

// Whether a bilinear sample that wraps reads any opacity there.
bool showsAt(const TextureImage::Level& l, float u, float v) {
    auto axis = [](float c, uint32_t n, int& first, float& share) {
        const float t = c * float(n) - 0.5f;
        first = int(std::floor(t));
        share = t - float(first);
    };
    int x, y;
    float fx, fy;
    axis(u, l.width, x, fx);
    axis(v, l.height, y, fy);
    auto alpha = [&](int tx, int ty) {
        const uint32_t wx = uint32_t((tx % int(l.width) + int(l.width)) % int(l.width));
        const uint32_t wy = uint32_t((ty % int(l.height) + int(l.height)) % int(l.height));
        return l.pixels[size_t(wy) * l.rowPitch + size_t(wx) * 4 + 3];
    };
    return (alpha(x, y) && fx < 1 && fy < 1) || (alpha(x + 1, y) && fx > 0 && fy < 1) ||
           (alpha(x, y + 1) && fx < 1 && fy > 0) || (alpha(x + 1, y + 1) && fx > 0 && fy > 0);
}

bool inside(const glm::vec4& r, float u, float v) { return u >= r.x && u <= r.z && v >= r.y && v <= r.w; }

}  // namespace

// Outside each level's rectangle no sample of that level or a finer one
// reads opacity; inside it lies every opaque texel of those levels; a
// puff-like blob is cut to well under the whole.
TEST(AlphaBoundsTest, NoSampleOutsideALevelsRectangleShowsAndEveryOpaqueTexelLiesIn) {
    const struct {
        const char* name;
        std::function<bool(uint32_t, uint32_t)> opaque;
        float mostArea;  // of the finest level's rectangle
    } cases[] = {
        {"a blob in the middle", [](uint32_t x, uint32_t y) { return std::hypot(x - 30.0, y - 34.0) < 18.0; }, 0.5f},
        {"a blob at the left edge", [](uint32_t x, uint32_t y) { return x < 6 && y > 20 && y < 40; }, 1.0f},
        {"a blob at the bottom edge", [](uint32_t x, uint32_t y) { return y > 60 && x > 10 && x < 20; }, 1.0f},
        {"one texel off the corner", [](uint32_t x, uint32_t y) { return x == 62 && y == 1; }, 0.01f},
        {"a wide band", [](uint32_t, uint32_t y) { return y > 20 && y < 30; }, 1.0f},
    };
    for (const auto& c : cases) {
        const TextureImage img = image(64, c.opaque);
        const std::vector<glm::vec4> bounds = AlphaBounds::ofImage(img);
        ASSERT_EQ(bounds.size(), img.levels.size()) << c.name;
        const glm::vec4& finest = bounds[0];
        EXPECT_LE((finest.z - finest.x) * (finest.w - finest.y), c.mostArea) << c.name;
        for (size_t level = 0; level < bounds.size(); ++level) {
            const glm::vec4& r = bounds[level];
            for (size_t finer = 0; finer <= level; ++finer) {
                const TextureImage::Level& l = img.levels[finer];
                for (int i = 0; i < 256; ++i)
                    for (int j = 0; j < 256; ++j) {
                        const float u = (float(i) + 0.37f) / 256.0f, v = (float(j) + 0.61f) / 256.0f;
                        if (!inside(r, u, v)) {
                            ASSERT_FALSE(showsAt(l, u, v)) << c.name << ": level " << finer << " shows at " << u
                                                           << ", " << v << " outside level " << level << "'s";
                        }
                    }
                for (uint32_t y = 0; y < l.height; ++y)
                    for (uint32_t x = 0; x < l.width; ++x)
                        if (l.pixels[size_t(y) * l.rowPitch + size_t(x) * 4 + 3]) {
                            ASSERT_TRUE(inside(r, (float(x) + 0.5f) / float(l.width), (float(y) + 0.5f) / float(l.height)))
                                << c.name << ": texel " << x << ", " << y << " of level " << finer;
                        }
            }
            if (level > 0) {
                const glm::vec4& finer = bounds[level - 1];
                EXPECT_TRUE(r.x <= finer.x && r.y <= finer.y && r.z >= finer.z && r.w >= finer.w)
                    << c.name << ": level " << level << " holds the finer ones";
            }
        }
    }
}

// A picture without opacity, and the levels of one whose opacity the
// finest level holds alone, cut to nothing until a level has some.
TEST(AlphaBoundsTest, LevelsWithoutOpacitySoFarGiveAnEmptyRectangle) {
    const std::vector<glm::vec4> clear = AlphaBounds::ofImage(image(16, [](uint32_t, uint32_t) { return false; }));
    ASSERT_FALSE(clear.empty());
    for (const glm::vec4& r : clear)
        EXPECT_EQ((r.z - r.x) * (r.w - r.y), 0.0f);

    TextureImage img = image(16, [](uint32_t x, uint32_t y) { return x == 8 && y == 8; });
    std::fill(img.levels[0].pixels.begin(), img.levels[0].pixels.end(), uint8_t(0));
    const std::vector<glm::vec4> r = AlphaBounds::ofImage(img);
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ((r[0].z - r[0].x) * (r[0].w - r[0].y), 0.0f);
    EXPECT_GT((r[1].z - r[1].x) * (r[1].w - r[1].y), 0.0f);
}

// A cell of a sheet whose edges clamp: outside each level's rectangle no
// sample inside the cell, of that level or a finer one, blends to the kept
// opacity, counting the neighbouring cells' texels at its sides and not the
// faint ones; inside lie the cell's kept texels; and the faint texels and
// the neighbours are what widen the cut, no more.
TEST(AlphaBoundsTest, ACellIsCutToWhereItsSamplesReachTheKeptOpacity) {
    constexpr uint32_t n = 64;
    constexpr uint8_t kept = 128;
    // Four cells of 32: a blob with a faint halo in the top left one and a
    // stub at its right edge, a band in the top right one (the stub beside
    // its left edge), and faint texels only at the bottom left.
    auto alphaAt = [](uint32_t x, uint32_t y) -> uint8_t {
        const double d = std::hypot(x - 14.0, y - 18.0);
        if (x < 32 && y < 32)
            return d < 7.0 || (x == 31 && y > 25 && y < 29) ? 255 : (d < 11.0 ? 100 : 0);
        if (x >= 32 && y < 32)
            return x > 49 && x < 53 && y > 8 && y < 20 ? 255 : 0;
        return x < 32 && y > 40 && y < 50 ? 120 : 0;
    };
    TextureImage img;
    img.format = gpu::eFormatR8G8B8A8Unorm;
    TextureImage::Level first;
    first.width = first.height = n;
    first.rowPitch = n * 4;
    first.slicePitch = n * n * 4;
    first.pixels.assign(size_t(n) * n * 4, 255);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            first.pixels[(size_t(y) * n + x) * 4 + 3] = alphaAt(x, y);
    img.levels.push_back(first);
    ASSERT_TRUE(ImageOps::generateMips(img));
    auto alpha = [](const TextureImage::Level& l, int x, int y) {
        x = std::clamp(x, 0, int(l.width) - 1);
        y = std::clamp(y, 0, int(l.height) - 1);
        return float(l.pixels[size_t(y) * l.rowPitch + size_t(x) * 4 + 3]);
    };
    auto sample = [&](const TextureImage::Level& l, float u, float v) {
        const float tu = u * float(l.width) - 0.5f, tv = v * float(l.height) - 0.5f;
        const int x = int(std::floor(tu)), y = int(std::floor(tv));
        const float fx = tu - float(x), fy = tv - float(y);
        return (alpha(l, x, y) * (1 - fx) + alpha(l, x + 1, y) * fx) * (1 - fy) +
               (alpha(l, x, y + 1) * (1 - fx) + alpha(l, x + 1, y + 1) * fx) * fy;
    };
    const struct {
        const char* name;
        glm::vec4 cell;
        float leastArea, mostArea;  // of the finest level's rectangle, as parts of the cell
    } cases[] = {
        {"the blob, its halo left out", {0.0f, 0.0f, 0.5f, 0.5f}, 0.3f, 0.55f},
        {"the band, reaching to the stub beside", {0.5f, 0.0f, 1.0f, 0.5f}, 0.3f, 0.55f},
        {"faint texels only", {0.0f, 0.5f, 0.5f, 1.0f}, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const std::vector<glm::vec4> bounds = AlphaBounds::ofRegion(img, c.cell, kept);
        ASSERT_EQ(bounds.size(), img.levels.size()) << c.name;
        const float cellArea = (c.cell.z - c.cell.x) * (c.cell.w - c.cell.y);
        const float area = (bounds[0].z - bounds[0].x) * (bounds[0].w - bounds[0].y) / cellArea;
        EXPECT_GE(area, c.leastArea) << c.name;
        EXPECT_LE(area, c.mostArea) << c.name;
        for (size_t level = 0; level < bounds.size(); ++level) {
            const glm::vec4& r = bounds[level];
            EXPECT_TRUE(r.x >= c.cell.x && r.y >= c.cell.y && r.z <= c.cell.z && r.w <= c.cell.w)
                << c.name << ": level " << level << " leaves the cell";
            for (size_t finer = 0; finer <= level; ++finer) {
                const TextureImage::Level& l = img.levels[finer];
                for (int i = 0; i < 128; ++i)
                    for (int j = 0; j < 128; ++j) {
                        const float u = glm::mix(c.cell.x, c.cell.z, (float(i) + 0.37f) / 128.0f);
                        const float v = glm::mix(c.cell.y, c.cell.w, (float(j) + 0.61f) / 128.0f);
                        if (!inside(r, u, v)) {
                            ASSERT_LT(sample(l, u, v), float(kept)) << c.name << ": level " << finer << " keeps " << u
                                                                    << ", " << v << " outside level " << level;
                        }
                    }
                for (uint32_t y = 0; y < l.height; ++y)
                    for (uint32_t x = 0; x < l.width; ++x) {
                        const float u = (float(x) + 0.5f) / float(l.width), v = (float(y) + 0.5f) / float(l.height);
                        if (alpha(l, int(x), int(y)) >= kept && inside(c.cell, u, v)) {
                            ASSERT_TRUE(inside(r, u, v))
                                << c.name << ": texel " << x << ", " << y << " of level " << finer;
                        }
                    }
            }
        }
    }
}
