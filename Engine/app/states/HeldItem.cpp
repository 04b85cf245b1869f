/*
 * Turns the item in a HUD slot into what the player's body holds and which editing tool is active.
 * fromHand and fromHotbar start afresh on each call: they clear the held item, read the slot and
 * branch on the object's type. placeFromHand and putAway change the hand slot first and call
 * fromHand last, so the slot must be in its final state by then. The tool and the placement
 * material live in the shared editing choice, written either directly or through the seat.
 */
#include "app/states/HeldItem.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlacementObject.h"
#include "app/states/PlayingHud.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObject.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/Player.h"
#include "ui/IInventoryItem.h"
#include "ui/UIBackpack.h"
#include "ui/UICreativeModeInv.h"
#include "ui/UISprite.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include <algorithm>

void HeldItem::fromHand(Player* player, bool survival) {
    if (!player || !hud.isBuilt())
        return;
    using namespace EditingTools;
    player->clearHeldItem(false);
    // The cast gives null for an empty slot and for an item that is no GameObject, so both count
    // as empty hands.
    auto* object = dynamic_cast<GameObject*>(hud.handSlot->item());
    if (!object) {
        player->setHeldItem(L"");
        hud.handSlot->setCount(0);
        if (survival) {
            editing.controlTool = survivalTool(Held::Nothing);
        } else {
            editing.controlTool = eToolSelect;
            seat.showTool();
        }
        return;
    }
    // Only the sideways offsets start over with a new item; y keeps its value.
    placement.placementOffset.x = placement.placementOffset.z = 0.0f;
    const int sameInBackpack = hud.backpack->countItems(object->name);
    // The name goes in first because heldObject is read straight afterwards, to hide that object.
    auto holdInactive = [player](const std::wstring& name) {
        player->setHeldItem(name);
        PlacementObject::show(player->heldObject, false);
    };
    switch (object->objectType) {
        case eObjectTypePlaceable:
        case eObjectTypeCrafter:
            holdInactive(object->name);
            hud.handSlot->setCount(sameInBackpack);
            seat.setControlTool(eToolMove);
            break;
        case eObjectTypeEquipable: {
            // The present tool is applied again first; an equipable without a "Tool" slot then
            // switches to eToolMove below.
            seat.setControlTool(editing.controlTool);
            auto* equipable = static_cast<EquipableObject*>(object);
            const auto& slots = equipable->equipmentSlots;
            if (std::find(slots.begin(), slots.end(), L"Tool") != slots.end()) {
                player->attachHeldItem(equipable);
                // A tool shows 0 even when the backpack has more of the same name; the other types
                // show the backpack's number.
                hud.handSlot->setCount(0);
            } else {
                hud.handSlot->setCount(sameInBackpack);
                seat.setControlTool(eToolMove);
            }
            holdInactive(object->name);
            break;
        }
        default:
            // Materials and ingredients are not held for placing.
            player->setHeldItem(L"");
            seat.setControlTool(editing.controlTool);
            hud.handSlot->setCount(sameInBackpack);
            break;
    }
}

void HeldItem::fromHotbar(Player* player) {
    if (!player || !hud.isBuilt())
        return;
    using namespace EditingTools;
    player->clearHeldItem(false);
    auto* object = dynamic_cast<GameObject*>(hud.hotBar->selectedItem());
    if (!object) {
        player->setHeldItem(L"");
        // Digging by hand, selecting and deleting need nothing held: the
        // tool stays (an empty slot chosen, the inventory closed, a pick
        // that found nothing); the tools that move a held object cannot.
        if (editing.controlTool != eToolTerrain && editing.controlTool != eToolDelete)
            editing.controlTool = eToolSelect;
        seat.showTool();
        return;
    }
    placement.placementOffset.x = placement.placementOffset.z = 0.0f;
    switch (object->objectType) {
        case eObjectTypePlaceable:
        case eObjectTypeCrafter:
        // Crafting ingredients are held and put down like the placeables, or
        // a creative world could never lay out a recipe.
        case eObjectTypeCraft:
            player->setHeldItem(object->name);
            PlacementObject::show(player->heldObject, false);
            seat.setControlTool(eToolMove);
            return;
        case eObjectTypeEquipable: {
            editing.controlTool = eToolTerrain;
            auto* equipable = static_cast<EquipableObject*>(object);
            const auto& slots = equipable->equipmentSlots;
            if (std::find(slots.begin(), slots.end(), L"Tool") != slots.end()) {
                player->attachHeldItem(equipable);
                editing.controlTool = eToolTerrain;
            } else {
                seat.setControlTool(eToolMove);
            }
            player->setHeldItem(object->name);
            PlacementObject::show(player->heldObject, false);
            return;
        }
        // A material leaves the hands empty and is chosen by index instead: index 7 makes
        // placementMaterial 7, while 0 or less keeps the earlier choice.
        case eObjectTypePlaceableMaterial:
            player->setHeldItem(L"");
            if (auto* material = dynamic_cast<PlaceableMaterial*>(object); material && material->getMaterialIndex() > 0)
                editing.placementMaterial = material->getMaterialIndex();
            editing.controlTool = eToolTerrain;
            seat.showTool();
            return;
        // Other types leave the tool as it was, with the held item already cleared above.
        default:
            return;
    }
}

bool HeldItem::placeFromHand(Player* player, bool survival) {
    if (!hud.isBuilt())
        return false;
    auto* material = dynamic_cast<PlaceableMaterial*>(hud.handSlot->item());
    if (!material)
        return false;
    // A script that failed or a placement that was refused keeps the item.
    if (!seat.placeAimedBlock(material->getMaterialIndex()))
        return false;
    material->playPlacementSound(true);
    if (player)
        player->playPlaceAction();
    // Copied because the name is still needed after deleteItem has taken the material out of the
    // slot.
    const std::wstring name = material->name;
    hud.handSlot->deleteItem();
    // The count covers what stays behind in the backpack, not the piece in hand: with 3 left
    // there, one moves to the hand and the slot shows 2. With none left the slot stays empty.
    if (IInventoryItem* next = hud.backpack->removeItem(name)) {
        hud.handSlot->setItem(next);
        hud.handSlot->setCount(hud.backpack->countItems(name));
    }
    // Picks up the refilled or empty slot. With a null player it returns at once, though the block
    // is placed and the slot already refilled.
    fromHand(player, survival);
    return true;
}

// An empty hand counts as success, since nothing has to move. The HUD must be built before the
// call, as the slot is read without a check.
bool HeldItem::putAway(Player* player) {
    IInventoryItem* item = hud.handSlot->item();
    if (!item)
        return true;
    if (hud.backpack->isFull())
        return false;
    hud.backpack->addItem(item);
    // The backpack now has this same item, so the slot is cleared rather than emptied through
    // deleteItem as after a placement.
    hud.handSlot->clear(true);
    fromHand(player, true);
    return true;
}

void HeldItem::showInventory(bool open, Player* player, bool survival) {
    if (open) {
        hud.crosshair->hide();
        if (survival)
            hud.backpack->open();
        else
            hud.creativeInventory->open();
        return;
    }
    hud.crosshair->show();
    // Closing the backpack leaves the held item and the tool alone; only the creative path below
    // refreshes them.
    if (survival) {
        hud.backpack->close();
        return;
    }
    hud.creativeInventory->close();
    // Back on the slot it was on, with the held item refreshed.
    hud.hotBar->selectNext();
    fromHotbar(player);
    hud.hotBar->selectPrevious();
    fromHotbar(player);
}
