#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render/FrameView.h"
#include "render/TileLightBins.h"

namespace {
PointLightBuffer lightAt(float x, float y, float z, float radius) {
    PointLightBuffer l{};
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    l.radius = radius;
    return l;
}

// A 1280 by 720 screen (160 by 90 tiles), the camera at the origin looking
// down -z.
struct Screen {
    FrameView view;
    Screen() {
        view.width = 1280;
        view.height = 720;
        view.rebuild();
    }
    TileLightBins::Rect covered(const PointLightBuffer& l) const {
        return TileLightBins::coveredTiles(l, view.projection, view.nearPlane, 1280, 720);
    }
};
}  // namespace

TEST(TileLightBinsTest, ALightCoversTheTilesItsSphereCanReach) {
    const Screen screen;
    const struct {
        const char* what;
        PointLightBuffer light;
        bool none, all;
    } cases[] = {
        {"small, ahead", lightAt(0, 0, -20, 1), false, false},
        {"behind the camera", lightAt(0, 0, 20, 1), true, false},
        {"around the camera", lightAt(0.5f, 0, 0, 3), false, true},
        {"reaching behind the near plane", lightAt(0, 0, -1, 1.5f), false, true},
        {"far to the left, out of view", lightAt(-200, 0, -20, 2), true, false},
        {"above, out of view", lightAt(0, 100, -20, 2), true, false},
        {"no radius", lightAt(0, 0, -20, 0), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TileLightBins::Rect r = screen.covered(c.light);
        EXPECT_EQ(r.empty(), c.none);
        const bool all = r.x0 == 0 && r.y0 == 0 && r.x1 == 159 && r.y1 == 89;
        EXPECT_EQ(all, c.all);
    }

    // The small light ahead: the middle tiles, and its whole outline. At 20
    // units a unit subtends about 31 pixels (720 / (2 tan 30°) / 20), so the
    // sphere spans 4 to 5 tiles either way of the middle (79-80, 44-45).
    const TileLightBins::Rect r = screen.covered(lightAt(0, 0, -20, 1));
    EXPECT_LE(r.x0, 79);
    EXPECT_GE(r.x1, 80);
    EXPECT_LE(r.y0, 44);
    EXPECT_GE(r.y1, 45);
    EXPECT_GE(r.x0, 72);
    EXPECT_LE(r.x1, 87);
    // Up is the top of the screen: a light above the middle covers lower
    // row numbers.
    const TileLightBins::Rect up = screen.covered(lightAt(0, 5, -20, 1));
    EXPECT_LT(up.y1, r.y0);
}

TEST(TileLightBinsTest, EachTileListsItsLightsInOrder) {
    const Screen screen;
    // Two lights ahead overlapping in the middle, one far right, one behind.
    const std::vector<PointLightBuffer> lights = {lightAt(-1, 0, -20, 1.5f), lightAt(1, 0, -20, 1.5f),
                                                  lightAt(11, 0, -20, 1), lightAt(0, 0, 30, 5)};
    TileLightBins bins;
    bins.bin(lights, screen.view.projection, screen.view.nearPlane, 1280, 720);
    ASSERT_EQ(bins.tilesAcross(), 160u);
    ASSERT_EQ(bins.tilesDown(), 90u);
    EXPECT_EQ(bins.lightsOf(80, 45), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(bins.lightsOf(0, 0), std::vector<uint32_t>{});
    const TileLightBins::Rect right = TileLightBins::coveredTiles(lights[2], screen.view.projection,
                                                                  screen.view.nearPlane, 1280, 720);
    EXPECT_EQ(bins.lightsOf(uint32_t(right.x0 + right.x1) / 2, uint32_t(right.y0 + right.y1) / 2),
              std::vector<uint32_t>{2});
    // Every tile's run lies inside the array, after the tile records.
    const std::vector<uint32_t>& packed = bins.getPacked();
    size_t listed = 0;
    for (size_t t = 0; t < size_t(160) * 90; ++t) {
        ASSERT_GE(packed[t * 2], 160u * 90u * 2u);
        ASSERT_LE(size_t(packed[t * 2]) + packed[t * 2 + 1], packed.size());
        listed += packed[t * 2 + 1];
    }
    EXPECT_EQ(listed, packed.size() - size_t(160) * 90 * 2);
    EXPECT_EQ(bins.binnedCount(), listed);

    // Lights only out of view bin nothing: the lighting then needs no
    // point-light loop.
    bins.bin({lights[3]}, screen.view.projection, screen.view.nearPlane, 1280, 720);
    EXPECT_EQ(bins.binnedCount(), 0u);

    // An odd size rounds the tiles up; no lights leave every tile empty.
    bins.bin({}, screen.view.projection, screen.view.nearPlane, 1281, 721);
    EXPECT_EQ(bins.tilesAcross(), 161u);
    EXPECT_EQ(bins.tilesDown(), 91u);
    EXPECT_EQ(bins.getPacked().size(), size_t(161) * 91 * 2);
    EXPECT_EQ(bins.binnedCount(), 0u);
    EXPECT_EQ(bins.lightsOf(160, 90), std::vector<uint32_t>{});
}
