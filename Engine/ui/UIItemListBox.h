#pragma once
#include "ui/UIListBoxInputItem.h"
#include <vector>

class UIAlphaBox;
class UIButton;

// A paged list of option rows, ten to a page, turned by two buttons.
class UIItemListBox : public UIObject {
public:
    void onInitialize() override;
    void onClear() override;

    void addItem(const std::wstring& text, UIObject* widget);
    void addKeybindItem(const std::wstring& text, const std::wstring& actionName);
    void nextPage(bool pressed);
    void previousPage(bool pressed);

    float rowHeight = 52.0f;
    int rowsPerPage = 10;
    int currentPage = 0;
    int nextSlot = 0;
    int pageCount = 0;
    UIStaticText* pageLabel = nullptr;
    UIButton* previousButton = nullptr;
    UIButton* nextButton = nullptr;
    UISprite* topBar = nullptr;
    UISprite* bottomBar = nullptr;
    UIAlphaBox* background = nullptr;
    std::vector<UIListBoxInputItem*> rows;
    // Given to key-binding rows (the options dialog fills it in).
    UIListBoxInputItem::KeybindSource keybindSource;

private:
    void append(UIListBoxInputItem* row);
    void showPageRows();
};
