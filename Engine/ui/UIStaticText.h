#pragma once
#include "ui/UIObjectWithInput.h"
#include <string>

// A label sized to its text; drawn with a one-pixel black shadow.
class UIStaticText : public UIObjectWithInput {
public:
    UIStaticText();

    void setFont(const std::wstring& fontName, int pointSize);
    // Stores the text and sizes the label to it, measured at the unscaled size.
    void setText(const std::wstring& text);
    void draw() override;

    // The text as shown: each "%%" becomes one "%", nothing else changes.
    static std::wstring displayText(const std::wstring& text);

    std::wstring text;
    int pointSize = 14;
    std::wstring fontName;
    bool centeredText = false;
    // A dark outline all round instead of the shadow: the text reads on any
    // scene behind it (chat and message lines over the world).
    bool outlined = false;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
