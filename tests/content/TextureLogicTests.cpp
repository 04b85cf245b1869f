/*
 * Exercises the texture name and format lookups, then the CPU image operations from mip building
 * through BC1 compression and DDS files to premultiplied alpha. The images come from rgba() as one
 * uncompressed level, and ImageOps changes them in place and reports failure by its return value.
 * Order matters: mips are built from plain RGBA texels, so generateMips runs before compress, and
 * a test that needs the uncompressed bytes later has to copy them first.
 */
#include <cstring>

#include "support/TempAssetsTest.h"
#include "core/FileSystem.h"
#include "render/ImageOps.h"
#include "render/TextureLoader.h"
#include "render/TextureType.h"

TEST(TextureNames, TypesAndLinearFormats) {
    // Names match by exact case, so "diffuse" is unknown and gives -1. In the other direction -1
    // and the out-of-range 9 both give "Invalid".
    EXPECT_EQ(textureTypeFromString(L"Diffuse"), 0);
    EXPECT_EQ(textureTypeFromString(L"Normal"), 3);
    EXPECT_EQ(textureTypeFromString(L"diffuse"), -1);
    EXPECT_EQ(textureTypeToString(2), L"Glow");
    EXPECT_EQ(textureTypeToString(-1), L"Invalid");
    EXPECT_EQ(textureTypeToString(9), L"Invalid");
    // The last two pairs map to themselves. 28 is also the result for 29, so applying the mapping
    // twice changes nothing further.
    const std::pair<int, int> pairs[] = {{29, 28}, {72, 71}, {75, 74}, {78, 77}, {91, 87},
                                         {93, 88}, {99, 98}, {28, 28}, {10, 10}};
    for (auto [in, out] : pairs)
        EXPECT_EQ(int(TextureLoader::linearFormatOf(gpu::GpuFormat(in))), out) << in;
}

namespace {
// Builds a tightly packed image with one level. Red rises by 7 per texel and wraps as a byte
// (texel 37 gives 259, stored as 3), so neighbouring texels differ while green, blue and alpha
// stay constant.
TextureImage rgba(uint32_t w, uint32_t h, uint8_t alpha) {
    TextureImage img;
    img.format = gpu::eFormatR8G8B8A8Unorm;
    TextureImage::Level l;
    l.width = w;
    l.height = h;
    l.rowPitch = w * 4;
    l.slicePitch = w * h * 4;
    for (uint32_t i = 0; i < w * h; ++i)
        l.pixels.insert(l.pixels.end(), {uint8_t(i * 7), 100, 200, alpha});
    img.levels.push_back(l);
    return img;
}

// Decodes the alpha of texel i of a BC1 block: 0 only for index 3 in 3-colour mode.
bool transparentTexel(const uint8_t* block, int i) {
    uint16_t c0, c1;
    uint32_t indices;
    std::memcpy(&c0, block, 2);
    std::memcpy(&c1, block + 2, 2);
    std::memcpy(&indices, block + 4, 4);
    // The order of the two endpoints selects the mode: c0 <= c1 means three colours plus
    // transparent. Indices take two bits per texel, lowest first, so texel 5 sits in bits 10 and
    // 11.
    return c0 <= c1 && ((indices >> (i * 2)) & 3) == 3;
}
}  // namespace

using TextureFileTest = TempAssetsTest;

// A prepared image written as DDS reads back level for level; foreign or
// truncated files are refused.
TEST_F(TextureFileTest, DdsRoundTripsAndRefusesBadFiles) {
    TextureImage img = rgba(8, 4, 255);
    ASSERT_TRUE(ImageOps::generateMips(img));
    // 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(img.mipCount(), 4u);
    // Only the top level has sides that are multiples of 4 here; the smaller mips are accepted and
    // still take a whole block.
    ASSERT_TRUE(ImageOps::compress(img, gpu::eFormatBC1UnormSrgb, 1.0f / 256));
    ASSERT_TRUE(ImageOps::writeDds(full("x.dds"), img));
    TextureImage back;
    ASSERT_TRUE(ImageOps::readDds(full("x.dds"), back));
    EXPECT_EQ(back.format, gpu::eFormatBC1UnormSrgb);
    ASSERT_EQ(back.mipCount(), 4u);
    for (uint32_t m = 0; m < 4; ++m)
        EXPECT_EQ(back.levels[m].pixels, img.levels[m].pixels) << m;

    std::string bytes;
    ASSERT_TRUE(FileSystem::readFile(full("x.dds"), bytes));
    // In order: one byte short of the pixel data, cut inside the header, the right magic with no
    // header behind it, and a complete file with the wrong magic.
    const std::string broken[] = {bytes.substr(0, bytes.size() - 1), bytes.substr(0, 60), "DDS nonsense",
                                  std::string("XDS ") + bytes.substr(4)};
    for (const std::string& b : broken) {
        write("bad.dds", b);
        EXPECT_FALSE(ImageOps::readDds(full("bad.dds"), back)) << b.size();
    }
}

// Fully transparent texels survive compression (1-bit alpha); opaque blocks
// have no transparent texel.
TEST(TextureCompression, TransparentTexelsStayTransparent) {
    TextureImage img = rgba(4, 4, 255);
    // Alpha byte of texel 5, the second texel of the second row.
    img.levels[0].pixels[5 * 4 + 3] = 0;
    ASSERT_TRUE(ImageOps::compress(img, gpu::eFormatBC1Unorm, 1.0f / 256));
    // One 4x4 block of BC1 takes 8 bytes, down from 64.
    ASSERT_EQ(img.levels[0].pixels.size(), 8u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(transparentTexel(img.levels[0].pixels.data(), i), i == 5) << i;
    TextureImage odd = rgba(6, 4, 255);
    EXPECT_FALSE(ImageOps::compress(odd, gpu::eFormatBC1Unorm, 1.0f / 256)) << "sides must be multiples of 4";
    TextureImage opaque = rgba(4, 4, 255);
    ASSERT_TRUE(ImageOps::compress(opaque, gpu::eFormatBC1Unorm, 1.0f / 256));
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(transparentTexel(opaque.levels[0].pixels.data(), i));
}

// Decoding BC1: both palette modes texel for texel, a compressed chain
// (levels below a block included) back at its sizes and close to its
// source, the sRGB twin kept, and blocks short of their level refused.
TEST(TextureCompression, DecodesBothModesAndChains) {
    // With c0 > c1 indices 2 and 3 are blends by thirds: 2 * 255 / 3 = 170 and 255 / 3 = 85. With
    // the endpoints swapped, index 2 is the midpoint 127 and index 3 is transparent black.
    struct Case {
        uint16_t c0, c1;
        uint8_t expected[4][4];  // the texels of indices 0 to 3
    } cases[] = {
        {0xF800, 0x001F, {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        TextureImage img;
        img.format = gpu::eFormatBC1Unorm;
        TextureImage::Level l;
        l.width = l.height = 4;
        // Pitches count blocks, here a single one of 8 bytes. Endpoints are stored low byte first,
        // and 0xE4 is 11 10 01 00 in binary, which read from the low end gives indices 0, 1, 2, 3.
        l.rowPitch = 8;
        l.slicePitch = 8;
        // Row 0 holds indices 0, 1, 2, 3; the other rows index 3.
        l.pixels = {uint8_t(c.c0), uint8_t(c.c0 >> 8), uint8_t(c.c1), uint8_t(c.c1 >> 8), 0xE4, 0xFF, 0xFF, 0xFF};
        img.levels.push_back(l);
        ASSERT_TRUE(ImageOps::decompress(img));
        EXPECT_EQ(img.format, gpu::eFormatR8G8B8A8Unorm);
        ASSERT_EQ(img.levels[0].pixels.size(), 64u);
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(img.levels[0].pixels[i * 4 + k], c.expected[i < 4 ? i : 3][k]) << c.c0 << " texel " << i;
    }

    // One colour throughout, so that only the 5:6:5 rounding stands between.
    TextureImage chain = rgba(8, 4, 255);
    for (size_t b = 0; b < chain.levels[0].pixels.size(); b += 4)
        chain.levels[0].pixels[b] = 96;
    ASSERT_TRUE(ImageOps::generateMips(chain));
    // Copied because compress and decompress both overwrite chain.
    const TextureImage source = chain;
    ASSERT_TRUE(ImageOps::compress(chain, gpu::eFormatBC1UnormSrgb, 1.0f / 256));
    ASSERT_TRUE(ImageOps::decompress(chain));
    EXPECT_EQ(chain.format, gpu::eFormatR8G8B8A8UnormSrgb);
    ASSERT_EQ(chain.mipCount(), source.mipCount());
    for (uint32_t m = 0; m < chain.mipCount(); ++m) {
        ASSERT_EQ(chain.levels[m].pixels.size(), source.levels[m].pixels.size()) << m;
        // Red 96 rounds to step 12 of 31 and returns as about 99; blue 200 rounds to step 24 and
        // returns as about 198. Both stay within the tolerance of 4.
        for (size_t b = 0; b < source.levels[m].pixels.size(); ++b)
            EXPECT_NEAR(chain.levels[m].pixels[b], source.levels[m].pixels[b], 4) << m << " byte " << b;
    }

    TextureImage shortLevel = rgba(8, 8, 255);
    ASSERT_TRUE(ImageOps::compress(shortLevel, gpu::eFormatBC1Unorm, 1.0f / 256));
    // 8x8 needs four blocks, 32 bytes; 24 leaves three.
    shortLevel.levels[0].pixels.resize(24);
    EXPECT_FALSE(ImageOps::decompress(shortLevel)) << "three of four blocks";
    TextureImage plain = rgba(4, 4, 255);
    EXPECT_FALSE(ImageOps::decompress(plain)) << "not compressed";
}

TEST(TextureProcessing, PremultiplyAndMips) {
    TextureImage img = rgba(2, 1, 128);
    ASSERT_TRUE(ImageOps::premultiply(img));
    EXPECT_EQ(img.levels[0].pixels[1], 50);   // 100 * 128 / 255
    EXPECT_EQ(img.levels[0].pixels[3], 128);  // opacity stays
    // Sides halve rounding down but stop at 1, so odd sizes are accepted and the chain ends once
    // both sides are 1.
    TextureImage chain = rgba(5, 3, 255);
    ASSERT_TRUE(ImageOps::generateMips(chain));
    EXPECT_EQ(chain.mipCount(), 3u);  // 5x3, 2x1, 1x1
    EXPECT_EQ(chain.levels[2].width, 1u);
}
