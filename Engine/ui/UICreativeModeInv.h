#pragma once
#include "ui/UIObjectWithInput.h"
#include <vector>

class IInventoryHost;
class IInventoryItem;
class UIHotBar;
class UIInputBox;
class UISingleInvSlot;
class UISlider;

// The creative window: every item of the game in a scrolling 7 by 7 grid
// with a search box; a click puts a new instance on the mouse.
class UICreativeModeInv : public UIObjectWithInput {
public:
    static constexpr int kColumns = 7;
    static constexpr int kSlots = 49;

    UICreativeModeInv(IInventoryHost& host, UIHotBar* hotBar);
    void onInitialize() override;
    void onClear() override;
    int Process() override;

    void open();
    void close();
    void bindWindowKeys(UIObjectWithInput* widget);
    void refreshSlots();
    void onSearchChanged();
    void scrollUp(bool pressed);
    void scrollDown(bool pressed);
    void onSlotClicked(UISingleInvSlot* slot);
    void onBackgroundClicked(bool pressed);

    UIInputBox* searchBox = nullptr;
    UISlider* scrollSlider = nullptr;
    UISingleInvSlot* slots[kSlots] = {};
    std::vector<IInventoryItem*> allItems;
    std::vector<IInventoryItem*> filteredItems;
    int firstShown = 0;
    int lastShown = 0;
    int rowCount = 0;
    int lastRefreshedFirst = -1;

private:
    void resetShownRange();
    IInventoryHost& host;
    UIHotBar* hotBar;
};
