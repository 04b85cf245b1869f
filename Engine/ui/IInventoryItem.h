#pragma once
#include <string>

// What the HUD's slots show of a game item; the game objects implement it.
// Slots hold these pointers without owning them.
class IInventoryItem {
public:
    enum eItemType { ePlaceable = 0, eCraft = 1, eEquipable = 2, eCrafter = 3, ePlaceableMaterial = 5 };

    virtual ~IInventoryItem() = default;
    virtual std::wstring itemName() const = 0;
    virtual int itemType() const = 0;
    // The damage state's icon when it has one, else the item's; may be empty.
    virtual std::wstring itemIconPath() const = 0;
    // Only equipables wear; others answer 0 for both.
    virtual float durability() const { return 0.0f; }
    virtual float maxDurability() const { return 0.0f; }
    virtual int stackCount() const { return 1; }
    // Placeable objects sound at the listener when picked or put; others do nothing.
    virtual bool isPlaceableObject() const { return false; }
    virtual void playPlacementSound() {}
    virtual void playRemovalSound() {}

    // Durability over maximum for equipables, else 0 (and 0 for a broken maximum).
    float durabilityFraction() const {
        const float m = maxDurability();
        return itemType() == eEquipable && m > 0.0f ? durability() / m : 0.0f;
    }
};
