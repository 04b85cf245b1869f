#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "environment/Sky.h"
#include "environment/WorldTimer.h"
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

    std::unique_ptr<Sky> sky;
    WorldTimer clock;
};

TEST_F(SkyGpuTest, NoonSkyIsBrighterThanMidnight) {
    sky = std::make_unique<Sky>(*renderer);
    sky->setClock(&clock);
    sky->initialize();
    ASSERT_TRUE(errors.empty()) << errors.front();
    renderer->addRenderable(&sky->geometryPass());
    renderer->addSecondaryRenderable(&sky->forwardPass());

    const float noon = skyBrightnessAt(1200.0f);
    const float midnight = skyBrightnessAt(0.0f);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_GT(noon, 0.15f);
    EXPECT_LT(midnight, 0.1f);
    EXPECT_GT(noon, midnight * 4.0f) << "noon " << noon << " midnight " << midnight;
}

}
