#pragma once
#include "core/System.h"
#include "render/D3DObject.h"
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

class SpriteBatch;
class SpriteFont;

// The process-wide fonts and text drawing: one sprite font per family and
// point size from "Data/fonts.txt", a current font, colour and opacity.
class Text : public System, public D3DObject {
public:
    struct FontFamily {
        FontFamily();
        std::wstring name;
        std::unordered_map<int, std::unique_ptr<SpriteFont>> fonts;
    };
    static constexpr size_t kFormatChars = 2048;

    // Reads "Data/fonts.txt" (resolved through the configuration).
    Text();
    // Reads the given font table path as it stands (tests, tools).
    explicit Text(const std::wstring& fontTablePath);
    ~Text() override;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    virtual void onFontEntry(const std::wstring& key, const std::wstring& value);

    void selectFont(const std::wstring& family, int pointSize);
    void print(float x, float y, const wchar_t* format, ...);
    void printCentered(float position[2], const wchar_t* format, ...);
    // Draws text as it stands (never used as a format).
    void printPlain(float x, float y, const std::wstring& text);
    void measureString(const std::wstring& text, float& width, float& height) const;
    std::vector<std::wstring> wrapText(const std::wstring& text, float maxWidth) const;
    bool hasGlyph(wchar_t c) const;

    std::unique_ptr<SpriteBatch> spriteBatch;
    SpriteFont* currentFont = nullptr;
    int currentSize = 0;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    std::vector<std::unique_ptr<FontFamily>> families;
    FontFamily* currentFamily = nullptr;
    bool batchOpen = false;

private:
    void loadFontTable(const std::wstring& path);
    std::wstring fontFolder() const;
    void drawFormatted(float x, float y, const std::wstring& text);
    bool resolveThroughConfig = true;
    std::wstring fontFolderPath;
    // Widgets select their font every frame: a missing one is told once.
    std::set<std::pair<std::wstring, int>> reportedMissing;
};
