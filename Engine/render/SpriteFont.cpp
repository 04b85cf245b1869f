/*
 * Loads bitmap fonts from a byte buffer or file, writes them back in the same layout, finds glyphs
 * and measures text. fromFile hands its bytes to fromMemory, which parses them in file order
 * through a bounds-checked Reader, validates sizes and then sorts the glyph table. Lookups are
 * binary searches over the low 16 bits of each character, so they hold only while the table stays
 * sorted by that key. Measuring walks the text through forEachGlyph, so it shares its pen
 * movement.
 */
#include "render/SpriteFont.h"
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <stdexcept>

namespace {
constexpr char kMagic[8] = {'D', 'X', 'T', 'K', 'f', 'o', 'n', 't'};
constexpr uint32_t kMaxTextureSide = 16384;

// Holds a reference to the bytes, so the vector must outlive the reader. pos never passes the end,
// because a failed read throws before moving it.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : bytes(b) {}
    void read(void* out, size_t n) {
        // Compared with what is left rather than as pos + n, which could wrap for a huge n.
        if (n > bytes.size() - pos)
            throw std::runtime_error("End of file");
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
    }
    uint32_t u32() {
        uint8_t b[4];
        read(b, 4);
        // Builds the value from little-endian bytes whatever the host order: 00 01 00 00 gives
        // 256.
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    size_t remaining() const { return bytes.size() - pos; }

private:
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;
};

// Counterpart of Reader::u32, lowest byte first.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}
}

std::unique_ptr<SpriteFont> SpriteFont::fromMemory(const std::vector<uint8_t>& bytes) {
    Reader r(bytes);
    char magic[8];
    r.read(magic, 8);
    if (std::memcmp(magic, kMagic, 8) != 0)
        throw std::runtime_error("Not a MakeSpriteFont output binary");
    auto font = std::make_unique<SpriteFont>();
    const uint32_t count = r.u32();
    // A glyph record is eight 4-byte fields, 32 bytes. Bounding the count first keeps a bad one
    // from causing a huge resize: with 320 bytes left, at most 10 glyphs pass.
    if (count > r.remaining() / 32)
        throw std::runtime_error("End of file");
    font->glyphs.resize(count);
    for (auto& g : font->glyphs) {
        g.character = r.u32();
        g.left = r.i32();
        g.top = r.i32();
        g.right = r.i32();
        g.bottom = r.i32();
        g.xOffset = r.f32();
        g.yOffset = r.f32();
        g.xAdvance = r.f32();
    }
    font->lineSpacing = r.f32();
    font->defaultCharacter = r.u32() & 0xFFFF;
    font->textureWidth = r.u32();
    font->textureHeight = r.u32();
    font->textureFormat = r.u32();
    font->rowPitch = r.u32();
    font->rowCount = r.u32();
    if (font->textureWidth > kMaxTextureSide || font->textureHeight > kMaxTextureSide)
        throw std::runtime_error("Font texture too large");
    // Only uncompressed 32-bit texels are drawn (RGBA8 and BGRA8).
    if (font->textureFormat != 28 && font->textureFormat != 87)
        throw std::runtime_error("Unsupported font texture format");
    // A row may carry padding but not be shorter than its texels: a width of 256 needs a pitch of
    // at least 1024.
    if (font->rowCount != font->textureHeight || font->rowPitch < font->textureWidth * 4)
        throw std::runtime_error("Font texture rows do not match its size");
    // Multiplied in 64 bits, since pitch times rows can exceed 32 bits.
    const uint64_t dataBytes = uint64_t(font->rowPitch) * font->rowCount;
    if (dataBytes > r.remaining())
        throw std::runtime_error("End of file");
    font->pixels.resize(static_cast<size_t>(dataBytes));
    r.read(font->pixels.data(), font->pixels.size());
    for (const auto& g : font->glyphs) {
        // right and bottom are exclusive edges, so they may equal the texture size; empty
        // rectangles pass too.
        if (g.left < 0 || g.top < 0 || g.right < g.left || g.bottom < g.top || uint32_t(g.right) > font->textureWidth ||
            uint32_t(g.bottom) > font->textureHeight)
            throw std::runtime_error("Glyph outside the font texture");
    }
    // The table must be sorted for the binary search; sort what is given.
    std::stable_sort(font->glyphs.begin(), font->glyphs.end(),
                     [](const Glyph& a, const Glyph& b) { return (a.character & 0xFFFF) < (b.character & 0xFFFF); });
    return font;
}

std::unique_ptr<SpriteFont> SpriteFont::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromMemory(bytes);
}

// Writes the fields in the order fromMemory reads them, without checking them; glyphs go out in
// their current order.
std::vector<uint8_t> SpriteFont::serialize(const SpriteFont& font) {
    std::vector<uint8_t> out(kMagic, kMagic + 8);
    putU32(out, static_cast<uint32_t>(font.glyphs.size()));
    for (const auto& g : font.glyphs) {
        putU32(out, g.character);
        putU32(out, static_cast<uint32_t>(g.left));
        putU32(out, static_cast<uint32_t>(g.top));
        putU32(out, static_cast<uint32_t>(g.right));
        putU32(out, static_cast<uint32_t>(g.bottom));
        putF32(out, g.xOffset);
        putF32(out, g.yOffset);
        putF32(out, g.xAdvance);
    }
    putF32(out, font.lineSpacing);
    putU32(out, font.defaultCharacter);
    putU32(out, font.textureWidth);
    putU32(out, font.textureHeight);
    putU32(out, font.textureFormat);
    putU32(out, font.rowPitch);
    putU32(out, font.rowCount);
    out.insert(out.end(), font.pixels.begin(), font.pixels.end());
    return out;
}

// The pointer returned points into glyphs and is valid until that vector changes.
const SpriteFont::Glyph* SpriteFont::findGlyph(uint32_t character) const {
    auto lookup = [this](uint32_t c) -> const Glyph* {
        if (c > 0xFFFF)
            return nullptr;
        auto it = std::lower_bound(glyphs.begin(), glyphs.end(), c,
                                   [](const Glyph& g, uint32_t v) { return (g.character & 0xFFFF) < v; });
        // lower_bound gives the first entry not below c, which may be a different character, so
        // equality is checked. Of duplicates, the first one wins.
        return it != glyphs.end() && (it->character & 0xFFFF) == c ? &*it : nullptr;
    };
    if (const Glyph* g = lookup(character))
        return g;
    // A default character of 0 means there is no fallback.
    return defaultCharacter ? lookup(defaultCharacter) : nullptr;
}

// Unlike findGlyph, this ignores the default character, so it tells whether the font itself has
// the character.
bool SpriteFont::hasGlyph(uint32_t character) const {
    if (character > 0xFFFF)
        return false;
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), character,
                               [](const Glyph& g, uint32_t v) { return (g.character & 0xFFFF) < v; });
    return it != glyphs.end() && (it->character & 0xFFFF) == character;
}

void SpriteFont::measure(const std::wstring& text, float& width, float& height) const {
    width = 0.0f;
    height = 0.0f;
    forEachGlyph(text, [&](const Glyph& g, float x, float y, uint32_t c) {
        // Blanks still move the pen in forEachGlyph, but trailing ones add no width and a text of
        // blanks measures 0 by 0.
        if (std::iswspace(static_cast<wint_t>(c)))
            return;
        width = std::max(width, x + g.width());
        // A glyph reaching below its line extends the height: on the second line with spacing 20,
        // height 18 and yOffset 4 give 20 + 22 = 42.
        height = std::max(height, y + std::max(lineSpacing, g.height() + g.yOffset));
    });
}
