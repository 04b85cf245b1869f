#pragma once
#include "render/D3DObject.h"
#include "ui/UIRenderer.h"
#include <memory>

// The widgets' drawing on the device: the quad shaders ("Shaders/quadTexture.hlsl",
// "Shaders/quadColor.hlsl") and textures through the ContentManager, text
// through Text. Made after the content and shader managers.
class UIGpuRenderer : public UIRenderer, public D3DObject {
public:
    UIGpuRenderer();
    ~UIGpuRenderer() override;

    void beginFrame(const float projection[16], float clientWidth, float clientHeight) override;
    TextureHandle acquireTexture(const std::string& path) override;
    void releaseTexture(TextureHandle texture) override;
    void drawTexturedQuad(TextureHandle texture, const Rect& rect, const float topLeftUV[2], const float uvOffset[2],
                          const float* alpha) override;
    void drawColorQuad(const Rect& rect, const float color[4]) override;
    void selectFont(const std::wstring& family, int pointSize) override;
    void measureText(const std::wstring& text, float& width, float& height) override;
    void drawText(float x, float y, const std::wstring& text, const float color[4], float opacity,
                  bool centered) override;
    bool hasGlyph(wchar_t c) override;

private:
    struct Gpu;
    std::unique_ptr<Gpu> gpu;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float lastAlpha = 1.0f;
};
