#include <gtest/gtest.h>

#include <cmath>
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
