#pragma once
#include <string>
#include <vector>

class IInventoryItem;

// What the HUD's inventory widgets ask of the game: the object factory and
// its container of unplaced objects, the local player's inventory and hand,
// and the playing state's inventory actions. The playing state implements it.
class IInventoryHost {
public:
    virtual ~IInventoryHost() = default;
    // A new object of the template, kept in the unplaced container; null for
    // an unknown name.
    virtual IInventoryItem* createItem(const std::wstring& name) = 0;
    // Out of the unplaced container, and deleted.
    virtual void deleteItem(IInventoryItem* item) = 0;
    // Every template with an icon, in template order (the creative grid).
    virtual std::vector<std::wstring> creativeItemNames() const = 0;

    virtual void setHeldItem(const std::wstring& name) = 0;
    // Empties the player's hand without touching the inventory.
    virtual void clearHeldItem() = 0;
    virtual void addToInventory(IInventoryItem* item) = 0;
    // Out of the inventory container, not deleted ("Player removing ...").
    virtual void removeFromInventory(IInventoryItem* item) = 0;

    virtual bool inventoryOpen() const = 0;
    virtual void toggleInventory(bool pressed) = 0;
    virtual void putAwayHandItem(bool pressed) = 0;
    virtual void refreshEquippedItem() = 0;
    // A new object of that name in front of the player.
    virtual void dropItem(const std::wstring& name, float durability) = 0;
    // The key the state's input system binds to the action.
    virtual std::wstring stateKeyFor(const std::wstring& action) const = 0;
    virtual bool shiftHeld() const = 0;
};
