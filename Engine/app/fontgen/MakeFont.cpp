// Makes the engine's sprite-font files from a TrueType font:
//   vorrick_makefont <output folder> <file stem> <font.ttf> <point size>...
// writes <stem>_<size>.spritefont for each size: printable ASCII and the
// Latin-1 letters, white glyphs with premultiplied coverage in an RGBA8
// texture, '?' standing in for missing characters.
#include "render/SpriteFont.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
// One glyph's metrics in whole pixels and its own tightly packed coverage, width bytes per row, so
// it stays valid when the next glyph is loaded.
struct Rendered {
    uint32_t character;
    int width, height, left, top, advance;
    std::vector<uint8_t> coverage;
};

// Renders the glyphs first, places them second and copies them last, because the texture's height
// is known only after packing. Returns false if the size can't be set or the file can't be
// written.
bool makeFont(FT_Face face, int pointSize, const std::string& path) {
    // FreeType takes the size in 1/64 points, and a width of 0 means the same as the height. At 96
    // dpi, 12 points give 768 units and 12 * 96 / 72 = 16 pixels.
    if (FT_Set_Char_Size(face, 0, pointSize * 64, 96, 96) != 0)
        return false;
    std::vector<uint32_t> characters;
    for (uint32_t c = 32; c < 127; ++c)
        characters.push_back(c);
    for (uint32_t c = 160; c < 256; ++c)
        characters.push_back(c);

    std::vector<Rendered> glyphs;
    for (uint32_t c : characters) {
        // Index 0 means the font has no glyph for the character, which is then left out. The space
        // is exempt and is tried anyway.
        if (FT_Get_Char_Index(face, c) == 0 && c != 32)
            continue;
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
            continue;
        // The slot belongs to the face and is overwritten by the next FT_Load_Char, hence the
        // copies below.
        const FT_GlyphSlot g = face->glyph;
        Rendered r;
        r.character = c;
        r.width = static_cast<int>(g->bitmap.width);
        r.height = static_cast<int>(g->bitmap.rows);
        r.left = g->bitmap_left;
        r.top = g->bitmap_top;
        // The advance is in 1/64 pixels; the shift drops the fraction, so 650 becomes 10.
        r.advance = static_cast<int>(g->advance.x >> 6);
        r.coverage.resize(static_cast<size_t>(r.width) * r.height);
        // Source rows are pitch bytes apart, which can be more than the width, so the copy goes by
        // row and drops the padding.
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                r.coverage[y * r.width + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
        glyphs.push_back(std::move(r));
    }

    // Shelf packing into a texture 512 pixels wide.
    const int textureWidth = 512;
    int x = 1, y = 1, shelf = 0;
    // Runs parallel to glyphs: places[i] is the top left corner of glyphs[i].
    std::vector<std::pair<int, int>> places;
    for (const auto& g : glyphs) {
        // The extra 1 keeps an empty column at the right edge. At x = 500 a glyph 11 wide fits
        // (512), while one 12 wide (513) starts a new shelf below the tallest glyph of this one.
        if (x + g.width + 1 > textureWidth) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        places.emplace_back(x, y);
        x += g.width + 1;
        shelf = std::max(shelf, g.height);
    }
    // Closes the last shelf with an empty row: y = 1 and a shelf of 20 give 22 rows.
    const int textureHeight = y + shelf + 1;

    SpriteFont font;
    font.textureWidth = textureWidth;
    font.textureHeight = static_cast<uint32_t>(textureHeight);
    font.textureFormat = 28;
    font.rowPitch = textureWidth * 4;
    font.rowCount = font.textureHeight;
    // Zero fill leaves the gaps between glyphs fully transparent.
    font.pixels.assign(static_cast<size_t>(font.rowPitch) * font.rowCount, 0);
    font.lineSpacing = static_cast<float>(face->size->metrics.height >> 6);
    font.defaultCharacter = '?';
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const auto& g = glyphs[i];
        const auto [px, py] = places[i];
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                const uint8_t a = g.coverage[gy * g.width + gx];
                uint8_t* texel = &font.pixels[(static_cast<size_t>(py + gy) * textureWidth + px + gx) * 4];
                texel[0] = texel[1] = texel[2] = texel[3] = a;
            }
        SpriteFont::Glyph out;
        out.character = g.character;
        out.left = px;
        out.top = py;
        out.right = px + g.width;
        out.bottom = py + g.height;
        out.xOffset = static_cast<float>(g.left);
        // Turns the height above the baseline into a distance down from the line's top: ascender
        // 15 and top 12 give 3.
        out.yOffset = static_cast<float>(ascender - g.top);
        // Holds what is left of the advance after the offset and the width: 10 - 1 - 8 = 1. It is
        // negative when a glyph reaches past its advance.
        out.xAdvance = static_cast<float>(g.advance - g.left - g.width);
        font.glyphs.push_back(out);
    }
    const std::vector<uint8_t> bytes = SpriteFont::serialize(font);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}
}

// Exits with 2 for missing arguments, and with 1 if FreeType, the font or at least one size
// failed.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <output folder> <file stem> <font.ttf> <point size>...\n", argv[0]);
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return 1;
    FT_Face face;
    if (FT_New_Face(library, argv[3], 0, &face) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[3]);
        return 1;
    }
    int status = 0;
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string path = std::string(argv[1]) + "/" + argv[2] + "_" + std::to_string(size) + ".spritefont";
        // atoi gives 0 for text that is no number, so such an argument fails here too. The loop
        // goes on, and the other sizes are still written.
        if (size <= 0 || !makeFont(face, size, path)) {
            std::fprintf(stderr, "failed: %s\n", path.c_str());
            status = 1;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return status;
}
