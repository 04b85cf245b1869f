/*
 * Declares a list that holds all its rows but shows only an index window of them.
 */
#pragma once
#include "ui/UIObjectWithInput.h"
#include <functional>
#include <string>
#include <vector>

class UIAlphaBox;
class UIListBoxText;
class UISprite;

// A scrolling list of selectable names, sixteen rows visible.
class UIListBox : public UIObjectWithInput {
public:
    static constexpr int kVisibleRows = 16;

    void onInitialize() override;
    void onClear() override;

    void addItem(const std::wstring& text);
    void removeItem(const std::wstring& text);
    void clearSelection();
    void layout();
    void scrollUp(bool pressed);
    void scrollDown(bool pressed);
    void selectRow(UIListBoxText* row);

    UIAlphaBox* background = nullptr;
    UISprite* topBar = nullptr;
    UISprite* bottomBar = nullptr;
    int rowCount = 0;
    // Empty means that no row is selected; owners test it before acting.
    std::wstring selectedText;
    std::vector<UIListBoxText*> rows;
    // Both ends are indices into rows and inclusive; layout derives lastVisible from firstVisible.
    int firstVisible = 0;
    int lastVisible = kVisibleRows - 1;
};
