#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/packing.hpp>
#include <vector>

#include "environment/Sky.h"
#include "environment/WorldTimer.h"
#include "gpu/EngineGpuFixture.h"
#include "render/BackBuffer.h"
#include "render/BaseCamera.h"
#include "render/DiffuseBuffer.h"
#include "render/Renderer.h"

namespace {

class SkyGpuTest : public EngineGpuTest {
protected:
    void SetUp() override {
        EngineGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        D3DGlobals::getInstance()->backBuffer = new BackBuffer();
        EngineGlobals::getInstance()->camera = &camera;
        renderer = std::make_unique<Renderer>();
        FrameView view;
        view.width = 320;
        view.height = 180;
        renderer->Initialize(view);
        camera.setProjection(renderer->getView().projection);
        camera.position = {0, 5, 0};
        camera.pitch = -0.4f;  // looking up into the sky
        camera.update();
    }
    void TearDown() override {
        sky.reset();
        renderer.reset();
        EngineGlobals::getInstance()->camera = nullptr;
        delete D3DGlobals::getInstance()->backBuffer;
        D3DGlobals::getInstance()->backBuffer = nullptr;
        EngineGpuTest::TearDown();
    }

    // Mean linear brightness of the lit picture (the HDR diffuse buffer)
    // after one frame at the clock value.
    float skyBrightnessAt(float clockValue) {
        clock.setTime(clockValue);
        renderer->Render(&camera);
        auto* texture = static_cast<gpu::Texture2D*>(renderer->getDiffuseBuffer()->getSRV()->resource().get());
        std::vector<uint8_t> bytes = readBack(texture);
        const size_t pixels = bytes.size() / 8;
        EXPECT_EQ(pixels, 320u * 180u);
        double sum = 0;
        for (size_t i = 0; i < pixels; ++i) {
            uint16_t half[3];
            std::memcpy(half, &bytes[i * 8], sizeof half);
            for (uint16_t h : half)
                sum += glm::unpackHalf1x16(h);
        }
        return float(sum / double(pixels * 3));
    }

    BaseCamera camera;
    std::unique_ptr<Renderer> renderer;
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
