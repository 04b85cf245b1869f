#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One bitmap font in the sprite-font file form: "DXTKfont", the glyph table
// sorted by character, line spacing, default character and the texture. The
// reader checks every length against what is left; measuring is CPU-only.
class SpriteFont {
public:
    struct Glyph {
        uint32_t character = 0;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        float xOffset = 0.0f;
        float yOffset = 0.0f;
        float xAdvance = 0.0f;
        float width() const { return static_cast<float>(right - left); }
        float height() const { return static_cast<float>(bottom - top); }
    };

    // Throws std::runtime_error: "End of file" for a short file, "Not a
    // MakeSpriteFont output binary" for a wrong magic, other texts for values
    // that do not fit the file (glyphs outside the texture, sizes).
    static std::unique_ptr<SpriteFont> fromMemory(const std::vector<uint8_t>& bytes);
    // Throws std::runtime_error("") when the file cannot be read.
    static std::unique_ptr<SpriteFont> fromFile(const std::string& path);
    static std::vector<uint8_t> serialize(const SpriteFont& font);

    // The glyph of a character (as a UTF-16 unit), else the default
    // character's, else none.
    const Glyph* findGlyph(uint32_t character) const;
    bool hasGlyph(uint32_t character) const;
    // Lays the text out as drawing does; characters without a glyph (and no
    // default) are skipped.
    void measure(const std::wstring& text, float& width, float& height) const;
    // Calls out for each glyph drawn: the glyph and its top-left pen position.
    template <typename F>
    void forEachGlyph(const std::wstring& text, F&& out) const;

    std::vector<Glyph> glyphs;
    float lineSpacing = 0.0f;
    uint32_t defaultCharacter = 0;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t textureFormat = 28;
    uint32_t rowPitch = 0;
    uint32_t rowCount = 0;
    std::vector<uint8_t> pixels;

    // Filled by the sprite batch on first draw (GPU texture and view).
    std::shared_ptr<void> gpuTexture;
};

template <typename F>
void SpriteFont::forEachGlyph(const std::wstring& text, F&& out) const {
    float x = 0.0f, y = 0.0f;
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c == 10) {
            x = 0.0f;
            y += lineSpacing;
            continue;
        }
        if (c == 13)
            continue;
        const Glyph* g = findGlyph(c);
        if (!g)
            continue;
        x += g->xOffset;
        if (x < 0.0f)
            x = 0.0f;
        out(*g, x, y, c);
        x += g->width() + g->xAdvance;
    }
}
