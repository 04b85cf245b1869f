#include "ui/UIListBoxText.h"
#include "ui/UIListBox.h"

namespace {
const float kKhaki[4] = {240.0f / 255.0f, 230.0f / 255.0f, 140.0f / 255.0f, 1.0f};
const float kOrange[4] = {1.0f, 140.0f / 255.0f, 0.0f, 1.0f};
}

void UIListBoxText::setColor(const float c[4]) {
    std::copy(c, c + 4, color);
}

void UIListBoxText::select(bool pressed) {
    if (!pressed || !list)
        return;
    list->selectRow(this);
}

void UIListBoxText::onMouseEnter() {
    UIStaticText::onMouseEnter();
    if (!selected)
        setColor(kOrange);
}

void UIListBoxText::onMouseLeave() {
    UIStaticText::onMouseLeave();
    if (!selected)
        setColor(kKhaki);
}
