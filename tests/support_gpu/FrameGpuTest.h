#pragma once
#include <glm/gtc/packing.hpp>

#include <cstring>
#include <memory>

#include "render/BaseCamera.h"
#include "render/DiffuseBuffer.h"
#include "render/Renderer.h"
#include "support_gpu/EngineGpuTest.h"

// A renderer frame at 320x180 on the headless device: the back buffer, a
// published camera at the origin looking down -z, and the renderer once a
// test starts it.
class FrameGpuTest : public EngineGpuTest {
protected:
    static constexpr int kFrameWidth = 320, kFrameHeight = 180;

    void SetUp() override {
        EngineGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        useBackBuffer();
        camera.position = {0, 0, 0};
        EngineGlobals::getInstance()->camera = &camera;
    }
    void TearDown() override {
        renderer.reset();
        EngineGpuTest::TearDown();
    }

    static FrameView frameView() {
        FrameView view;
        view.width = kFrameWidth;
        view.height = kFrameHeight;
        return view;
    }
    // Makes the renderer for the view; the camera takes its projection.
    void startRenderer(FrameView view = frameView()) {
        renderer = std::make_unique<Renderer>();
        ASSERT_EQ(renderer->Initialize(view), 0);
        camera.setProjection(renderer->getView().projection);
        camera.update();
    }

    // The lit picture before tone mapping (RGBA16F, top row first).
    std::vector<uint8_t> litPicture() {
        return readBack(static_cast<gpu::Texture2D*>(renderer->getDiffuseBuffer()->getSRV()->resource().get()));
    }
    // One linear RGB pixel of a lit picture, by its index.
    static glm::vec3 litPixel(const std::vector<uint8_t>& picture, size_t index) {
        uint16_t half[3];
        std::memcpy(half, &picture[index * 8], sizeof half);
        return {glm::unpackHalf1x16(half[0]), glm::unpackHalf1x16(half[1]), glm::unpackHalf1x16(half[2])};
    }
    // How many pixels of two lit pictures of the frame differ by more than the
    // distance in colour.
    static size_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, float distance) {
        size_t n = 0;
        for (size_t p = 0; p < size_t(kFrameWidth) * kFrameHeight; ++p)
            if (glm::length(litPixel(a, p) - litPixel(b, p)) > distance)
                ++n;
        return n;
    }
    glm::vec3 lit(int x, int y) { return litPixel(litPicture(), size_t(y) * kFrameWidth + x); }
    glm::vec3 lit(glm::ivec2 at) { return lit(at.x, at.y); }

    // The pixel a point relative to the camera lands on.
    glm::ivec2 pixelOf(const glm::vec3& p) const {
        const glm::vec4 clip = renderer->getView().projection * camera.viewMatrix * glm::vec4(p, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return {int((ndc.x * 0.5f + 0.5f) * kFrameWidth), int((0.5f - ndc.y * 0.5f) * kFrameHeight)};
    }

    BaseCamera camera;
    std::unique_ptr<Renderer> renderer;
};
