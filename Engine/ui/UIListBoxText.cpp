/*
 * Draws one list row and changes its colour with the mouse. The list owns the selection: select
 * only forwards a press to selectRow, which sets the selected flag that draw and the mouse
 * handlers read.
 */
#include "ui/UIListBoxText.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include <algorithm>

namespace {
const float kRowKhaki[4] = {240.0f / 255.0f, 230.0f / 255.0f, 140.0f / 255.0f, 1.0f};
const float kRowOrange[4] = {1.0f, 140.0f / 255.0f, 0.0f, 1.0f};
const float kRowSelectedText[4] = {0.09f, 0.05f, 0.0f, 1.0f};
}

void UIListBoxText::draw() {
    UIRenderer* r = renderer();
    if (selected && r && list) {
        const UIManager* m = manager();
        const float scale = m ? m->uiScale : 1.0f;
        UIRenderer::Rect bar = getScreenRect(true);
        // From the row's left edge less a margin to the list's right edge.
        const float margin = 8.0f * scale;
        bar.x -= margin;
        // The list size is in design units and so is scaled. At scale 1, a list 365 wide and a row
        // at x 15 give a bar from 7 to 358, which leaves 7 on either side.
        bar.width = std::max(0.0f, (list->controller.size[0] - 30.0f) * scale + 2.0f * margin);
        // Rows stand 30 apart: a bar of 26 keeps a gap to the next.
        const float line = std::max(bar.height, float(pointSize) * scale) + 10.0f * scale;
        bar.y -= (line - bar.height) / 2.0f;
        bar.height = line;
        r->drawColorQuad(bar, kRowOrange);
    }
    // The text comes after the bar, or the bar would cover it.
    UIStaticText::draw();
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
        setColor(kRowOrange);
}

void UIListBoxText::onMouseLeave() {
    UIStaticText::onMouseLeave();
    if (!selected)
        setColor(kRowKhaki);
}
