#pragma once
#include <functional>
#include <string>

// What widgets draw and measure through: textured and flat quads in window
// pixels (y from the bottom, as the orthographic projection expects), text
// in window pixels (y from the top), counted texture handles, and the fonts
// of the text layer. The game uses the GPU implementation; tests record.
// Each UIManager is given the one it draws through; widgets reach it there.
class UIRenderer {
public:
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    using TextureHandle = void*;

    virtual ~UIRenderer() = default;

    // Once per UIManager::Render before the tree; projection is column-major.
    virtual void beginFrame(const float projection[16], float clientWidth, float clientHeight) {}
    virtual void endFrame() {}

    // A counted reference to the texture at the path, or null when it cannot
    // be loaded. Every non-null result is given back with releaseTexture.
    virtual TextureHandle acquireTexture(const std::string& path) = 0;
    virtual void releaseTexture(TextureHandle texture) = 0;

    // alpha null: the textured shader keeps the opacity the previous textured
    // draw set.
    virtual void drawTexturedQuad(TextureHandle texture, const Rect& rect, const float topLeftUV[2],
                                  const float uvOffset[2], const float* alpha) = 0;
    virtual void drawColorQuad(const Rect& rect, const float color[4]) = 0;

    virtual void selectFont(const std::wstring& family, int pointSize) = 0;
    // Width and height of the text in the current font; (0, 0) without one.
    virtual void measureText(const std::wstring& text, float& width, float& height) = 0;
    // Colour is multiplied by opacity; centred draws centre on the point.
    virtual void drawText(float x, float y, const std::wstring& text, const float color[4], float opacity,
                          bool centered) = 0;
    virtual bool hasGlyph(wchar_t c) = 0;

    // Interface sounds by name ("MouseOver"); nothing until a sound system
    // wires itself in.
    virtual void playSound(const std::wstring& name) {
        if (soundHook)
            soundHook(name);
    }
    // Stops every voice of the named sound (the lobby's countdown).
    virtual void stopSound(const std::wstring& name) {
        if (stopSoundHook)
            stopSoundHook(name);
    }
    std::function<void(const std::wstring&)> soundHook;
    std::function<void(const std::wstring&)> stopSoundHook;
};
