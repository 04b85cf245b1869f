/*
 * Shows a line of text on a translucent box that is resized to fit whenever the text changes.
 * Label and measurement share the font constants, so the box matches what the label holds.
 */
#include "ui/UIToolTip.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIStaticText.h"

namespace {
const wchar_t* kToolTipFont = L"Devinne Swash";
constexpr int kToolTipSize = 16;
}

void UIToolTip::onInitialize() {
    background = new UIAlphaBox();
    background->Initialize(0.0f, 0.0f, controller.size[0], controller.size[1]);
    background->opacityFactor = 0.65f;
    addChild(background);
    label = new UIStaticText();
    label->Initialize(3.0f, 3.0f, 0.0f, 0.0f);
    label->setFont(kToolTipFont, kToolTipSize);
    label->focusable = false;
    label->setInputEnabled(false);
    label->setText(L"");
    addChild(label);
}

void UIToolTip::onClear() {
    background = nullptr;
    label = nullptr;
}

void UIToolTip::setText(const std::wstring& text) {
    // Ignored before onInitialize() and after onClear(), when the widgets are missing.
    if (!label || !background)
        return;
    label->setText(text);
    float w = 0.0f, h = 0.0f;
    if (UIRenderer* r = renderer()) {
        r->selectFont(kToolTipFont, kToolTipSize);
        // Measured as displayed, so "%%" counts as one character.
        r->measureText(UIStaticText::displayText(text), w, h);
    }
    // Without a renderer the size stays zero and the box shrinks to 2 by 2.
    background->setSize(w + 2.0f, h + 2.0f);
}
