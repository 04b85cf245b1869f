/*
 * Draws a bar from one texture split into an upper and a lower half, and keeps a centred label
 * over it. setValue() stores the fraction and rewrites the label, while draw() reads the stored
 * value each time to decide how much of the lower half to show. The texture reference is given up
 * in onClear() or on destruction.
 */
#include "ui/UIProgressBar.h"
#include "core/WideFormat.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <cmath>

UIProgressBar::~UIProgressBar() {
    releaseTexture();
}

// Reached from both onClear() and the destructor, so it must stand being run twice for one bar.
void UIProgressBar::releaseTexture() {
    dropTexture(texture, texturePath);
}

void UIProgressBar::onClear() {
    releaseTexture();
    label = nullptr;
    overlay = nullptr;
}

void UIProgressBar::onInitialize() {
    label = new UIStaticText();
    label->Initialize(controller.size[0] / 2.0f, controller.size[1] / 2.0f, 0.0f, 0.0f);
    label->setFont(L"Devinne Swash", 12);
    label->centeredText = true;
    // The label lies over the bar's centre, so it is kept out of focus and input.
    label->focusable = false;
    label->setInputEnabled(false);
    addChild(label);
}

void UIProgressBar::setTexture(const std::string& path) {
    keepFirstTexture(texture, texturePath, path);
}

void UIProgressBar::setValue(float v) {
    // Stored before the label check, so the fill is right even when no label exists yet.
    value = v;
    if (!label)
        return;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(white, white + 4, label->color);
    // A value outside any sane range (or NaN) still prints a bounded number.
    const double percent = std::isfinite(v) ? std::clamp(static_cast<double>(v) * 100.0, -1e9, 1e9) : 0.0;
    // The cast drops the fraction: 0.425 prints as 42. The bound of 1e9 also keeps the value
    // within a 32-bit int. With showPercent off, this erases whatever setText() wrote.
    label->setText(showPercent ? formatWide(32, L"%d", static_cast<int>(percent)) : std::wstring());
}

// The text lasts until the next setValue(), which overwrites it.
void UIProgressBar::setText(const std::wstring& text) {
    if (!label)
        return;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(white, white + 4, label->color);
    label->setText(text);
}

void UIProgressBar::draw() {
    UIRenderer* r = renderer();
    if (!texture || !r)
        return;
    const UIRenderer::Rect rect = getScreenRect(true);
    const float alpha = controller.opacity;
    const float emptyUV[2] = {0.0f, 0.0f};
    const float emptyExtent[2] = {1.0f, 0.5f};
    r->drawTexturedQuad(texture, rect, emptyUV, emptyExtent, &alpha);
    // Label and overlay take on the bar's opacity so that all three fade together.
    if (label)
        label->opacity() = alpha;
    if (overlay)
        overlay->opacity() = alpha;
    // Only the drawn fill is limited to 0 to 1; the stored value and its percentage may lie
    // beyond.
    const float fill = std::clamp(value, 0.0f, 1.0f);
    UIRenderer::Rect full = rect;
    full.width = rect.width * fill;
    const float fullUV[2] = {0.0f, 0.5f};
    // Width and texture extent shrink by the same factor, so the picture is cropped and not
    // squeezed: at 0.25 a 200 pixel bar draws 50 pixels showing the left quarter of the lower
    // half.
    const float fullExtent[2] = {fill, 0.5f};
    r->drawTexturedQuad(texture, full, fullUV, fullExtent, &alpha);
}
