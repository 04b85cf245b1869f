/*
 * Draws a textured quad with an optional caption and tracks the mouse in buttonState. Entering,
 * pressing and leaving recolour the caption: orange under the mouse, black while pressed,
 * labelColor at rest. A disabled button ignores entering and hovering. The texture is acquired
 * from the renderer by path and released on replacement, clearing and destruction.
 */
#include "ui/UIButton.h"
#include "core/EngineGlobals.h"
#include "ui/UIStaticText.h"
#include <algorithm>

namespace {
const float kOrange[4] = {1.0f, 140.0f / 255.0f, 0.0f, 1.0f};
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
}

UIButton::UIButton(const UIButton& other)
    : UIObjectWithInput(other),
      label(other.label),
      buttonState(other.buttonState),
      drawWithOwnOpacity(other.drawWithOwnOpacity) {
    std::copy(other.topLeftUV, other.topLeftUV + 2, topLeftUV);
    std::copy(other.uvExtent, other.uvExtent + 2, uvExtent);
    std::copy(other.labelColor, other.labelColor + 4, labelColor);
    // The copy acquires the texture for itself, because each button releases its own when
    // destroyed.
    if (other.texture && renderer()) {
        texture = renderer()->acquireTexture(other.texturePath);
        if (texture)
            texturePath = other.texturePath;
    }
}

UIButton::~UIButton() {
    releaseTexture();
}

void UIButton::releaseTexture() {
    dropTexture(texture, texturePath);
}

void UIButton::setLabelColor(const float c[4]) {
    if (label)
        std::copy(c, c + 4, label->color);
}

void UIButton::setTexture(const std::string& path) {
    if (path.empty())
        return;
    // The new texture is acquired before the old one is released, so setting the same path again
    // keeps it in use throughout. If the acquisition fails, the button draws no picture.
    UIRenderer::TextureHandle next = renderer() ? renderer()->acquireTexture(path) : nullptr;
    releaseTexture();
    texture = next;
    if (texture)
        texturePath = path;
    // A new picture also ends a disabled or pressed state.
    buttonState = eStateNormal;
    setLabelColor(labelColor);
}

// The offset counts from the button's centre: on a 200 by 40 button, (0, 5) puts the caption at
// (100, 25). The caption takes neither focus nor input, leaving both to the button.
void UIButton::createLabel(const std::wstring& text, const std::wstring& fontName, int pointSize,
                           const float offset[2]) {
    label = new UIStaticText();
    label->Initialize(controller.size[0] / 2.0f + offset[0], controller.size[1] / 2.0f + offset[1], 0.0f, 0.0f);
    label->setFont(fontName, pointSize);
    label->centeredText = true;
    label->focusable = false;
    label->setInputEnabled(false);
    label->setText(text);
    setLabelColor(labelColor);
    addChild(label);
}

void UIButton::setText(const std::wstring& text, const std::wstring& fontName, int pointSize, const float offset[2]) {
    // An existing caption changes only its text; font, size and offset count on the first call
    // alone.
    if (label) {
        label->setText(text);
        return;
    }
    const float c[4] = {240.0f / 255.0f, 230.0f / 255.0f, 140.0f / 255.0f, 1.0f};
    std::copy(c, c + 4, labelColor);
    createLabel(text, fontName, pointSize, offset);
}

void UIButton::setText(const std::wstring& text) {
    const float offset[2] = {0.0f, 0.0f};
    setText(text, L"Devinne Swash", 12, offset);
}

std::wstring UIButton::getText() const {
    return label ? label->text : std::wstring();
}

void UIButton::setValueText(const std::wstring& text, const std::wstring& fontName, const float offset[2]) {
    if (label) {
        label->setText(text);
        return;
    }
    // Value captions are orange at rest too, so hovering does not change their colour.
    std::copy(kOrange, kOrange + 4, labelColor);
    createLabel(text, fontName, 16, offset);
}

void UIButton::draw() {
    UIRenderer* r = renderer();
    if (!texture || !r)
        return;
    const float alpha = controller.opacity;
    r->drawTexturedQuad(texture, getScreenRect(true), topLeftUV, uvExtent, drawWithOwnOpacity ? &alpha : nullptr);
}

void UIButton::onClear() {
    releaseTexture();
    // With the pointer cleared, a later setText builds a new caption instead of writing to the old
    // one.
    label = nullptr;
}

void UIButton::onMouseEnter() {
    if (buttonState == eStateDisabled)
        return;
    UIObjectWithInput::onMouseEnter();
    if (UIRenderer* r = renderer())
        r->playSound(L"MouseOver");
    buttonState = eStateMouseOver;
    setLabelColor(kOrange);
}

void UIButton::onMouseOver(const float[2]) {
    if (buttonState == eStateDisabled)
        return;
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    // Any combination bound on the button counts as pressed, not just the left click.
    const bool down = input && input->isAnyComboDown(keyCallbacks);
    const int next = down ? eStatePressed : eStateMouseOver;
    // Recolours only on a change of state, not on each call while the mouse rests here.
    if (next != buttonState) {
        buttonState = next;
        setLabelColor(down ? kBlack : kOrange);
    }
}

void UIButton::onMouseLeave() {
    // The base leave runs even when disabled, so a button disabled under the mouse still undoes
    // its enter.
    UIObjectWithInput::onMouseLeave();
    if (buttonState == eStateDisabled)
        return;
    buttonState = eStateNormal;
    setLabelColor(labelColor);
}
