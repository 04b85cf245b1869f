#pragma once
#include "render/D3DObject.h"
#include <memory>
#include <string>

class SpriteFont;

// Draws glyph quads of sprite fonts in one batch on the immediate context
// (premultiplied opacity, pixels from the top left of the back buffer).
// Without a device every call does nothing, so text layout runs headless.
// Begin/end are checked as the kit checks them and raise the same errors.
class SpriteBatch : public D3DObject {
public:
    SpriteBatch();
    ~SpriteBatch() override;

    void begin();
    void end();
    void drawString(SpriteFont& font, const std::wstring& text, float x, float y, const float color[4]);
    bool inBatch() const { return open; }
    // Glyph quads queued since begin (tests).
    size_t queuedQuads() const;

private:
    struct Gpu;
    std::unique_ptr<Gpu> gpu;
    bool open = false;
};
