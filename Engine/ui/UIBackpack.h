#pragma once
#include "ui/UIObjectWithInput.h"

class IInventoryHost;
class IInventoryItem;
class UIHandSlot;
class UISingleInvSlot;
class UISprite;

// The survival backpack: a 4 by 4 grid of the player's items.
class UIBackpack : public UIObjectWithInput {
public:
    static constexpr int kCells = 16;

    explicit UIBackpack(IInventoryHost& host);
    void onInitialize() override;
    void onClear() override;

    void open();
    void close();
    bool addItem(IInventoryItem* item);
    bool isFull() const;
    int countItems(const std::wstring& name) const;
    IInventoryItem* removeItem(const std::wstring& name);
    void clear();
    void equipNext();
    void equipPrevious();
    void bindWindowKeys(UIObjectWithInput* widget);
    void onSlotClicked(UISingleInvSlot* cell);
    void onSlotRightClicked(UISingleInvSlot* cell);
    void onBackgroundClicked(bool pressed);

    UISingleInvSlot* cells[kCells] = {};
    int equipRow = 0;
    int equipColumn = 0;
    UISprite* backgroundPicture = nullptr;
    UIHandSlot* handSlot = nullptr;

private:
    void equipStep(int direction);
    void dropHeldIntoWorld(IInventoryItem* item);
    // The cell's item goes into the hand and what the hand held into the
    // cell; tellPlayer first takes the former item out of the player's hand.
    void swapWithHand(UISingleInvSlot* cell, bool tellPlayer);
    // The cell an item that stays shown while held was picked from: a drop
    // elsewhere moves it, so no two cells point at one object.
    UISingleInvSlot* pickedFrom = nullptr;
    IInventoryHost& host;
};
