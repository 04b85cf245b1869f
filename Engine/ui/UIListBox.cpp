/*
 * Keeps a list of text rows with one selection and shows a window of them that the mouse wheel
 * moves. Rows are created hidden, and layout places and shows those from firstVisible to
 * lastVisible, so a caller of addItem must call layout afterwards. A click goes through the row's
 * select to selectRow, which keeps selectedText and the rows' selected flags in step.
 */
#include "ui/UIListBox.h"
#include "core/InputSystem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIListFrame.h"
#include "ui/UIListBoxText.h"
#include "ui/UISprite.h"
#include <algorithm>

namespace {
// Must match kRowKhaki in UIListBoxText.cpp, or a row would change shade once the mouse had passed
// over it.
const float kKhaki[4] = {240.0f / 255.0f, 230.0f / 255.0f, 140.0f / 255.0f, 1.0f};
// Dark on the selected row's orange bar (UIListBoxText::draw).
const float kSelectedText[4] = {0.09f, 0.05f, 0.0f, 1.0f};
}

void UIListBox::onInitialize() {
    bindInput(
        L"MouseWheelDown", [this](bool p) { scrollDown(p); }, InputSystem::kOncePerPress);
    bindInput(
        L"MouseWheelUp", [this](bool p) { scrollUp(p); }, InputSystem::kOncePerPress);
    const UIListFrame frame = UIListFrame::attach(this);
    background = frame.background;
    topBar = frame.topBar;
    bottomBar = frame.bottomBar;
}

void UIListBox::onClear() {
    rows.clear();
    background = nullptr;
    topBar = bottomBar = nullptr;
}

void UIListBox::addItem(const std::wstring& text) {
    auto* row = new UIListBoxText();
    row->focusable = true;
    row->setInputEnabled(true);
    row->Initialize(0.0f, 0.0f, 0.0f, 0.0f);
    row->setColor(kKhaki);
    row->setFont(L"Devinne Swash", 16);
    row->setText(text);
    // select on a row does nothing without this pointer, and the selection bar needs it for its
    // width.
    row->list = this;
    row->bindInput(
        L"MouseWheelDown", [this](bool p) { scrollDown(p); }, InputSystem::kOncePerPress);
    row->bindInput(
        L"MouseWheelUp", [this](bool p) { scrollUp(p); }, InputSystem::kOncePerPress);
    row->bindInput(
        L"LClick", [row](bool p) { row->select(p); }, InputSystem::kOncePerPress);
    row->hide();
    addChild(row);
    rows.push_back(row);
    // The first row ever added is the selection; choosing it is the owner's
    // business (a load dialog takes it on its button, not on selection).
    if (rowCount == 0) {
        selectedText = text;
        row->selected = true;
        row->setColor(kSelectedText);
    }
    // Counts additions and is not lowered by removeItem, so a list that is emptied and filled
    // again selects no row by itself.
    ++rowCount;
}

void UIListBox::selectRow(UIListBoxText* row) {
    // The old selection is cleared first, because clearSelection also empties selectedText and
    // recolours this row.
    clearSelection();
    selectedText = row->text;
    row->selected = true;
    row->setColor(kSelectedText);
}

// Removes the first row with this text; unknown text changes nothing. The selection is dropped
// even if another row was removed.
void UIListBox::removeItem(const std::wstring& text) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](UIListBoxText* r) { return r->text == text; });
    if (it == rows.end())
        return;
    UIListBoxText* row = *it;
    rows.erase(it);
    removeChild(row);
    clearSelection();
    // Pulls the window back so it does not run past the end. With 20 rows and firstVisible 4, a
    // removal leaves last at 18 and firstVisible becomes 3. With fewer than 17 rows left it is 0.
    const int last = static_cast<int>(rows.size()) - 1;
    if (firstVisible > std::max(0, last - (kVisibleRows - 1)))
        firstVisible = std::max(0, last - (kVisibleRows - 1));
    layout();
}

void UIListBox::clearSelection() {
    selectedText.clear();
    for (UIListBoxText* r : rows) {
        r->selected = false;
        r->setColor(kKhaki);
    }
}

void UIListBox::layout() {
    const int count = static_cast<int>(rows.size());
    // An empty list gives lastVisible -1, so the loop below shows nothing.
    lastVisible = std::min(firstVisible + kVisibleRows - 1, count - 1);
    for (UIListBoxText* r : rows)
        r->hide();
    for (int c = 0; c <= lastVisible - firstVisible; ++c) {
        UIListBoxText* r = rows[static_cast<size_t>(firstVisible + c)];
        r->setPosition(15.0f, 30.0f * static_cast<float>(c) + 50.0f);
        r->show();
    }
}

void UIListBox::scrollUp(bool pressed) {
    if (!pressed || firstVisible <= 0)
        return;
    --firstVisible;
    --lastVisible;
    layout();
}

void UIListBox::scrollDown(bool pressed) {
    // With 20 rows the window starts at 0 to 15 and stops at 4 to 19.
    if (!pressed || lastVisible >= static_cast<int>(rows.size()) - 1)
        return;
    ++firstVisible;
    ++lastVisible;
    layout();
}
