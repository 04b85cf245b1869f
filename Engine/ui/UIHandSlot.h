#pragma once
#include "ui/UIObject.h"

class IInventoryHost;
class IInventoryItem;
class UIBackpack;
class UISingleInvSlot;
class UISprite;
class UIStaticText;

// The survival hand: the held item's slot over a hand picture and a count.
class UIHandSlot : public UIObject {
public:
    explicit UIHandSlot(IInventoryHost& host);
    void onInitialize() override;
    void onClear() override;

    void setItem(IInventoryItem* item);
    void clear(bool tellPlayer);
    void setCount(int count);
    void deleteItem();
    void onSlotClicked(UISingleInvSlot* slot);
    void onSlotRightClicked(UISingleInvSlot* slot);
    IInventoryItem* item() const;

    UIStaticText* countLabel = nullptr;
    UISprite* emptyHandPicture = nullptr;
    UISprite* fullHandPicture = nullptr;
    UISingleInvSlot* handItemSlot = nullptr;
    // Where the right click puts the hand's item away; set by the playing state.
    UIBackpack* backpack = nullptr;

private:
    IInventoryHost& host;
};
