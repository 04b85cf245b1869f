#pragma once

class GameObject;

// The HUD widgets the player's items go through: the hand slot, the
// backpack and the hot bar. The HUD set-up implements it.
class IPlayerHud {
public:
    virtual ~IPlayerHud() = default;
    virtual bool handSlotHasItem() const = 0;
    // The hand slot's cell takes the item and shows its icon.
    virtual void setHandItem(GameObject* item) = 0;
    // False when the backpack is full.
    virtual bool addToBackpack(GameObject* item) = 0;
    // Empties the hand slot without telling the player.
    virtual void clearHandSlot() = 0;
    virtual void deleteHandItem() = 0;
    virtual void refreshHandIcon() = 0;
    // Hides the hand slot, hot bar and tool bar (a wisp holds nothing).
    virtual void hideItemWidgets() = 0;
    virtual void closeBackpack() = 0;
    virtual void clearBackpack() = 0;
    // The hot bar's selected cell takes the item (null empties it); the bar
    // refreshes.
    virtual void setHotbarSelected(GameObject* item) = 0;
};
