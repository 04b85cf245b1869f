/*
 * Turns draw calls into entries of public lists that a test reads instead of pixels; each list
 * keeps call order, but the order between quads and texts is not kept. Texture handles are
 * pointers to stored path strings, which the quad and release calls cast back to recover the path.
 * Call selectFont before measuring or drawing text: until then the size is 0 and text measures
 * nothing.
 */
#pragma once
#include "ui/UIRenderer.h"
#include <deque>
#include <map>
#include <string>
#include <vector>

// Records every draw and answers text metrics from a fixed rule: each
// character is half the point size wide, a line is the point size high.
class RecordingRenderer : public UIRenderer {
public:
    struct Quad {
        std::string texture;  // empty for flat quads
        Rect rect;
        bool alphaSet = false;
        float alpha = 0.0f;
        float color[4] = {0, 0, 0, 0};
    };
    struct TextDraw {
        float x, y;
        std::wstring text;
        float color[4];
        float opacity;
        bool centered;
        int pointSize;
    };

    TextureHandle acquireTexture(const std::string& path) override {
        // Such a path gets a null handle and no count, so a test can drive the caller's failed
        // load.
        if (path.find("missing") != std::string::npos)
            return nullptr;
        ++references[path];
        // Growing a deque at its end leaves its elements in place, so earlier handles stay valid.
        // A repeated path gets a new handle but shares one count.
        names.push_back(path);
        return &names.back();
    }
    void releaseTexture(TextureHandle texture) override { --references[*static_cast<std::string*>(texture)]; }
    void drawTexturedQuad(TextureHandle texture, const Rect& rect, const float*, const float*,
                          const float* alpha) override {
        Quad q;
        q.texture = *static_cast<std::string*>(texture);
        q.rect = rect;
        // Tells an absent alpha from an explicit 0, since both store 0 below.
        q.alphaSet = alpha != nullptr;
        q.alpha = alpha ? *alpha : 0.0f;
        quads.push_back(q);
    }
    void drawColorQuad(const Rect& rect, const float color[4]) override {
        Quad q;
        q.rect = rect;
        for (int i = 0; i < 4; ++i)
            q.color[i] = color[i];
        quads.push_back(q);
    }
    void selectFont(const std::wstring& family, int size) override {
        font = family;
        pointSize = size;
    }
    void measureText(const std::wstring& text, float& width, float& height) override {
        // At size 20, "abcd" is 0.5 * 20 * 4 = 40 wide and 20 high.
        width = 0.5f * pointSize * static_cast<float>(text.size());
        height = text.empty() ? 0.0f : static_cast<float>(pointSize);
    }
    void drawText(float x, float y, const std::wstring& text, const float color[4], float opacity,
                  bool centered) override {
        TextDraw t{x, y, text, {color[0], color[1], color[2], color[3]}, opacity, centered, pointSize};
        texts.push_back(t);
    }
    bool hasGlyph(wchar_t c) override { return c >= 32 && c < 127; }
    void playSound(const std::wstring& name) override { sounds.push_back(name); }
    void stopSound(const std::wstring& name) override { stoppedSounds.push_back(name); }

    std::vector<Quad> quads;
    std::vector<TextDraw> texts;
    std::vector<std::wstring> sounds;
    std::vector<std::wstring> stoppedSounds;
    std::map<std::string, int> references;
    std::wstring font;
    int pointSize = 0;

private:
    std::deque<std::string> names;
};
