/*
 * Lays option rows out in pages and shows one page by hiding the rows of the others. The two add
 * methods build a row and pass it to append, which places it, makes it a child of the background
 * and updates the page count. The page buttons change currentPage, and showPageRows then sets each
 * row's visibility from it. Rows can be added only after onInitialize has attached the frame.
 */
#include "ui/UIItemListBox.h"
#include "core/InputSystem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIListFrame.h"
#include "ui/UIButton.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <cmath>

void UIItemListBox::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    const UIListFrame frame = UIListFrame::attach(this);
    background = frame.background;
    topBar = frame.topBar;
    bottomBar = frame.bottomBar;
    auto pageButton = [&](float x, const char* picture, void (UIItemListBox::*turn)(bool)) {
        auto* b = new UIButton();
        b->Initialize(x, h, 48.0f, 48.0f);
        b->setTexture(picture);
        b->bindInput(
            L"LClick", [this, turn](bool pressed) { (this->*turn)(pressed); }, InputSystem::kOncePerPress);
        // Paging controls start hidden and appear once append has filled a page.
        b->hide();
        addChild(b);
        return b;
    };
    // Buttons are 48 wide, so they end and start 32 from the centre, leaving a gap of 64 for the
    // page label.
    previousButton = pageButton(w / 2.0f - 80.0f, "ui/Textures/page_last.tga", &UIItemListBox::previousPage);
    nextButton = pageButton(w / 2.0f + 32.0f, "ui/Textures/page_next.tga", &UIItemListBox::nextPage);
    pageLabel = new UIStaticText();
    pageLabel->Initialize(w / 2.0f, h, 0.0f, 0.0f);
    pageLabel->setFont(L"FreeSans", 14);
    pageLabel->focusable = false;
    pageLabel->centeredText = true;
    pageLabel->setInputEnabled(false);
    pageLabel->hide();
    addChild(pageLabel);
}

void UIItemListBox::onClear() {
    // The rows are children of the background, so only the list's pointers to them are dropped
    // here.
    rows.clear();
    background = nullptr;
    pageLabel = nullptr;
    previousButton = nextButton = nullptr;
    topBar = bottomBar = nullptr;
}

void UIItemListBox::addItem(const std::wstring& text, UIObject* widget) {
    // The flag alternates from row to row, starting with false at the top of each ten-row page.
    append(new UIListBoxInputItem(nextSlot % 2 == 1, text, widget));
}

void UIItemListBox::addKeybindItem(const std::wstring& text, const std::wstring& actionName) {
    append(new UIListBoxInputItem(nextSlot % 2 == 1, text, actionName, keybindSource));
}

// Takes over the row: it is deleted when the list has no background or no room per page, which
// also guards the divisions below.
void UIItemListBox::append(UIListBoxInputItem* row) {
    if (!background || rowsPerPage <= 0) {
        delete row;
        return;
    }
    const float w = controller.size[0], h = controller.size[1];
    currentPage = 0;
    // Rows of different pages share the same places: slot 3 is at 3 * 52 + 33 = 189 on each page.
    const float y = std::floor(static_cast<float>(nextSlot) * rowHeight) + 33.0f;
    bottomBar->setPosition(bottomBar->controller.position[0],
                           std::floor(static_cast<float>(rowsPerPage) * rowHeight) + 32.0f + rowHeight);
    row->Initialize(0.0f, y, w, 45.0f);
    if (static_cast<int>(rows.size()) >= rowsPerPage)
        row->hide();
    rows.push_back(row);
    background->addChild(row);
    // The slot returns to the top when a page fills, so the tenth row already brings up the
    // controls, at "1 / 1".
    if (++nextSlot == rowsPerPage) {
        nextSlot = 0;
        previousButton->show();
        nextButton->show();
        pageLabel->show();
    }
    // Rounds up, so a part-filled page counts: 11 rows at 10 per page give (11 + 9) / 10 = 2.
    pageCount = static_cast<int>((rows.size() + rowsPerPage - 1) / rowsPerPage);
    pageLabel->setText(L"1 / " + std::to_wstring(pageCount));
    pageLabel->setPosition(w / 2.0f, h + 10.0f);
}

void UIItemListBox::showPageRows() {
    const float w = controller.size[0], h = controller.size[1];
    pageLabel->setText(std::to_wstring(currentPage + 1) + L" / " + std::to_wstring(pageCount));
    pageLabel->setPosition(w / 2.0f, h + 10.0f);
    const size_t first = static_cast<size_t>(currentPage) * rowsPerPage;
    // With 10 rows per page, currentPage 1 shows rows 10 to 19, or fewer if the list ends sooner.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setHidden(!(i >= first && i < first + rowsPerPage));
}

void UIItemListBox::nextPage(bool pressed) {
    if (!pressed || !pageLabel)
        return;
    // Stops at the last page instead of wrapping; an empty list has pageCount 0 and stays on page
    // 0.
    if (currentPage < pageCount - 1)
        ++currentPage;
    showPageRows();
}

void UIItemListBox::previousPage(bool pressed) {
    if (!pressed || !pageLabel)
        return;
    if (currentPage > 0)
        --currentPage;
    showPageRows();
}
