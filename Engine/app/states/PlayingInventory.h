#pragma once
#include "ui/IInventoryHost.h"
#include <functional>
#include <glm/vec3.hpp>

class GameObject;
class GameObjectSystem;
class Player;
struct PlayingActionScope;

// The game side of the HUD's inventory widgets: items are made and deleted
// by the world's object factory and kept in its unplaced list, the
// inventory and hand are the local player's, and the rest asks the playing
// state through the hooks it sets. Without a world (no factory) nothing is
// made. Main thread only.
class PlayingInventory : public IInventoryHost {
public:
    // What the playing state answers; an unset hook does nothing (or false).
    struct Hooks {
        std::function<bool()> inventoryOpen;
        std::function<void(bool)> toggleInventory;
        std::function<void(bool)> putAwayHandItem;
        std::function<void()> refreshEquippedItem;
        std::function<std::wstring(const std::wstring&)> stateKeyFor;
        std::function<bool()> shiftHeld;
        // Where a dropped item appears: in front of the player's eye.
        std::function<glm::dvec3()> dropPoint;
    };

    void attach(GameObjectSystem* objects, Player* player) {
        this->objects = objects;
        this->player = player;
    }
    GameObjectSystem* getObjects() const { return objects; }
    Player* getPlayer() const { return player; }
    Hooks hooks;

    // An object of the name thrown into the world at the drop point: placed
    // (a character spawned, so an animal walks there), and listed with the
    // world's objects. Null for an unknown name.
    GameObject* dropIntoWorld(const std::wstring& name, const glm::dvec3& at);

    // ---- IInventoryHost
    IInventoryItem* createItem(const std::wstring& name) override;
    void deleteItem(IInventoryItem* item) override;
    std::vector<std::wstring> creativeItemNames() const override;
    void setHeldItem(const std::wstring& name) override;
    void clearHeldItem() override;
    void addToInventory(IInventoryItem* item) override;
    void removeFromInventory(IInventoryItem* item) override;
    bool inventoryOpen() const override;
    void toggleInventory(bool pressed) override;
    void putAwayHandItem(bool pressed) override;
    void refreshEquippedItem() override;
    void dropItem(const std::wstring& name, float durability) override;
    std::wstring stateKeyFor(const std::wstring& action) const override;
    bool shiftHeld() const override;

    // ---- action rows
    static void toggleInventoryRow(PlayingActionScope& scope, bool pressed);
    static void putAwayHandItemRow(PlayingActionScope& scope, bool pressed);

private:
    GameObjectSystem* objects = nullptr;
    Player* player = nullptr;
};
