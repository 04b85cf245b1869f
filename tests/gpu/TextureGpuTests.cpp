/*
 * Runs texture loading against a real device and checks the pixels, mip counts, log lines and
 * files that result. Images are made in memory as small TGA files, written to disk with a chosen
 * modification time, then loaded through TextureArray, TextureLoader or the content manager. Pixel
 * checks read the GPU texture behind a shader view back into a byte vector. The caching and reload
 * tests depend on order: each sets file times explicitly before the next load, because those times
 * decide which file counts as newer.
 */
#include <chrono>
#include <filesystem>

#include "support_gpu/EngineGpuTest.h"
#include "core/StringUtils.h"
#include "render/Texture.h"
#include "render/TextureArray.h"
#include "render/TextureLoader.h"

namespace fs = std::filesystem;

namespace {
// An uncompressed 32-bit TGA, top row first, every texel one colour except
// the top-left one.
std::string tga(uint32_t w, uint32_t h, const uint8_t rgba[4], const uint8_t corner[4]) {
    // The header is 18 bytes and stays zero except for the fields set below. Width and height are
    // little-endian 16-bit values, so neither may exceed 65535.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(w & 0xFF);
    bytes[13] = char(w >> 8);
    bytes[14] = char(h & 0xFF);
    bytes[15] = char(h >> 8);
    bytes[16] = 32;
    // 0x28 combines 8 alpha bits with the top-left origin bit. Without that bit the first row
    // written would be the bottom one, and the odd corner would land there.
    bytes[17] = 0x28;
    for (uint32_t i = 0; i < w * h; ++i) {
        const uint8_t* c = i == 0 ? corner : rgba;
        // TGA stores texels as blue, green, red, alpha, so the RGBA input is swizzled here.
        bytes += char(c[2]);
        bytes += char(c[1]);
        bytes += char(c[0]);
        bytes += char(c[3]);
    }
    return bytes;
}

// Gives a file time relative to now; negative values lie in the past. Tests order files by these
// offsets instead of sleeping between writes.
fs::file_time_type at(int seconds) {
    return fs::file_time_type::clock::now() + std::chrono::seconds(seconds);
}
}  // namespace

class TextureGpuTest : public EngineGpuTest {
protected:
    std::string image(const std::string& name, uint32_t w, uint32_t h, uint8_t r = 200, uint8_t g = 100,
                      uint8_t b = 50) {
        const uint8_t colour[4] = {r, g, b, 255};
        const uint8_t corner[4] = {0, 0, 0, 255};
        std::string path = full(write(name, tga(w, h, colour, corner)));
        // Dating the source 100 seconds back makes a .dds written during the test newer than it.
        fs::last_write_time(path, at(-100));
        return path;
    }

    // Call this only after a successful create: a failed one leaves getSRV() null, and it is
    // dereferenced here.
    gpu::Texture2D* textureOf(const TextureArray& array) {
        return static_cast<gpu::Texture2D*>(array.getSRV()->resource().get());
    }
};

// A listed image is mip-mapped down to 1x1; a Texture loads without a chain.
TEST_F(TextureGpuTest, ImagesLoadWithTheirMipChain) {
    std::string path = image("wall.tga", 16, 8);
    TextureArray array;
    ASSERT_TRUE(array.create({toWide(path)}, gpu::eFormatR8G8B8A8Unorm, eNullTextureNone));
    gpu::Texture2D* t = textureOf(array);
    // 16x8 halves through 8x4, 4x2 and 2x1 to 1x1, giving five levels.
    EXPECT_EQ(t->desc().mipLevels, 5u);
    EXPECT_EQ(t->desc().arraySize, 1u);
    std::vector<uint8_t> top, level1;
    ASSERT_TRUE(context()->readTexture(t, 0, 0, top));
    EXPECT_EQ(top[0], 0) << "the top-left texel is row 0";
    // Byte 4 is the red of the second texel, the first one past the black corner.
    EXPECT_EQ(top[4], 200);
    // Level 4 is the last of the five, so it holds a single four-byte texel. The black corner
    // darkens the average slightly, hence the wide tolerance.
    ASSERT_TRUE(context()->readTexture(t, 4, 0, level1));
    ASSERT_EQ(level1.size(), 4u);
    EXPECT_NEAR(level1[0], 200, 30);

    Texture* texture = content->load<Texture>("wall.tga");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPath(), path);
    EXPECT_EQ(texture->getMipLevels(), 1u);
    EXPECT_EQ(texture->getWidth(), 16u);
    EXPECT_EQ(content->load<Texture>("WALL.tga"), texture) << "one instance per file, found without regard to case";
    // Both loads returned the same instance, and each is paired with its own release.
    content->release(texture);
    content->release(texture);
}

// A block-compressed list writes a ".dds" beside each source once, reads it
// while it is newer, and prepares the source again when that is newer.
TEST_F(TextureGpuTest, CompressedArraysCacheTheirDdsBesideTheSources) {
    std::vector<std::wstring> files = {toWide(image("a.tga", 8, 8)), toWide(image("b.tga", 8, 8, 10, 20, 30))};
    fs::path ddsA = folder / "a.dds", ddsB = folder / "b.dds";
    {
        TextureArray array;
        ASSERT_TRUE(array.create(files, gpu::eFormatBC1UnormSrgb, eNullTextureDiffuse));
        EXPECT_EQ(textureOf(array)->desc().arraySize, 3u) << "null slice first";
        // A software rasterizer gets the blocks decoded, read as sRGB all the same.
        const bool decoded = device()->softwareRasterizer();
        gpu::Texture2D* t = textureOf(array);
        EXPECT_EQ(t->desc().format, decoded ? gpu::eFormatR8G8B8A8UnormSrgb : gpu::eFormatBC1UnormSrgb);
        std::vector<uint8_t> b;
        // Slice 0 is the null image and slice 1 is a.tga, so slice 2 holds b.tga's colour.
        if (decoded && context()->readTexture(t, 0, 2, b) && b.size() == 8 * 8 * 4) {
            // Texel (4, 4) starts at byte 144. It lies in a different 4x4 block from the black
            // corner, so only the 5:6:5 rounding of BC1 can shift its colour: red 10 comes back as
            // about 8.
            const uint8_t* texel = &b[(4 * 8 + 4) * 4];
            EXPECT_NEAR(texel[0], 10, 4);
            EXPECT_NEAR(texel[1], 20, 4);
            EXPECT_NEAR(texel[2], 30, 4);
        } else {
            // Reached without block decoding, where it passes, or when a decoded slice could not
            // be read back at full size, where it fails.
            EXPECT_FALSE(decoded) << "the decoded slice reads back";
        }
    }
    ASSERT_TRUE(fs::exists(ddsA));
    ASSERT_TRUE(fs::exists(ddsB));
    // Ten seconds ago is still newer than the sources, and differs from the time a rewrite would
    // leave, so an unchanged stamp proves that nothing was written.
    auto cached = at(-10);
    fs::last_write_time(ddsA, cached);
    fs::last_write_time(ddsB, cached);
    {
        TextureArray array;
        ASSERT_TRUE(array.create(files, gpu::eFormatBC1UnormSrgb, eNullTextureDiffuse));
    }
    EXPECT_EQ(fs::last_write_time(ddsA), cached) << "a newer .dds is read, not written";
    EXPECT_EQ(fs::last_write_time(ddsB), cached);

    // Only b.tga moves ahead of its .dds, at -1 against -10 seconds. Loading it directly exposes
    // wroteDds.
    fs::last_write_time(toNarrow(files[1]), at(-1));
    TextureLoader loader;
    ASSERT_TRUE(loader.load(files[1], gpu::eFormatBC1UnormSrgb, TextureLoader::eFlagGenerateMips));
    EXPECT_TRUE(loader.wroteDds);
    EXPECT_NE(fs::last_write_time(ddsB), cached);
    // The image reports the linear format although sRGB was requested.
    EXPECT_EQ(loader.image.format, gpu::eFormatBC1Unorm);
    EXPECT_EQ(loader.image.mipCount(), 4u);
}

TEST_F(TextureGpuTest, UncompressedListsWriteNoDds) {
    TextureArray array;
    ASSERT_TRUE(array.create({toWide(image("n.tga", 8, 8))}, gpu::eFormatR8G8B8A8Unorm, eNullTextureNone));
    EXPECT_FALSE(fs::exists(folder / "n.dds"));
}

// Lists that cannot make one array leave no view.
TEST_F(TextureGpuTest, ArraysThatCannotBeBuiltLeaveNoView) {
    // In turn: sizes that differ, a file that does not exist, and no files with no null image to
    // fall back on.
    std::vector<std::vector<std::wstring>> lists = {
        {toWide(image("big.tga", 16, 16)), toWide(image("small.tga", 8, 8))},
        {toWide(image("ok.tga", 8, 8)), toWide((folder / "missing.tga").string())},
        {},
    };
    for (const auto& files : lists) {
        TextureArray array;
        EXPECT_FALSE(array.create(files, gpu::eFormatR8G8B8A8Unorm, eNullTextureNone));
        EXPECT_EQ(array.getSRV(), nullptr);
    }
}

// The null image stands in when there are no files: one 128x128 slice with
// its chain; a missing Texture is named once and none.
TEST_F(TextureGpuTest, NullTextureStandsInAndMissingTexturesAreNone) {
    TextureArray array;
    ASSERT_TRUE(array.create({}, gpu::eFormatR8G8B8A8Unorm, eNullTextureNormal));
    gpu::Texture2D* t = textureOf(array);
    EXPECT_EQ(t->desc().width, 128u);
    EXPECT_EQ(t->desc().mipLevels, 8u);
    std::vector<uint8_t> texels;
    // Cleared so that the checks below, including the one for an absent message, see only what the
    // loads log.
    log.clear();
    ASSERT_TRUE(context()->readTexture(t, 7, 0, texels));
    EXPECT_NEAR(texels[0], 128, 1);
    EXPECT_EQ(texels[2], 255);

    std::string resolved = VORRICK_SOURCE_DIR "/Assets/gone.tga";
    EXPECT_EQ(content->load<Texture>("gone.tga"), nullptr) << "textures are tested for existence first";
    EXPECT_TRUE(logged("Content gone.tga (" + resolved + ") was not loaded: the file is missing."))
        << "one line names the missing file";
    EXPECT_FALSE(logged("could not be found")) << "the file is not opened";
    log.clear();
    // With false passed, the load goes ahead and the texture code reports the failure itself.
    EXPECT_EQ(content->load<Texture>("gone.tga", false), nullptr);
    EXPECT_TRUE(logged("Texture \"" + resolved + "\" could not be found."));
    EXPECT_TRUE(logged("Failed to load texture \"" + resolved + "\"."));
}

TEST_F(TextureGpuTest, ImageFileArraysDropTheFourSmallestLevels) {
    auto array = TextureArray::fromImageFiles({toWide(image("sky0.tga", 64, 64)), toWide(image("sky1.tga", 64, 64))});
    ASSERT_NE(array->getSRV(), nullptr);
    // 64x64 has seven levels; dropping four leaves 64, 32 and 16.
    EXPECT_EQ(textureOf(*array)->desc().mipLevels, 3u);
    EXPECT_EQ(textureOf(*array)->desc().arraySize, 2u);
    auto notSquare = TextureArray::fromImageFiles({toWide(image("wide.tga", 16, 8))});
    // Failure still returns an array object, just one without a view.
    EXPECT_EQ(notSquare->getSRV(), nullptr);
    EXPECT_TRUE(logged("Width and Height dimensions do not match"));
}

// "Reload Assets" loads a changed image into the view holders already have;
// an image that no longer loads keeps the old picture showing.
TEST_F(TextureGpuTest, ReloadedTextureShowsInTheSameView) {
    std::string path = image("skin.tga", 4, 4, 200, 0, 0);
    Texture* texture = content->load<Texture>("skin.tga");
    ASSERT_NE(texture, nullptr);
    gpu::ShaderResourceView* view = texture->getSRV();
    ASSERT_NE(view, nullptr);
    // Fetches the resource through the view on every call, so it sees whatever texture the view
    // holds after a reload.
    auto texel = [&](size_t at) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(context()->readTexture(static_cast<gpu::Texture2D*>(view->resource().get()), 0, 0, bytes));
        return bytes.size() > at ? bytes[at] : uint8_t(0);
    };
    EXPECT_EQ(texel(4), 200);

    const uint8_t green[4] = {0, 150, 0, 255}, corner[4] = {0, 0, 0, 255};
    write("skin.tga", tga(8, 8, green, corner));
    // Later than the first version's time, so the file counts as changed. The size also grows from
    // 4x4 to 8x8, so the old texture's storage cannot simply be refilled.
    fs::last_write_time(path, at(100));
    content->reloadFolder(content->getRoot());
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(texture->getSRV(), view);
    EXPECT_EQ(texture->getWidth(), 8u);
    EXPECT_EQ(texel(4), 0);
    EXPECT_EQ(texel(5), 150);
    EXPECT_NE(view->glTexture(), 0u) << "the view names a live texture";

    write("skin.tga", "not an image");
    fs::last_write_time(path, at(200));
    content->reloadFolder(content->getRoot());
    // A failed reload clears the loaded flag, yet the view and its green texels remain usable.
    EXPECT_FALSE(texture->isLoaded());
    EXPECT_EQ(texture->getSRV(), view);
    EXPECT_EQ(texel(5), 150);
    content->release(texture);
}
