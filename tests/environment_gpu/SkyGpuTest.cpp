#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "environment/Sky.h"
#include "environment/WorldTimer.h"
#include "render/DirectionalLight.h"
#include "render/LightManager.h"
#include "support_gpu/FrameGpuTest.h"

namespace {

class SkyGpuTest : public FrameGpuTest {
protected:
    void SetUp() override {
        FrameGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        camera.position = {0, 5, 0};
        camera.pitch = -0.4f;  // looking up into the sky
        startRenderer();
    }
    void TearDown() override {
        sky.reset();
        FrameGpuTest::TearDown();
    }

    // Mean linear brightness of the lit picture (the HDR diffuse buffer)
    // after one frame at the clock value.
    float skyBrightnessAt(float clockValue) {
        clock.setTime(clockValue);
        renderer->Render(&camera);
        const std::vector<uint8_t> bytes = litPicture();
        const size_t pixels = bytes.size() / 8;
        EXPECT_EQ(pixels, 320u * 180u);
        double sum = 0;
        for (size_t i = 0; i < pixels; ++i) {
            const glm::vec3 c = litPixel(bytes, i);
            sum += double(c.r) + double(c.g) + double(c.b);
        }
        return float(sum / double(pixels * 3));
    }

    void startSky() {
        sky = std::make_unique<Sky>(*renderer);
        sky->setClock(&clock);
        sky->initialize();
        ASSERT_TRUE(errors.empty()) << errors.front();
        renderer->addRenderable(&sky->geometryPass());
        renderer->addSecondaryRenderable(&sky->forwardPass());
    }
    void lookAlong(const glm::vec3& d) {
        camera.yaw = std::atan2(d.x, -d.z);
        camera.pitch = -std::atan2(d.y, std::hypot(d.x, d.z));
        camera.update();
    }

    std::unique_ptr<Sky> sky;
    WorldTimer clock;
};

TEST_F(SkyGpuTest, NoonSkyIsBrighterThanMidnight) {
    ASSERT_NO_FATAL_FAILURE(startSky());

    const float noon = skyBrightnessAt(1200.0f);
    const float midnight = skyBrightnessAt(0.0f);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_GT(noon, 0.15f);
    EXPECT_LT(midnight, 0.1f);
    EXPECT_GT(noon, midnight * 4.0f) << "noon " << noon << " midnight " << midnight;
}

// The moon and the stars are their pictures: a red moon shows red where
// it stands, and a star mask full of green stars turns the night sky green.
TEST_F(SkyGpuTest, TheMoonAndTheStarsAreDrawnFromTheirTextures) {
    writeFlatImage("Sky/Moon.tga", 255, 0, 0);
    writeFlatImage("Sky/MoonFilter.tga", 255, 255, 255);
    writeFlatImage("Sky/starsmask.tga", 255, 255, 255);
    writeFlatImage("Sky/starstextures.tga", 0, 255, 0);
    ASSERT_NO_FATAL_FAILURE(startSky());
    // An eighth into the day: night, the moon high in the sky, where the
    // sun's light points (the sun lies opposite it).
    clock.setTime(clock.dayLength / 8);
    renderer->Render(&camera);  // the lights follow the clock
    glm::vec3 toMoon(0.0f, -1.0f, 0.0f);
    for (const DirectionalLight* light : renderer->getLightManager().getDirectionalLights())
        if (light->direction.y > toMoon.y)
            toMoon = light->direction;
    ASSERT_GT(toMoon.y, 0.5f);
    lookAlong(toMoon);
    renderer->Render(&camera);
    // Only the moon can be red: the stars are green, the night sky blue.
    const std::vector<uint8_t> picture = litPicture();
    float reddest = -1.0f;
    for (size_t i = 0; i < size_t(kFrameWidth) * kFrameHeight; ++i) {
        const glm::vec3 c = litPixel(picture, i);
        reddest = std::max(reddest, c.r - std::max(c.g, c.b));
    }
    EXPECT_GT(reddest, 0.5f) << "no red moon";
    const glm::vec3 sky = lit(kFrameWidth / 8, kFrameHeight / 8);
    EXPECT_GT(sky.g, sky.r * 2.0f + 0.05f) << "green stars: " << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_GT(sky.g, sky.b * 2.0f + 0.05f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// With 3-D clouds off the dome lays its 2-D cloud layers over the noon sky:
// against a dome whose layers hold no cloud, overhead turns from blue
// towards the clouds' white, with their texture.
TEST_F(SkyGpuTest, WithoutThreeDimensionalCloudsTheDomeShowsItsCloudLayer) {
    config.renderClouds = false;
    camera.pitch = -1.2f;
    camera.update();
    auto overhead = [&](bool emptyLayers) {
        for (const char* name : {"Sky/cloud1_diff.tga", "Sky/cloud2_diff.tga", "Sky/cloud3_diff.tga",
                                 "Sky/cloud1_bump.tga", "Sky/cloud2_bump.tga", "Sky/cloud3_bump.tga"}) {
            std::error_code ec;
            std::filesystem::remove(folder / name, ec);
            if (emptyLayers)
                writeFlatImage(name, 255, 255, 255, 0);
        }
        renderer->clearRenderables();
        sky.reset();
        startSky();
        clock.setTime(1200.0f);
        renderer->Render(&camera);
        const std::vector<uint8_t> bytes = litPicture();
        double blueness = 0, sum = 0, sumSq = 0;
        const size_t pixels = bytes.size() / 8;
        for (size_t i = 0; i < pixels; ++i) {
            const glm::vec3 c = litPixel(bytes, i);
            blueness += double(c.b - c.r);
            const double l = double(c.r + c.g + c.b);
            sum += l;
            sumSq += l * l;
        }
        const double mean = sum / double(pixels);
        return std::pair<double, double>{blueness / double(pixels), std::sqrt(sumSq / double(pixels) - mean * mean)};
    };
    const double blueEmpty = overhead(true).first;
    const auto [blueLayers, spreadLayers] = overhead(false);
    EXPECT_LT(blueLayers, blueEmpty * 0.8) << blueLayers << " vs " << blueEmpty;
    EXPECT_GT(spreadLayers, 0.1) << "the layers have texture, not a flat wash";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}
