/*
 * Loads a table of font families, picks a current font by family and size, and prints, centres,
 * measures and wraps text with it. Each block of the table becomes a family, and its entries
 * arrive through onFontEntry while currentFamily points at that block's family. After loading, the
 * same pointer serves selectFont, which has to find a font before anything is drawn or measured;
 * until then drawing does nothing and sizes are 0. The print methods end in drawFormatted, which
 * opens a batch of its own unless batchOpen is set.
 */
#include "render/Text.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/WideFormat.h"
#include "render/SpriteBatch.h"
#include "render/SpriteFont.h"
#include <cwchar>
#include <filesystem>

Text::FontFamily::FontFamily() {
    fonts.reserve(16);
    fonts.max_load_factor(1.0f);
}

Text::Text() : spriteBatch(std::make_unique<SpriteBatch>()) {
    GameConfig* config = globals->gameConfig;
    loadFontTable(config ? config->getAssetPath(L"Data/fonts.txt") : L"Data/fonts.txt");
}

Text::Text(const std::wstring& fontTablePath) : spriteBatch(std::make_unique<SpriteBatch>()) {
    // Must be cleared before loading, because loadFontTable chooses the font folder by it.
    resolveThroughConfig = false;
    loadFontTable(fontTablePath);
}

Text::~Text() {
    // The fonts go before the batch that fills their GPU textures.
    families.clear();
    spriteBatch.reset();
}

std::wstring Text::fontFolder() const {
    GameConfig* config = globals->gameConfig;
    std::wstring folder = resolveThroughConfig && config ? config->getAssetPath(L"Fonts/") : L"Fonts/";
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return folder;
}

void Text::loadFontTable(const std::wstring& path) {
    DataFile file;
    if (!file.load(path) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse fonts.txt!");
        return;
    }
    std::wstring folder;
    if (resolveThroughConfig) {
        folder = fontFolder();
    } else {
        // The table's own folder stands for the data folder: "../Fonts/".
        folder = toWide((std::filesystem::path(toNarrow(path)).parent_path().parent_path() / "Fonts/").string());
    }
    fontFolderPath = folder;
    // Every top-level block (the root's children) is one family.
    for (auto& block : file.root->children) {
        families.push_back(std::make_unique<FontFamily>());
        // Families are held by pointer, so this one stays valid as the vector grows.
        currentFamily = families.back().get();
        block->stringCallback = [this](const std::wstring& k, const std::wstring& v) { onFontEntry(k, v); };
        block->process();
    }
    // Loading must not leave a family selected; entries that come later are ignored.
    currentFamily = nullptr;
}

void Text::onFontEntry(const std::wstring& key, const std::wstring& value) {
    if (!currentFamily)
        return;
    if (key == L"!name") {
        currentFamily->name = value;
        return;
    }
    // A key that is not a number parses as 0 and is skipped. A size given twice keeps the last
    // font.
    const int size = static_cast<int>(std::wcstol(key.c_str(), nullptr, 10));
    if (size == 0)
        return;
    currentFamily->fonts[size] = SpriteFont::fromFile(toNarrow(fontFolderPath + value));
}

void Text::selectFont(const std::wstring& family, int n) {
    // Shortcut for repeated selection of the same font; a missing font does not take it, as
    // currentFont is null.
    if (currentFamily && currentFamily->name == family && n == currentSize && currentFont)
        return;
    const int asked = n;
    currentFamily = nullptr;
    currentFont = nullptr;
    for (auto& f : families) {
        if (f->name == family) {
            currentFamily = f.get();
            break;
        }
    }
    if (currentFamily) {
        // Takes the nearest smaller size when the exact one is missing: asked for 12 with 8 and 10
        // loaded, it tries 12, 11 and then 10. The search stops after 5, and a request of 5 or
        // less tries just that size.
        for (;;) {
            auto it = currentFamily->fonts.find(n);
            if (it != currentFamily->fonts.end()) {
                currentFont = it->second.get();
                break;
            }
            if (n <= 5)
                break;
            --n;
        }
        // Records the size reached, not the one asked for.
        currentSize = n;
    }
    // Keyed by the asked size, since n has been counted down by now; another size of the same
    // family is reported separately.
    if (!currentFont && reportedMissing.emplace(family, asked).second)
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelContent, ePriorityError, L"Tried to select font %s and it was not valid!\n", family.c_str());
}

void Text::drawFormatted(float x, float y, const std::wstring& text) {
    if (!currentFont || !spriteBatch)
        return;
    // The batch expects premultiplied opacity, so all four channels are scaled, not just alpha.
    const float c[4] = {color[0] * opacity, color[1] * opacity, color[2] * opacity, color[3] * opacity};
    // With batchOpen set, the caller has begun the batch and must end it; a second begin would
    // raise an error.
    if (!batchOpen)
        spriteBatch->begin();
    spriteBatch->drawString(*currentFont, text, x, y, c);
    if (!batchOpen)
        spriteBatch->end();
}

void Text::print(float x, float y, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::wstring text = vformatWide(kFormatChars, format, args);
    va_end(args);
    drawFormatted(x, y, text);
}

void Text::printPlain(float x, float y, const std::wstring& text) {
    // Cuts the text to 2047 characters.
    drawFormatted(x, y, text.substr(0, kFormatChars - 1));
}

void Text::printCentered(float position[2], const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::wstring text = vformatWide(kFormatChars, format, args);
    va_end(args);
    float w = 0.0f, h = 0.0f;
    measureString(text, w, h);
    // Changes the caller's array: for text of 40 by 20, a centre of (100, 50) becomes the top left
    // (80, 40).
    position[0] -= w / 2.0f;
    position[1] -= h / 2.0f;
    drawFormatted(position[0], position[1], text);
}

void Text::measureString(const std::wstring& text, float& width, float& height) const {
    width = height = 0.0f;
    if (currentFont)
        currentFont->measure(text, width, height);
}

bool Text::hasGlyph(wchar_t c) const {
    return currentFont && currentFont->hasGlyph(static_cast<uint32_t>(c));
}

// Breaks at blanks only. Each line after the first begins with the blank it was split at, so
// joining the lines gives the text back.
std::vector<std::wstring> Text::wrapText(const std::wstring& text, float m) const {
    auto width = [this](const std::wstring& s) {
        float w = 0.0f, h = 0.0f;
        measureString(s, w, h);
        return w;
    };
    if (width(text) <= m)
        return {text};
    std::vector<std::wstring> words;
    size_t start = 0;
    for (;;) {
        const size_t blank = text.find(L' ', start);
        // Two blanks in a row yield an empty word, which keeps the second blank when the words are
        // joined again.
        words.push_back(text.substr(start, blank == std::wstring::npos ? std::wstring::npos : blank - start));
        if (blank == std::wstring::npos)
            break;
        start = blank + 1;
    }
    // Nothing fits a width of 0 or less (or not a number): every word gets a
    // line of its own, as a word wider than the line does. The rule below
    // would never take a word into an empty line and never end.
    if (!(m > 0.0f)) {
        std::vector<std::wstring> result{words[0]};
        for (size_t i = 1; i < words.size(); ++i)
            result.push_back(L" " + words[i]);
        return result;
    }
    std::vector<std::wstring> result;
    const size_t n = words.size();
    std::wstring line = words[0];
    std::wstring kept;
    float w = width(line);
    size_t i = 0;
    // A first word that alone reaches the width would be dropped by the rule
    // below (its line would be kept empty): it gets a line of its own.
    if (w >= m) {
        result.push_back(line);
        if (n == 1)
            return result;
        line.clear();
        w = 0.0f;
    }
    while (i < n) {
        // The word that brings a line to m or past it stays on that line. With 10 pixels per
        // character and m = 50, "aa bb cc" grows from 20 to 50 and is kept as "aa bb"; the next
        // line is " cc".
        while (w < m && i < n) {
            ++i;
            kept = line;
            if (i < n) {
                line = line + L" " + words[i];
                w = width(line);
                if (w >= m)
                    kept = line;
            }
        }
        // The next line starts empty at width 0; i already stands on the last word taken, so the
        // inner loop moves on to the following one.
        line.clear();
        w = 0.0f;
        result.push_back(kept);
    }
    return result;
}
