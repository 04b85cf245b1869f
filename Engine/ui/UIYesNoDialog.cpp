/*
 * Builds a confirmation box from child widgets and forwards button presses to two callbacks stored
 * in the dialog. The dialog's size must be set before onInitialize and setMessage run, since both
 * read it to place children.
 */
#include "ui/UIYesNoDialog.h"
#include "core/InputSystem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIButton.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"

namespace {
UISprite* bar(float x, float y, float w, const char* path) {
    auto* s = new UISprite();
    s->Initialize(x, y, w, 28.0f);
    s->setTexture(path);
    return s;
}
}

void UIYesNoDialog::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    auto* box = new UIAlphaBox();
    box->Initialize(10.0f, 10.0f, w - 15.0f, h - 19.0f);
    box->opacityFactor = 0.35f;
    addChild(box);
    // The 28-high bars lie outside the dialog's own area: the top one spans -28 to 0, the bottom
    // one starts at h.
    addChild(bar(0.0f, -28.0f, w, "ui/MainMenu/Bar_top.png"));
    addChild(bar(0.0f, h, w, "ui/MainMenu/Bar_bottom.png"));
    title = new UIStaticText();
    title->Initialize(20.0f, 10.0f, 0.0f, 0.0f);
    title->setFont(L"Devinne Swash", 20);
    title->setText(L"Confirm");
    addChild(title);
    const float offset[2] = {0.0f, -3.0f};
    auto make = [&](float x, const wchar_t* caption, std::function<void(bool)>& callback) {
        auto* b = new UIButton();
        b->Initialize(x, h - 70.0f, 267.0f, 46.0f);
        b->setTexture("ui/MainMenu/button2_up.png");
        b->setText(caption, L"Devinne Swash", 20, offset);
        // The lambda holds a reference to the dialog's member, so the owner may assign the
        // callback after the buttons are built. Calling an empty std::function would throw, hence
        // the test.
        b->bindInput(
            L"LClick",
            [&callback](bool pressed) {
                if (pressed && callback)
                    callback(pressed);
            },
            InputSystem::kOncePerPress);
        addChild(b);
        return b;
    };
    yesButton = make(20.0f, L"Yes, Do it!", yesCallback);
    noButton = make(313.0f, L"No! Cancel!", noCallback);
}

void UIYesNoDialog::setMessage(const std::wstring& text) {
    // The label is created and centred on the first call; later calls replace only its text.
    if (!message) {
        message = new UIStaticText();
        message->Initialize(controller.size[0] / 2.0f, 82.0f, 0.0f, 32.0f);
        message->setFont(L"Devinne Swash", 20);
        message->centeredText = true;
        message->focusable = false;
        message->setInputEnabled(false);
        addChild(message);
    }
    message->setText(text);
}
