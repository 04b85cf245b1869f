// Text and widget quads drawn on a headless device, read back from the back buffer.
#include "core/EngineGlobals.h"
#include "support/TempFolder.h"
#include "render/D3DGlobals.h"
#include "render/ScreenFrame.h"
#include "render/SpriteFont.h"
#include "render/Text.h"
#include "Platform/GL/GpuDevice.h"
#include <fstream>
#include <gtest/gtest.h>

namespace {
// One white 8 by 12 glyph 'A' (with 2 pixels of advance) at the texture's corner.
void writeWhiteFont(const std::filesystem::path& folder) {
    SpriteFont f;
    f.textureWidth = 16;
    f.textureHeight = 16;
    f.rowPitch = 64;
    f.rowCount = 16;
    // A row is 16 pixels of 4 bytes, hence the pitch of 64. The glyph's last pixel (7, 11) starts
    // at 11 * 64 + 7 * 4 = 732, and whatever lies outside the glyph stays 0 in all four channels.
    f.pixels.assign(64 * 16, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                f.pixels[y * 64 + x * 4 + c] = 255;
    f.lineSpacing = 12.0f;
    SpriteFont::Glyph g;
    g.character = 'A';
    g.right = 8;
    g.bottom = 12;
    g.xAdvance = 2.0f;
    f.glyphs.push_back(g);
    std::filesystem::create_directories(folder / "Data");
    std::filesystem::create_directories(folder / "Fonts");
    const auto bytes = SpriteFont::serialize(f);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // Text loads it.
    std::ofstream(folder / "Fonts" / "white.spritefont", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The table holds a bare file name for size 12, while the font lies in Fonts, beside the
    // table's Data folder.
    std::ofstream(folder / "Data" / "fonts.txt")
        << "Fonts\n{\n\tWhite\n\t{\n\t\t!name = \"White\"\n\t\t12 = \"white.spritefont\"\n\t}\n}\n";
}
}

TEST(TextGpu, GlyphsLandWhereTheyAreMeasured) {
    D3DGlobals* d3d = D3DGlobals::getInstance();
    ASSERT_TRUE(d3d->createHeadlessDevice(320, 180));
    TempFolder folder;
    writeWhiteFont(folder.path);
    {
        // The inner block destroys the Text before the device is released below.
        Text text((folder.path / "Data" / "fonts.txt").wstring());
        text.selectFont(L"White", 12);
        ASSERT_NE(text.currentFont, nullptr);
        // Pixels that no glyph covers keep this 0, which the exact comparisons below rely on.
        ScreenFrame::clearAndBind(0, 0, 0, 0);
        text.color[0] = 1.0f;
        text.color[1] = 0.0f;
        text.color[2] = 0.0f;
        text.print(20.0f, 30.0f, L"%s", L"AA");  // glyphs at x 20..28 and 30..38, y 30..42

        std::vector<uint8_t> pixels;
        ASSERT_TRUE(d3d->context->readTexture(d3d->swapChain->buffer().get(), 0, 0, pixels));
        // Rows are 320 pixels of 4 bytes without padding: (24, 36) starts at (36 * 320 + 24) * 4 =
        // 46176, red first.
        auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * 320 + x) * 4]; };
        EXPECT_GT(at(24, 36)[0], 200) << "inside the first glyph: red";
        EXPECT_LT(at(24, 36)[1], 20);
        EXPECT_GT(at(34, 36)[0], 200) << "inside the second glyph";
        EXPECT_EQ(at(29, 36)[0], 0) << "between the glyphs";
        EXPECT_EQ(at(24, 50)[0], 0) << "below the line";
        EXPECT_EQ(at(10, 36)[0], 0) << "left of the text";
    }
    d3d->release();
    D3DGlobals::destroyInstance();
}
