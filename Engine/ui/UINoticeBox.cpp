/*
 * Shows the notices currently held, newest last, in a box with an OK button, and takes up no space
 * when there are none. Process compares revision numbers and calls refresh only when they differ;
 * OK takes the notices and refreshes at once. Text lines and button are children of the backing,
 * so hiding it hides them all.
 */
#include "ui/UINoticeBox.h"
#include "core/InputSystem.h"
#include "core/PlayerNotices.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIButton.h"
#include "ui/UIStaticText.h"
#include <algorithm>

void UINoticeBox::onInitialize() {
    backing = new UIAlphaBox();
    backing->Initialize(0.0f, 0.0f, kWidth, 0.0f);
    // Near black (the back buffer is sRGB: 0.01 shows as about 25 of 255)
    // and almost opaque: white text on it reads on any scene.
    backing->color[0] = 0.01f;
    backing->color[1] = 0.01f;
    backing->color[2] = 0.008f;
    backing->opacityFactor = 0.92f;
    addChild(backing);
    for (int i = 0; i < kLines; ++i) {
        lines[i] = new UIStaticText();
        lines[i]->Initialize(20.0f, 14.0f + kLineHeight * float(i), 0.0f, 0.0f);
        lines[i]->setFont(L"FreeSans", 18);
        // The lines are display only, so they take neither focus nor input.
        lines[i]->focusable = false;
        lines[i]->setInputEnabled(false);
        backing->addChild(lines[i]);
    }
    okButton = new UIButton();
    okButton->Initialize(kWidth - 170.0f, 12.0f, 150.0f, 40.0f);
    okButton->setTexture("ui/MainMenu/button2_up.png");
    const float offset[2] = {0.0f, -3.0f};
    okButton->setText(L"OK", L"Devinne Swash", 18, offset);
    okButton->bindInput(
        L"LClick",
        [this](bool pressed) {
            if (pressed)
                dismiss();
        },
        InputSystem::kOncePerPress);
    backing->addChild(okButton);
    // Comes last because refresh writes to all the lines and sizes the backing.
    refresh();
}

int UINoticeBox::Process() {
    if (notices.revision() != shownRevision)
        refresh();
    return UIObject::Process();
}

void UINoticeBox::dismiss() {
    notices.take();
    refresh();
}

void UINoticeBox::refresh() {
    // Read before the notices, so one added between the two calls still shows as a new revision in
    // the next Process.
    shownRevision = notices.revision();
    const std::vector<std::wstring> held = notices.held();
    showing = !held.empty();
    // Before onInitialize there is nothing to fill in; its own refresh catches up.
    if (!backing)
        return;
    // The newest lines when more are held than fit.
    const size_t first = held.size() > size_t(kLines) ? held.size() - size_t(kLines) : 0;
    const int count = static_cast<int>(held.size() - first);
    for (int i = 0; i < kLines; ++i)
        lines[i]->setText(i < count ? held[first + size_t(i)] : std::wstring());
    const float height = 28.0f + kLineHeight * float(std::max(count, 1));
    // With a size of 0 the cursor can never be inside this widget, so an empty box catches no
    // mouse.
    setSize(showing ? kWidth : 0.0f, showing ? height : 0.0f);
    backing->setSize(kWidth, height);
    if (!showing)
        backing->clearMouseOver();  // gives back the OK button's key table
    backing->setHidden(!showing);
}
