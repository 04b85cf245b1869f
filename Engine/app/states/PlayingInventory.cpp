/*
 * Carries out what the inventory widgets ask for, on the world's objects and on the local player.
 * Items are created and deleted through the object factory, the inventory and held item belong to
 * the player, and the remaining requests go to hooks set by the playing state. attach supplies the
 * factory and the player; either may be null, and the methods test what they need, so the widgets
 * keep working without a world.
 */
#include "app/states/PlayingInventory.h"
#include "app/session/ObjectDrops.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlayingActions.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/Player.h"

namespace {

// Null for a null item and for one that is not a game object, so callers test the result once.
GameObject* inventoryObjectOf(IInventoryItem* item) {
    return dynamic_cast<GameObject*>(item);
}

}  // namespace

IInventoryItem* PlayingInventory::createItem(const std::wstring& name) {
    if (!objects)
        return nullptr;
    return objects->createGameObject(name, true);
}

// The object leaves the player's inventory first, while it still exists, so that the inventory
// keeps no pointer to it once the factory has deleted it.
void PlayingInventory::deleteItem(IInventoryItem* item) {
    GameObject* object = inventoryObjectOf(item);
    if (!object || !objects)
        return;
    // Hot-bar items of creative mode were never in the inventory.
    if (player && player->getInventory().isListed(object))
        player->getInventory().removeGameObject(object, false);
    // An item lives in exactly one of the factory's lists.
    if (objects->unplacedObjects().isListed(object))
        objects->unplacedObjects().removeGameObject(object, true);
    else if (objects->worldObjects().isListed(object) || objects->heldObjects().isListed(object))
        objects->removeFromWorld(object, true, false, false);
}

std::vector<std::wstring> PlayingInventory::creativeItemNames() const {
    std::vector<std::wstring> names;
    if (!objects)
        return names;
    // Templates without an icon are left out, as the grid would have no picture for them.
    for (const GameObject* t : objects->templates().getObjects())
        if (t && !t->icon.empty())
            names.push_back(t->name);
    return names;
}

void PlayingInventory::setHeldItem(const std::wstring& name) {
    if (player)
        player->setHeldItem(name);
}

void PlayingInventory::clearHeldItem() {
    if (player)
        player->clearHeldItem(false);
}

void PlayingInventory::addToInventory(IInventoryItem* item) {
    GameObject* object = inventoryObjectOf(item);
    // The listing test keeps an object from being entered twice.
    if (player && object && !player->getInventory().isListed(object))
        player->getInventory().addGameObject(object);
}

void PlayingInventory::removeFromInventory(IInventoryItem* item) {
    if (GameObject* object = inventoryObjectOf(item); player && object)
        player->removeFromInventory(object);
}

bool PlayingInventory::inventoryOpen() const {
    return hooks.inventoryOpen && hooks.inventoryOpen();
}

void PlayingInventory::toggleInventory(bool pressed) {
    if (hooks.toggleInventory)
        hooks.toggleInventory(pressed);
}

void PlayingInventory::putAwayHandItem(bool pressed) {
    if (hooks.putAwayHandItem)
        hooks.putAwayHandItem(pressed);
}

void PlayingInventory::refreshEquippedItem() {
    if (hooks.refreshEquippedItem)
        hooks.refreshEquippedItem();
}

GameObject* PlayingInventory::dropIntoWorld(const std::wstring& name, const glm::dvec3& at) {
    return objects ? ObjectDrops::place(*objects, name, at) : nullptr;
}

void PlayingInventory::dropItem(const std::wstring& name, float durability) {
    // Falls back in steps: the hook's point, then the player's position, then the world's origin.
    const glm::dvec3 at = hooks.dropPoint ? hooks.dropPoint() : (player ? player->getPosition(true) : glm::dvec3(0.0));
    // A durability of 0 or less keeps the value the new object was made with; a positive one is
    // applied only if the object is equipable. An unknown name drops nothing.
    if (GameObject* object = dropIntoWorld(name, at))
        if (durability > 0.0f)
            if (auto* equipable = dynamic_cast<EquipableObject*>(object))
                equipable->setDurability(durability);
}

std::wstring PlayingInventory::stateKeyFor(const std::wstring& action) const {
    // Without the hook the key is an empty string.
    return hooks.stateKeyFor ? hooks.stateKeyFor(action) : std::wstring();
}

bool PlayingInventory::shiftHeld() const {
    return hooks.shiftHeld && hooks.shiftHeld();
}

// ---- action rows

void PlayingInventory::toggleInventoryRow(PlayingActionScope& s, bool pressed) {
    // Press and release are both passed on, so the seat decides which one acts.
    s.seat.toggleInventory(pressed);
}

void PlayingInventory::putAwayHandItemRow(PlayingActionScope& s, bool pressed) {
    s.seat.putAwayHandItem(pressed);
}
