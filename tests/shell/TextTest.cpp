/*
 * Checks font files, text measuring, font selection, printing and line wrapping without creating a
 * graphics device. Fonts are built in memory with simple metrics, so the expected widths can be
 * added up by hand. They are either parsed straight from their serialized bytes or written to a
 * temporary folder with a font table, from which the fixture loads a Text. Messages sent to
 * DebugOutput are collected in a vector, and the selection tests count them to see what was
 * reported. The last test, built only when a run folder is defined, applies the same check to the
 * real font table.
 */
#include "core/DebugOutput.h"
#include "support/TempFolder.h"
#include "render/SpriteBatch.h"
#include "render/SpriteFont.h"
#include "render/Text.h"
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// A font whose glyphs are 10 pixels wide plus 2 of advance (12 a letter),
// 14 high, line spacing 16; blanks are 4 wide; '?' is the default.
SpriteFont makeFont(uint32_t defaultCharacter = '?') {
    SpriteFont f;
    f.textureWidth = 64;
    f.textureHeight = 16;
    f.rowPitch = 64 * 4;
    f.rowCount = 16;
    f.pixels.assign(f.rowPitch * f.rowCount, 0);
    f.lineSpacing = 16.0f;
    f.defaultCharacter = defaultCharacter;
    auto glyph = [](uint32_t c, int w, int h, float advance) {
        SpriteFont::Glyph g;
        g.character = c;
        g.right = w;
        g.bottom = h;
        g.xAdvance = advance;
        return g;
    };
    // The blank has no area, only advance, so it moves the pen by 4 without adding a visible edge.
    f.glyphs.push_back(glyph(' ', 0, 0, 4.0f));
    // This range takes in '?', so the default character has a glyph, but not '%', which therefore
    // falls back to it.
    for (uint32_t c = '0'; c <= 'z'; ++c)
        f.glyphs.push_back(glyph(c, 10, 14, 2.0f));
    return f;
}

void writeFontTable(const std::filesystem::path& folder, const std::vector<int>& sizes) {
    std::filesystem::create_directories(folder / "Data");
    std::filesystem::create_directories(folder / "Fonts");
    // Every size gets the same bytes, so measured widths do not depend on which size is selected.
    const auto bytes = SpriteFont::serialize(makeFont());
    std::ofstream table(folder / "Data" / "fonts.txt");
    // The family is later selected by its !name, FreeSans, not by the section name Sans. The entry
    // with the key notanumber has no font file behind it.
    table << "Fonts\n{\n\tSans\n\t{\n\t\t!name = \"FreeSans\"\n\t\tnotanumber = \"x.spritefont\"\n";
    for (int s : sizes) {
        const std::string name = "sans_" + std::to_string(s) + ".spritefont";
        std::ofstream(folder / "Fonts" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        table << "\t\t" << s << " = \"" << name << "\"\n";
    }
    table << "\t}\n}\n";
}

// Gives each test a Text with FreeSans at sizes 10 and 12, size 12 selected and the message list
// empty. The sink is installed before the Text is built, and whatever loading reported is cleared
// afterwards, so tests count only their own messages.
class TextTest : public ::testing::Test {
protected:
    TextTest() {
        writeFontTable(folder.path, {10, 12});
        DebugOutput::getInstance()->setDebuggerSink([this](const std::wstring& l) { lines.push_back(l); });
        DebugOutput::getInstance()->setOwnerThread();
        text = std::make_unique<Text>((folder.path / "Data" / "fonts.txt").wstring());
        text->selectFont(L"FreeSans", 12);
        lines.clear();
    }
    // DebugOutput outlives the fixture and its sink captures this. The destructor body runs before
    // the members go, so the sink is gone before lines is destroyed.
    ~TextTest() override { DebugOutput::getInstance()->setDebuggerSink(nullptr); }
    float width(const std::wstring& s) {
        float w, h;
        text->measureString(s, w, h);
        return w;
    }

    TempFolder folder;
    std::vector<std::wstring> lines;
    std::unique_ptr<Text> text;
};
}

TEST(SpriteFontTest, RoundTripsAndRefusesBrokenFiles) {
    const auto bytes = SpriteFont::serialize(makeFont());
    auto font = SpriteFont::fromMemory(bytes);
    EXPECT_EQ(font->glyphs.size(), makeFont().glyphs.size());
    EXPECT_FLOAT_EQ(font->lineSpacing, 16.0f);

    // Turns the outcome into text: the parser's own message, or "accepted" if nothing was thrown,
    // so a wrongly accepted file shows up as a plain mismatch.
    auto message = [](std::vector<uint8_t> b) {
        try {
            SpriteFont::fromMemory(b);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30)), "End of file");
    EXPECT_EQ(message(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)), "End of file");
    auto badMagic = bytes;
    badMagic[0] = 'X';
    EXPECT_EQ(message(badMagic), "Not a MakeSpriteFont output binary");
    auto hugeCount = bytes;
    // Bytes 8 to 11 hold a count, which becomes 0xFFFFFFFF here.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
    EXPECT_EQ(message(hugeCount), "End of file") << "a count is checked before anything is allocated";
    SpriteFont outside = makeFont();
    // The texture is 64 wide, so a right edge of 65 is one pixel too far. serialize writes it
    // unchecked; the refusal comes from reading.
    outside.glyphs[3].right = 65;
    EXPECT_EQ(message(SpriteFont::serialize(outside)), "Glyph outside the font texture");
    EXPECT_THROW(SpriteFont::fromFile("/nonexistent/font.spritefont"), std::runtime_error);
}

TEST(SpriteFontTest, MeasuresAsItLaysOut) {
    const SpriteFont f = makeFont();
    struct Case {
        const wchar_t* text;
        float w, h;
    };
    // The advance after the last glyph does not count: "AB" is 12 + 10 = 22 and "A B" is 12 + 4 +
    // 10 = 26. Height goes by line spacing, not by the 14 of the glyphs, so two lines give 32, and
    // the width is that of the widest line. A carriage return adds nothing, blanks alone measure 0
    // by 0, and the unknown character takes the 10 of '?'.
    const Case cases[] = {{L"", 0, 0},    {L"A", 10, 16},    {L"AB", 22, 16},     {L"A B", 26, 16},
                          {L"   ", 0, 0}, {L"A\nB", 10, 32}, {L"A\r\nB", 10, 32}, {L"\x263A", 10, 16}};
    for (const auto& c : cases) {
        float w, h;
        f.measure(c.text, w, h);
        EXPECT_FLOAT_EQ(w, c.w) << std::wstring(c.text).size();
        EXPECT_FLOAT_EQ(h, c.h) << std::wstring(c.text).size();
    }
    // Without a default character a missing one is skipped, not thrown.
    const SpriteFont bare = makeFont(0);
    float w, h;
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape. With the middle character skipped, 12 + 10 = 22 remains.
    bare.measure(
        L"A\x263A"
        L"B",
        w, h);
    EXPECT_FLOAT_EQ(w, 22.0f);
}

TEST_F(TextTest, SelectionFallsBackToSmallerSizesOnly) {
    struct Case {
        int asked;
        bool found;
        int size;
    };
    for (const Case& c :
         {Case{13, true, 12}, Case{12, true, 12}, Case{11, true, 10}, Case{9, false, 5}, Case{4, false, 4}}) {
        // Moving to a family the table lacks makes the next call a real selection, not a repeat of
        // the current font. Its own message is cleared right after.
        text->selectFont(L"Other", 10);
        lines.clear();
        text->selectFont(L"FreeSans", c.asked);
        EXPECT_EQ(text->currentFont != nullptr, c.found) << c.asked;
        // For rows that find no font, the size column is not compared.
        if (c.found) {
            EXPECT_EQ(text->currentSize, c.size);
        }
        EXPECT_EQ(lines.size(), c.found ? 0u : 1u);
    }
    // The last row asks for size 4 and fails, so its message must be here; back() on an empty
    // vector would be undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(L"Tried to select font FreeSans and it was not valid!"), std::wstring::npos);

    // Widgets select their font each frame: a missing one is told once.
    lines.clear();
    for (int frame = 0; frame < 3; ++frame) {
        text->selectFont(L"Missing", 12);
        text->selectFont(L"FreeSans", 7);
        text->selectFont(L"FreeSans", 12);
    }
    // Six failed selections leave two messages, one for each pair of family and size, even though
    // a valid font is selected in between.
    EXPECT_EQ(lines.size(), 2u);

    text->selectFont(L"FreeSans", 12);
    lines.clear();
    text->selectFont(L"FreeSans", 12);
    EXPECT_TRUE(lines.empty()) << "selecting the current font again does nothing";
    // Asking for unknown families has not added any to the list.
    EXPECT_EQ(text->families.size(), 1u);
    EXPECT_EQ(text->families[0]->fonts.size(), 2u) << "a size that reads as 0 is ignored";
}

TEST_F(TextTest, PrintingCentresAndChecksTheBatch) {
    float at[2] = {100.0f, 50.0f};
    // The argument is not formatted a second time, so %d stays as two characters, with '%' drawn
    // as '?'. Width is 3 * 12 + 10 = 46. The position is passed in and overwritten with the top
    // left corner, (77, 42).
    text->printCentered(at, L"%s", L"AB%d");  // 4 glyphs: 46 wide, 16 high
    EXPECT_FLOAT_EQ(at[0], 100.0f - 23.0f);
    EXPECT_FLOAT_EQ(at[1], 50.0f - 8.0f);

    text->spriteBatch->begin();
    // With the flag set, print adds to the batch opened here, so the quads stay queued and can be
    // counted. Opening another one would throw, as the end of this test shows.
    text->batchOpen = true;
    text->print(0, 0, L"%s", L"AB");
    text->print(0, 20, L"%s", std::wstring(3000, L'A').c_str());
    EXPECT_EQ(text->spriteBatch->queuedQuads(), 2u + 2047u) << "formatted text is cut at 2047 characters";
    text->batchOpen = false;
    text->spriteBatch->end();
    EXPECT_THROW(text->spriteBatch->end(), std::logic_error);
    text->spriteBatch->begin();
    EXPECT_THROW(text->spriteBatch->begin(), std::logic_error);
    // The refused begin left the first batch open, so this end still has one to close.
    text->spriteBatch->end();
}

// A break falls in front of a blank, and that blank opens the next line. Two blanks in a row can
// therefore give a line that is a single blank when nothing fits.
TEST_F(TextTest, WrapsAtBlanksWithinTheWidth) {
    // Two-letter words are 22 wide; "w1 w2" 48; "w1 w2 w3" 74.
    const auto fourWords = text->wrapText(L"w1 w2 w3 w4", 60.0f);
    EXPECT_EQ(fourWords, (std::vector<std::wstring>{L"w1 w2 w3", L" w4"}));
    EXPECT_EQ(text->wrapText(L"fits  in one", 1000.0f), (std::vector<std::wstring>{L"fits  in one"}));
    // Four letters and a blank: 12 + 12 + 4 + 12 + 10 = 50.
    EXPECT_EQ(text->wrapText(L"ab cd", 50.0f), (std::vector<std::wstring>{L"ab cd"})) << "exactly the width fits";
    // A first word wider than the line keeps a line of its own.
    EXPECT_EQ(text->wrapText(L"abcdefgh ij", 30.0f), (std::vector<std::wstring>{L"abcdefgh", L" ij"}));
    // At 7 * 12 + 10 = 94 the word is far too wide, yet it is not split and no empty line appears
    // around it.
    EXPECT_EQ(text->wrapText(L"abcdefgh", 30.0f), (std::vector<std::wstring>{L"abcdefgh"}));
    // Nothing fits a width of 0 or less: a word a line, and the wrap ends.
    for (float none : {0.0f, -5.0f, std::nanf("")})
        EXPECT_EQ(text->wrapText(L"w1 w2  w3", none), (std::vector<std::wstring>{L"w1", L" w2", L" ", L" w3"})) << none;
    // Every word appears once, in order.
    const std::wstring long_text = L"the quick brown fox jumps over the lazy dog again and again";
    // Since breaks drop no character, joining the lines without a separator must give back the
    // input, blanks included.
    std::wstring joined;
    for (const auto& line : text->wrapText(long_text, 100.0f))
        joined += line;
    EXPECT_EQ(joined, long_text);
}

#ifdef VORRICK_RUN_DIR
// The font table and fonts the build ships: every family the widgets name
// resolves at every size they ask for, down to 6 (a scaled small window).
TEST(ShippedFonts, EveryFamilyTheWidgetsNameResolvesDownToTheSmallestScaledSize) {
    std::vector<std::wstring> lines;
    DebugOutput::getInstance()->setDebuggerSink([&lines](const std::wstring& l) { lines.push_back(l); });
    DebugOutput::getInstance()->setOwnerThread();
    // The sink is already in place and lines is not cleared afterwards, so a message while loading
    // the table fails the test too.
    Text text(std::filesystem::path(VORRICK_RUN_DIR "/Assets/Data/fonts.txt").wstring());
    for (const wchar_t* family : {L"Devinne Swash", L"FreeSans", L"VorrickChat"})
        for (int size = 6; size <= 72; ++size) {
            // A size without its own font falls back to a smaller one, so each family needs a font
            // of size 6 or less to pass at the low end.
            text.selectFont(family, size);
            EXPECT_NE(text.currentFont, nullptr) << std::filesystem::path(family).string() << " " << size;
        }
    EXPECT_TRUE(lines.empty());
    // The sink refers to the local vector, so it must be removed before the test returns.
    DebugOutput::getInstance()->setDebuggerSink(nullptr);
}
#endif
