#pragma once
#include "ui/UIObject.h"

class IInventoryHost;
class IInventoryItem;
class UIButton;
class UISingleInvSlot;
class UISprite;
class UIStaticText;

// The creative hot bar: nine slots, nine stored pages, a selected slot.
class UIHotBar : public UIObject {
public:
    static constexpr int kSlots = 9;
    static constexpr int kPages = 9;

    explicit UIHotBar(IInventoryHost& host);
    void onInitialize() override;
    void onClear() override;
    // Escape is the bar's only while the creative grid is open.
    int Process() override;
    void draw() override;

    void selectNext();
    void selectPrevious();
    bool selectItemByName(const std::wstring& name);
    void addItem(IInventoryItem* item);
    void clear();
    void storePage();
    void showPage(int page);
    void nextPage(bool pressed);
    void previousPage(bool pressed);
    void highlightSelected();
    void onSlotClicked(UISingleInvSlot* slot);
    IInventoryItem* selectedItem() const;
    // No slot of the shown bar holds an item.
    bool isEmpty() const;

    UIStaticText* hintLabel = nullptr;
    UIStaticText* pageNumberLabel = nullptr;
    UISprite* pageNumberBacker = nullptr;
    UIButton* previousPageButton = nullptr;
    UIButton* nextPageButton = nullptr;
    UISingleInvSlot* slots[kSlots] = {};
    int selectedSlot = 0;
    float selectedSlotColor[4] = {0.6f, 1.0f, 0.0f, 0.05f};
    float normalSlotColor[4] = {1.0f, 1.0f, 1.0f, 0.1f};
    IInventoryItem* pages[kPages][kSlots] = {};
    int currentPage = 0;

private:
    void select(int slot);
    void heldFollowsSelection();
    // Over the open grid, escape on the bar closes it as on the grid itself;
    // with the grid closed the key is the state's (its menu).
    void bindEscape(bool gridOpen);
    IInventoryHost& host;
    bool escapeBound = false;
};
