#pragma once
#include "ui/IInventoryHost.h"

// The inventory side of a HUD without a world: it makes no items, every
// action does nothing and the inventory is closed. Tests override what
// they record.
class NullInventoryHost : public IInventoryHost {
public:
    IInventoryItem* createItem(const std::wstring&) override { return nullptr; }
    void deleteItem(IInventoryItem*) override {}
    std::vector<std::wstring> creativeItemNames() const override { return {}; }
    void setHeldItem(const std::wstring&) override {}
    void clearHeldItem() override {}
    void addToInventory(IInventoryItem*) override {}
    void removeFromInventory(IInventoryItem*) override {}
    bool inventoryOpen() const override { return false; }
    void toggleInventory(bool) override {}
    void putAwayHandItem(bool) override {}
    void refreshEquippedItem() override {}
    void dropItem(const std::wstring&, float) override {}
    std::wstring stateKeyFor(const std::wstring&) const override { return L""; }
    bool shiftHeld() const override { return false; }
};
