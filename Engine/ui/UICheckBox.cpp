/*
 * Draws one of three rows of a single picture, for unchecked, checked and locked. toggle() and
 * setChecked() set the state and the row together, and draw() reads only the row.
 */
#include "ui/UICheckBox.h"
#include "ui/UIStaticText.h"

UICheckBox::~UICheckBox() {
    releaseTexture();
}

void UICheckBox::releaseTexture() {
    dropTexture(texture, texturePath);
}

void UICheckBox::onClear() {
    releaseTexture();
    label = nullptr;
}

void UICheckBox::setTexture(const std::string& path) {
    keepFirstTexture(texture, texturePath, path);
    // An empty path leaves the state alone; any other resets the box to unchecked.
    if (path.empty())
        return;
    checkState = eUnchecked;
    pictureRow = 0.0f;
}

void UICheckBox::setChecked(bool checked) {
    checkState = checked ? eChecked : eUnchecked;
    // Texture offset of the row: a third of the height down for checked, two thirds for locked.
    pictureRow = checked ? 0.3333f : 0.0f;
}

void UICheckBox::toggle() {
    if (UIRenderer* r = renderer())
        r->playSound(L"Click1");
    if (checkState == eUnchecked)
        setChecked(true);
    else if (checkState == eChecked)
        setChecked(false);
    else {
        // A locked box still plays the click but stays locked.
        checkState = eLocked;
        pictureRow = 0.6666f;
    }
}

void UICheckBox::setLabel(const std::wstring& text) {
    if (!label) {
        label = new UIStaticText();
        // Placed 10 to the right of the box: a width of 24 puts the text at x 34.
        label->Initialize(controller.size[0] + 10.0f, -5.0f, 0.0f, 0.0f);
        label->setFont(L"Devinne Swash", 16);
        label->focusable = false;
        label->setInputEnabled(false);
        addChild(label);
    }
    label->setText(text);
}

void UICheckBox::draw() {
    UIRenderer* r = renderer();
    if (!texture || !r)
        return;
    // Drawn with its own opacity so it does not inherit the last draw's.
    const float topLeft[2] = {0.0f, pictureRow};
    const float extent[2] = {1.0f, 0.333333f};
    const float alpha = controller.opacity;
    r->drawTexturedQuad(texture, getScreenRect(true), topLeft, extent, &alpha);
}

void UICheckBox::onMouseEnter() {
    // A locked box skips the base enter and so does not react to hovering.
    if (checkState != eLocked)
        UIObjectWithInput::onMouseEnter();
}
