#pragma once
#include "ui/UIObjectWithInput.h"
#include <functional>

class IInventoryItem;
class UIAlphaBox;
class UICompositeSprite;
class UIManager;
class UISprite;

// One inventory slot showing an item it does not own.
class UISingleInvSlot : public UIObjectWithInput {
public:
    using SlotCallback = std::function<void(UISingleInvSlot*)>;

    UISingleInvSlot();
    void onInitialize() override;
    void onClear() override;
    int Process() override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    void onMouseHover(const float relativeMouse[2], float secondsOver) override;

    void setItem(IInventoryItem* item);
    // Item none, bar 0, picture cleared, icon hidden.
    void empty();
    void setColor(const float c[4]);

    // What a left click on a slot that trades with the cursor did.
    enum class Trade { Refused, PutDown, TookUp };
    // Trades the slot's item with the cursor's: a held item is put down where
    // the slot takes drops (a placeable sounds its removal), the cursor then
    // holding the former item; with nothing held the former item is taken up
    // (a placeable object sounds its placement). The slot is not emptied.
    Trade tradeWithCursor(UIManager& m);
    void refreshIcon();

    SlotCallback leftPress, rightPress, leftRelease, rightRelease;
    IInventoryItem* item = nullptr;
    UICompositeSprite* icon = nullptr;
    UIAlphaBox* background = nullptr;
    UISprite* bracket = nullptr;
    bool acceptsDrop = true;
    bool emptiesOnPickUp = true;
    float slotColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float hoverColor[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    bool highlight = true;
    bool showsToolTip = false;

private:
    void paint(const float c[4]);
    void refreshBar();
};
