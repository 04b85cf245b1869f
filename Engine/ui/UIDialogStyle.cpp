/*
 * Builds menu widgets with one fixed look, so that their sizes, fonts and colours sit in one
 * place. The makers return a new widget that is in no tree yet, so the caller has to add it, while
 * addBackground and confirm add theirs themselves. confirm and closeConfirmation form a pair
 * around one pointer that the caller keeps.
 */
#include "ui/UIDialogStyle.h"
#include "core/InputSystem.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIInputBox.h"
#include "ui/UIItemListBox.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include "ui/UIYesNoDialog.h"
#include <algorithm>

// The dialog needs its final size before this call, as the picture copies it. The call also goes
// before the dialog's other children are added, so that the picture lies under them.
void UIDialogStyle::addBackground(UIObject* dialog) {
    auto* back = new UISprite();
    back->Initialize(0.0f, 0.0f, dialog->controller.size[0], dialog->controller.size[1]);
    back->setTexture("ui/MainMenu/faded_menuBG.png");
    dialog->addChild(back);
}

UIButton* UIDialogStyle::bigButton(int index, const std::wstring& caption, float captionOffsetY) {
    static const float ys[3] = {83.0f, 175.0f, 267.0f};
    auto* b = new UIButton();
    // The index is clamped, so 5 gives the third place, y 267. The places are 92 apart and a
    // button is 87 high, which leaves a gap of 5.
    b->Initialize(64.0f, ys[index < 0 ? 0 : index > 2 ? 2 : index], 348.0f, 87.0f);
    b->setTexture("ui/MainMenu/button_off.png");
    const float offset[2] = {0.0f, captionOffsetY};
    b->setText(caption, L"Devinne Swash", 20, offset);
    return b;
}

UIItemListBox* UIDialogStyle::optionList() {
    auto* list = new UIItemListBox();
    list->Initialize(462.0f, 50.0f, 998.0f, 552.0f);
    return list;
}

UIInputBox* UIDialogStyle::textBox(bool digitsOnly) {
    auto* box = new UIInputBox();
    box->digitsOnly = digitsOnly;
    // Dark boxes (set before the box is built): the orange text keeps a 4.5:1
    // contrast on them, where a light one over the dialog's picture gives it
    // hardly any. Focused, the box turns green.
    const float normal[4] = {0.0f, 0.0f, 0.0f, 0.6f};
    const float hover[4] = {0.05f, 0.12f, 0.05f, 0.65f};
    const float focus[4] = {0.04f, 0.22f, 0.04f, 0.75f};
    std::copy(normal, normal + 4, box->normalColor);
    std::copy(hover, hover + 4, box->hoverColor);
    std::copy(focus, focus + 4, box->focusColor);
    box->Initialize(0.0f, 0.0f, 200.0f, 32.0f);
    // The label is reached only after Initialize has built the box.
    box->label->setFont(L"Devinne Swash", 18);
    const float orange[4] = {1.0f, 140.0f / 255.0f, 0.0f, 1.0f};
    std::copy(orange, orange + 4, box->label->color);
    box->bindInput(
        L"LClick", [box](bool p) { box->setFocus(p); }, InputSystem::kOncePerPress);
    return box;
}

UIButton* UIDialogStyle::valueButton(const std::wstring& caption) {
    auto* b = new UIButton();
    b->Initialize(0.0f, 0.0f, 237.0f, 36.0f);
    const float offset[2] = {0.0f, 0.0f};
    b->setValueText(caption, L"Devinne Swash", offset);
    return b;
}

UICheckBox* UIDialogStyle::checkBox(float x, float y, const std::wstring& caption) {
    auto* box = new UICheckBox();
    box->Initialize(x, y, 22.0f, 22.0f);
    box->setTexture("UI/textures/checkbox.tga");
    box->setLabel(caption);
    return box;
}

// Disabling writes only the label's current colour. labelColor keeps the enabled one, so switching
// back restores it, and repeating a call gives the same result.
void UIDialogStyle::setEnabled(UIButton* button, bool enabled) {
    if (!button)
        return;
    if (enabled) {
        button->buttonState = UIButton::eStateNormal;
        if (button->label)
            std::copy(button->labelColor, button->labelColor + 4, button->label->color);
    } else {
        button->buttonState = UIButton::eStateDisabled;
        const float grey[4] = {211.0f / 255.0f, 211.0f / 255.0f, 211.0f / 255.0f, 1.0f};
        if (button->label)
            std::copy(grey, grey + 4, button->label->color);
    }
}

void UIDialogStyle::click() {
    if (UIRenderer* r = UIObject::renderer())
        r->playSound(L"Click1");
}

void UIDialogStyle::dropFocus() {
    clearUIFocus();
}

UIStaticText* UIDialogStyle::errorText() {
    auto* text = new UIStaticText();
    // The option list ends at y 602 (50 plus 552), so this line starts 18 below it, level with the
    // big buttons' left edge at x 64.
    text->Initialize(64.0f, 620.0f, 0.0f, 0.0f);
    text->setFont(L"Devinne Swash", 16);
    const float red[4] = {1.0f, 0.3f, 0.3f, 1.0f};
    std::copy(red, red + 4, text->color);
    text->hide();
    return text;
}

UIYesNoDialog* UIDialogStyle::confirm(const std::wstring& message, std::function<void(bool)> onYes,
                                      std::function<void(bool)> onNo) {
    UIManager* m = UIObject::manager();
    if (!m || !m->getRoot())
        return nullptr;
    auto* dialog = new UIYesNoDialog();
    // 600 wide at x 660 leaves 660 on the right as well, which centres the dialog on a layout 1920
    // wide.
    dialog->Initialize(660.0f, 300.0f, 600.0f, 353.0f);
    dialog->setMessage(message);
    dialog->yesCallback = std::move(onYes);
    dialog->noCallback = std::move(onNo);
    m->addUIObject(dialog);
    return dialog;
}

// Takes the caller's pointer by reference and nulls it, so a second call does nothing and the
// caller cannot go on using a dialog that is about to go.
void UIDialogStyle::closeConfirmation(UIYesNoDialog*& dialog) {
    if (dialog && dialog->parent)
        dialog->parent->removeChildDeferred(dialog);
    dialog = nullptr;
}
