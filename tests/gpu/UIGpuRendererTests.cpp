#include "support_gpu/EngineGpuTest.h"
#include "ui/UIGpuRenderer.h"

#include <cstdint>
#include <string>

namespace {
// An uncompressed 32-bit picture of one BGRA texel.
std::string onePixelTga(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    std::string t(18, '\0');
    t[2] = 2;   // true colour
    t[12] = 1;  // width
    t[14] = 1;  // height
    t[16] = 32;
    t[17] = 8;  // alpha bits
    t += std::string{char(b), char(g), char(r), char(a)};
    return t;
}
}  // namespace

// The widgets' quads go through the engine's shaders and content: a flat
// quad in the left half, a half-transparent picture in the right half.
TEST_F(EngineGpuTest, WidgetQuadsDrawThroughTheEngineShaders) {
    UIGpuRenderer ui;
    std::shared_ptr<gpu::RenderTargetView> rtv;
    const uint32_t w = 64, h = 32;
    auto target = bindTarget(w, h, rtv);
    // Pixels, y from the bottom, to clip space (row vectors).
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    ui.beginFrame(projection, float(w), float(h));

    const float red[4] = {1, 0, 0, 1};
    ui.drawColorQuad({0, 0, 32, 32}, red);
    UIRenderer::TextureHandle picture = ui.acquireTexture(write("green.tga", onePixelTga(0, 255, 0, 255)));
    ASSERT_NE(picture, nullptr);
    const float topLeft[2] = {0, 0}, extent[2] = {1, 1}, half = 0.5f;
    ui.drawTexturedQuad(picture, {32, 0, 32, 32}, topLeft, extent, &half);
    const std::vector<uint8_t> bytes = readBack(target.get());
    ui.releaseTexture(picture);

    ASSERT_EQ(bytes.size(), size_t(w * h * 4));
    auto pixel = [&](uint32_t x, uint32_t y) { return &bytes[(y * w + x) * 4]; };
    for (uint32_t y : {1u, 16u, 30u}) {
        const uint8_t* left = pixel(8, y);
        EXPECT_EQ(left[0], 255);
        EXPECT_EQ(left[1], 0);
        const uint8_t* right = pixel(48, y);
        EXPECT_EQ(right[0], 0);
        EXPECT_NEAR(right[1], 128, 2) << "the picture's opacity scales its colour over the cleared target";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}
