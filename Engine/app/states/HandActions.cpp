/*
 * Turns the player's action keys into digging, placing, picking up, eating, throwing and dropping.
 * A key arrives at one of the static row functions, which may first check for a window under the
 * pointer, and goes on to an action method. That method asks the host for a World, the pointers
 * and flags of the moment, and branches on survival or creative mode and on the current tool.
 * Effects outside the hands, such as block edits, sounds and health changes, go through optional
 * host callbacks. Placing and throwing make a fresh object by name and copy the scale of the held
 * one.
 */
#include "app/states/HandActions.h"
#include "app/states/EditingTools.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlayingActions.h"
#include "core/InputSystem.h"
#include "app/states/PlacementObject.h"
#include "app/states/PlayingHud.h"
#include "core/DebugOutput.h"
#include "core/IScriptHost.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/Player.h"
#include "render/BaseCamera.h"
#include "ui/UIBackpack.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace {

void logInfo(const wchar_t* format, const std::wstring& name) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityInfo, format, name.c_str());
}

void logPlaced(const GameObject* object) {
    const glm::dvec3 at = object->getPosition(true);
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityInfo,
                                                     L"Placed %s at (%.2f, %.2f, %.2f)\n", object->name.c_str(), at.x,
                                                     at.y, at.z);
}

// The exact origin (0, 0, 0) counts as no point; one coordinate that differs from zero is enough
// to make it a point.
bool nonZeroPoint(const glm::dvec3& v) {
    return v.x != 0.0 || v.y != 0.0 || v.z != 0.0;
}

bool isCharacter(const GameObject* object) {
    return object && (object->objectType == eObjectTypeCharacter || object->objectType == eObjectTypePlayer);
}

// Gives null for a null item and for an item that is not a game object, so callers can pass a
// slot's content without testing it first.
GameObject* objectOf(IInventoryItem* item) {
    return dynamic_cast<GameObject*>(item);
}

// The rotation "survivalRotOffset" gives: axis (x, y, z) and angle in
// degrees (w), turned half a turn about the vertical axis.
glm::quat survivalRotation(const glm::quat& offset) {
    glm::vec3 axis(offset.x, offset.y, offset.z);
    const float length = glm::length(axis);
    // An axis of length zero is left alone, since dividing by its length would give no valid
    // numbers; one within 0.001 of unit length is used as it is.
    if (length > 0.0f && std::fabs(length - 1.0f) > 0.001f)
        axis /= length;
    const float half = offset.w * 0.017453292f * 0.5f;
    const float s = std::sin(half);
    const glm::quat q = quatXYZW(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    return quatXYZW(0.0f, 1.0f, 0.0f, 0.0f) * q;
}

}  // namespace

// Asked anew by each action, because the player, the mode and the aim can change between key
// presses. Without the callback a default World comes back, so callers test the pointers they use.
HandActions::World HandActions::world() const {
    return host.world ? host.world() : World();
}

int32_t HandActions::tool() const {
    return host.controlTool ? host.controlTool() : EditingTools::eToolTerrain;
}

// The common gate of the actions that need a living body: a wisp or a player at zero health does
// nothing. It does not cover the camera or the scripts; code that uses those tests them itself.
bool HandActions::canAct(const World& w) const {
    return w.objects && w.physics && w.hud && w.player && !w.player->isWisp && w.player->health > 0.0f;
}

// ---------------------------------------------------------------- primary

void HandActions::primaryAction() {
    const World w = world();
    if (!canAct(w))
        return;
    if (w.survival)
        survivalPrimary(w);
    else
        creativePrimary(w);
}

void HandActions::creativePrimary(const World& w) {
    PhysicsWorld& physics = *w.physics;
    Player& player = *w.player;
    switch (tool()) {
        case EditingTools::eToolTerrain:
            // A tool with a script of its own leaves the result to that script, which also gets a
            // null hitObject when no object is aimed at. Other tools dig the aimed block. The
            // swing plays in both cases, even when nothing was hit; the bare hand moves only on a
            // hit.
            if (EquipableObject* equipped = player.heldItem) {
                if (equipped->primaryAction && w.scripts)
                    w.scripts->callPlaceableFunction(physics.hitObject, equipped->primaryAction);
                else if (physics.hit && host.removeAimedBlock)
                    host.removeAimedBlock();
                if (equipped->damageToCharacters > 0.0f)
                    player.swingEquippedItem();
                else
                    player.playSwingAction(false);
            } else if (physics.hit) {
                player.playPickupAction();
                if (host.removeAimedBlock)
                    host.removeAimedBlock();
            }
            break;
        case EditingTools::eToolSelect:
            // Aiming at a character falls through to pickBlock, which ignores characters too and
            // samples the voxel material at the hit instead.
            if (physics.hitObject && !isCharacter(physics.hitObject)) {
                player.playPickupAction();
                pickUpPlacedObject(physics.hitObject);
            } else {
                pickBlock();
            }
            break;
        case EditingTools::eToolMove:
        case EditingTools::eToolRotate:
        case EditingTools::eToolScale:
            placeCopy(w);
            break;
        case EditingTools::eToolDelete:
            deleteAimed(w);
            break;
        default:
            break;
    }
}

// Puts a copy into the world and leaves the held object in the hand, so the same one can be placed
// again and again. The position is the one the placement object last stored, not the current hit
// point.
void HandActions::placeCopy(const World& w) {
    GameObject* held = w.player->heldObject;
    if (!PlacementObject::isActive(held))
        return;
    GameObject* copy = w.objects->createGameObject(held->name, true);
    if (!copy)
        return;
    copy->scale(held->getScale(), false);
    copy->setRotation(held->getRotation());
    if (auto* placeable = dynamic_cast<PlaceableObject*>(copy)) {
        placeable->makeStatic();
        placeable->placeAt(placement.lastPlacementPosition);
        placeable->spawnPlacementEmitter(placeable->getPosition());
    } else {
        // A crafting ingredient has no body: it lies where it was put.
        copy->setPosition(placement.lastPlacementPosition);
    }
    w.objects->addToWorld(copy, true, true);
    logPlaced(copy);
    // This object is recognised by its exact name, and its place is reported back to the host as
    // the new world centre.
    if (copy->name == L"World Center" && host.setWorldCentre)
        host.setWorldCentre(copy->getPosition());
    w.player->playPlaceAction();
}

void HandActions::deleteAimed(const World& w) {
    PhysicsWorld& physics = *w.physics;
    auto* aimed = dynamic_cast<PlaceableObject*>(physics.hitObject);
    if (!aimed)
        return;
    logInfo(L"Removed: %s\n", aimed->name);
    if (host.refreshHotbarItem)
        host.refreshHotbarItem();
    w.hud->hotBar->highlightSelected();
    // Copied before clearAim, because the emitter and the drops both need the point where the
    // object was hit. Both also run while the object still exists.
    const glm::dvec3 at = physics.hitPoint;
    aimed->spawnMiningEmitter(at);
    if (host.spawnDrops)
        host.spawnDrops(aimed, at);
    aimed->destroyRigidBody();
    // The aim lets go of the object before it is deleted.
    physics.clearAim();
    w.objects->removeFromWorld(aimed, true, true, true);
}

// Tries its cases in a fixed order: place the held placement object, pick up an aimed object with
// bare hands, swing or dig, and last eat what the hand holds. The first case that applies ends the
// action, so food is not eaten while a resource is being picked up.
void HandActions::survivalPrimary(const World& w) {
    PhysicsWorld& physics = *w.physics;
    Player& player = *w.player;
    PlayingHud& hud = *w.hud;
    GameObject* aimed = isCharacter(physics.hitObject) ? nullptr : physics.hitObject;
    EquipableObject* equipped = player.heldItem;

    if (GameObject* held = player.heldObject; PlacementObject::isActive(held)) {
        auto* copy = dynamic_cast<PlaceableObject*>(w.objects->createGameObject(held->name, true));
        if (!copy)
            return;
        copy->scale(held->getScale(), false);
        copy->setRotation(held->getRotation());
        glm::dvec3 at = held->getPosition(true);
        // Moves the copy out along the surface it was aimed at by half of the sphere's w: with w
        // at 3 it shifts 1.5 units along the normal. Without a hit it stays where the held object
        // is.
        if (physics.hit)
            at += glm::dvec3(physics.hitNormal) * double(copy->getBoundingSphere().w * 0.5f);
        copy->placeAt(at);
        // A copy with active physics can move away, so it is added with both flags off; a static
        // one is filed like other placed objects.
        if (copy->activePhysics)
            w.objects->addToWorld(copy, false, false);
        else
            w.objects->addToWorld(copy, true, true);
        logPlaced(copy);
        player.playPlaceAction();
        useUpHandItem(w);
        return;
    }

    auto* pickable = dynamic_cast<PlaceableObject*>(aimed);
    // Picking up takes an empty hand: with a tool equipped, the same click goes on to the swing
    // below.
    if (!equipped && pickable && (pickable->resource || pickable->objectType == eObjectTypeEquipable)) {
        player.playPickupAction();
        // A full backpack does not stop an equipable when the hand slot is empty, because it can
        // go there. A resource is refused in the same situation, with a log line and a sound.
        const bool intoHand = !hud.handSlot->item() && pickable->objectType == eObjectTypeEquipable;
        if (hud.backpack->isFull() && !intoHand) {
            logInfo(L"Backpack is full trying to pick up %s!\n", pickable->name);
            if (host.uiSound)
                host.uiSound(L"InventoryFull");
            return;
        }
        // The body goes first and the aim is cleared before the object leaves the world. Unlike in
        // deleteAimed, the second argument of removeFromWorld is false, as the object is still
        // needed: it goes on into the player's inventory.
        pickable->destroyRigidBody(true);
        physics.clearAim();
        w.objects->removeFromWorld(pickable, false, true, true);
        if (host.setControlTool)
            host.setControlTool(EditingTools::eToolMove);
        player.addToInventory(pickable);
        if (host.refreshEquippedItem)
            host.refreshEquippedItem();
        pickable->setEffectsActive(true);
        return;
    }

    auto* handItem = dynamic_cast<PlaceableObject*>(objectOf(hud.handSlot->item()));
    // An empty hand slot gives a null handItem and lands here as well, so bare hands swing in the
    // same way as tools do.
    if (!handItem || !handItem->consumable) {
        player.swingEquippedItem();
        // Bare hands and tools without a script of their own dig where the
        // swing aims; the scripts decide what the block gives.
        if (!aimed && physics.hit && (!equipped || !equipped->primaryAction) && host.removeAimedBlock)
            host.removeAimedBlock();
        return;
    }

    // Eating: the health change takes effect when the server sends it back.
    if (handItem->healthModifier != 0.0f && host.sendHealthChange)
        host.sendHealthChange(double(handItem->healthModifier));
    // Stamina and energy change at once on the local player, unlike health. A modifier of zero
    // skips its call.
    if (handItem->staminaModifier != 0.0f)
        player.modifyStamina(handItem->staminaModifier, false, 0.0);
    if (handItem->energyModifier != 0.0f)
        player.modifyEnergy(handItem->energyModifier);
    useUpHandItem(w);
}

// Uses up one item of the hand slot and refills the slot with another of the same name from the
// backpack. When none is left the slot stays empty. The equipped item is refreshed in either case,
// so that the body follows the slot.
void HandActions::useUpHandItem(const World& w) {
    PlayingHud& hud = *w.hud;
    IInventoryItem* item = hud.handSlot->item();
    // The name is copied before deleteItem, because the item is gone afterwards and the name is
    // still needed to search the backpack.
    const std::wstring name = item ? item->itemName() : std::wstring();
    // Deleted, not only let go: the object stays in no list or inventory.
    hud.handSlot->deleteItem();
    if (!name.empty())
        if (IInventoryItem* next = hud.backpack->removeItem(name)) {
            hud.handSlot->setItem(next);
            // Counted after removeItem, so the item that just moved into the hand is no longer
            // among those in the backpack.
            hud.handSlot->setCount(hud.backpack->countItems(name));
        }
    if (host.refreshEquippedItem)
        host.refreshEquippedItem();
}

// ---------------------------------------------------------------- secondary

void HandActions::secondaryAction() {
    const World w = world();
    if (!canAct(w))
        return;
    PhysicsWorld& physics = *w.physics;
    // Survival needs only a hit, whatever the control tool is. Creative also needs the terrain
    // tool, so a click with the move or delete tool places no block.
    if (w.survival) {
        if (physics.hit)
            survivalSecondary(w);
        return;
    }
    if (tool() != EditingTools::eToolTerrain || !physics.hit)
        return;
    IInventoryItem* item = w.hud->hotBar->selectedItem();
    if (!item) {
        // No hot-bar item: the material the wheel chose.
        if (host.placeAimedBlock && host.fallbackMaterial && host.placeAimedBlock(host.fallbackMaterial()))
            w.player->playPlaceAction();
        return;
    }
    auto* material = dynamic_cast<PlaceableMaterial*>(objectOf(item));
    if (!material)
        return;
    // A negative index names no material. It is logged as an error and nothing is placed, so it
    // does not reach placeAimedBlock.
    if (material->getMaterialIndex() < 0) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelGameObjects, ePriorityError, L"Object %s has an invalid material specified!  Not Placing.\n",
            material->name.c_str());
        return;
    }
    // A block that would stand in the player is not placed at all.
    if (!physics.placementValid)
        return;
    material->playPlacementSound(true);
    if (nonZeroPoint(physics.hitPoint) && host.placeAimedBlock)
        host.placeAimedBlock(material->getMaterialIndex());
    w.player->playPlaceAction();
}

// Places what the hand slot holds. A block material is handed to placeFromHand, which does its own
// using up; the other placeables are created here, set at the hit point and used up at the end.
void HandActions::survivalSecondary(const World& w) {
    PlayingHud& hud = *w.hud;
    GameObject* handItem = objectOf(hud.handSlot->item());
    if (!handItem)
        return;
    if (handItem->objectType == eObjectTypePlaceableMaterial) {
        if (host.placeFromHand)
            host.placeFromHand();
        return;
    }
    GameObject* held = w.player->heldObject;
    if (!held)
        return;
    auto* copy = dynamic_cast<PlaceableObject*>(w.objects->createGameObject(handItem->name, true));
    if (!copy)
        return;
    copy->scale(held->getScale(), false);
    const glm::quat identity = quatXYZW(0.0f, 0.0f, 0.0f, 1.0f);
    // An offset other than the identity replaces the held object's rotation completely; the two
    // are not combined.
    copy->setRotation(copy->survivalRotOffset != identity ? survivalRotation(copy->survivalRotOffset)
                                                          : held->getRotation());
    const glm::dvec3 at = w.physics->hitPoint + glm::dvec3(copy->survivalPosOffset);
    // Made static before it is placed, so that it stays where it was put even if its template
    // starts with active physics.
    copy->makeStatic();
    copy->placeAt(at);
    w.objects->addToWorld(copy, true, true);
    logPlaced(copy);
    w.player->playPlaceAction();
    copy->moveTo(at);
    useUpHandItem(w);
}

// ---------------------------------------------------------------- other keys

void HandActions::genericAction() {
    const World w = world();
    if (!w.physics)
        return;
    GameObject* aimed = w.physics->hitObject;
    if (!aimed || !aimed->primaryAction || !w.scripts)
        return;
    // The script host has separate entry points: plain placeables use one, and other types, such
    // as equipables, use the other.
    if (aimed->objectType != eObjectTypePlaceable)
        w.scripts->callGameObjectFunction(aimed, aimed->primaryAction);
    else
        w.scripts->callPlaceableFunction(aimed, aimed->primaryAction);
}

void HandActions::tertiaryAction() {
    const World w = world();
    if (!w.player || !w.hud)
        return;
    if (auto* equipable = dynamic_cast<EquipableObject*>(objectOf(w.hud->hotBar->selectedItem())))
        w.player->equipItem(equipable);
}

// Throws a new copy along the view direction. In creative the held object stays in the hand; in
// survival the hand is emptied.
void HandActions::throwHeldObject() {
    const World w = world();
    if (!canAct(w) || !w.camera)
        return;
    GameObject* held = w.player->heldObject;
    if (!held)
        return;
    auto* copy = dynamic_cast<GameObjectWithPhysics*>(w.objects->createGameObject(held->name, true));
    if (!copy)
        return;
    copy->scale(held->getScale(), false);
    copy->setRotation(held->getRotation());
    copy->placeAt(held->getPosition(true));
    // Added with both flags off because it is about to fly and belongs to no fixed place in the
    // terrain.
    w.objects->addToWorld(copy, false, false);
    throwObject(copy, w.camera->getViewDirection(), kThrowSpeed, w.camera->right);
    if (w.survival) {
        w.player->setHeldItem(L"");
        w.hud->handSlot->deleteItem();
    }
}

void HandActions::throwObject(GameObject* object, const glm::vec3& direction, float speed,
                              const glm::vec3& cameraRight) {
    auto* body = dynamic_cast<GameObjectWithPhysics*>(object);
    if (!body)
        return;
    // A static body would not react to the velocities set below, so it is made dynamic first. An
    // object that still has no rigid body is left where it is.
    if (!body->activePhysics)
        body->makeDynamic();
    if (!body->rigidBody)
        return;
    // The factor comes from the mass and scales both speed and spin. With a factor of 0.5 and a
    // speed of 10, a unit direction gives a velocity of 5 and a spin of 3 radians per second,
    // about the camera's right axis with the sign reversed.
    const double factor = EditingTools::throwFactor(double(body->mass));
    const glm::dvec3 velocity = glm::dvec3(direction) * double(speed) * factor;
    const glm::dvec3 spin = glm::dvec3(cameraRight) * (-6.0 * factor);
    body->rigidBody->setLinearVelocity(btVector3(velocity.x, velocity.y, velocity.z));
    body->rigidBody->setAngularVelocity(btVector3(spin.x, spin.y, spin.z));
}

// Creative only: selects what the view aims at on the hot bar, or adds a new one when the bar has
// none of that name. Objects are found by their own name, voxels by the name of the object that
// carries their material.
void HandActions::pickBlock() {
    const World w = world();
    if (w.survival || !w.physics || !w.objects || !w.hud || !w.physics->hit)
        return;
    PhysicsWorld& physics = *w.physics;
    std::wstring name;
    if (GameObject* aimed = physics.hitObject; aimed && !isCharacter(aimed)) {
        name = aimed->name;
    } else {
        // The voxel the cursor shows and a dig would take, not the one the
        // hit point falls in (often the empty one in front of the surface,
        // whose fallback is the natural ground under a placed block).
        const int material =
            host.materialAtHit ? host.materialAtHit(physics.TruncatedCubePosition(), physics.hitNormal) : -1;
        // The range is tested before the cast to eight bits: 256 would otherwise wrap to 0 and
        // find the carrier of another material. The -1 of a missing callback is sorted out here
        // too.
        GameObject* carrier =
            material >= 0 && material < 256 ? w.objects->findPlaceableMaterialByMaterial(uint8_t(material)) : nullptr;
        if (!carrier) {
            if (host.refreshHotbarItem)
                host.refreshHotbarItem();
            return;
        }
        name = carrier->name;
    }
    logInfo(L"Picked: %s\n", name);
    if (!w.hud->hotBar->selectItemByName(name))
        if (GameObject* made = w.objects->createGameObject(name, true))
            w.hud->hotBar->addItem(made);
    if (host.refreshHotbarItem)
        host.refreshHotbarItem();
}

// Takes a placed object back into the hand so that it can be moved. The hand gets an object of the
// same name, turned like the old one, and the move tool is chosen at the end.
void HandActions::pickUpPlacedObject(GameObject* object) {
    const World w = world();
    auto* placed = dynamic_cast<GameObjectWithPhysics*>(object);
    if (!placed || !w.objects || !w.player || !w.hud)
        return;
    logInfo(L"Removed: %s\n", placed->name);
    if (!w.hud->hotBar->selectItemByName(placed->name))
        w.hud->hotBar->addItem(placed);
    w.player->setHeldItem(placed->name);
    if (GameObject* held = w.player->heldObject) {
        PlacementObject::show(held, false);
        held->setRotation(placed->getRotation());
    }
    // Only x and z are reset; a height offset the player has set stays in force.
    placement.placementOffset.x = placement.placementOffset.z = 0.0f;
    // Keeps the object as far away as it was: with the camera at (0, 2, 0) and the object at (3,
    // 2, 4) the hold distance becomes 5.
    if (w.camera)
        placement.holdDistance = float(glm::distance(w.camera->getPosition(), placed->getPosition(true)));
    placed->destroyRigidBody(true);
    if (w.physics)
        w.physics->clearAim();
    w.objects->removeFromWorld(placed, false, true, true);
    if (host.setControlTool)
        host.setControlTool(EditingTools::eToolMove);
}

void HandActions::togglePhysics() {
    const World w = world();
    if (w.survival || !w.physics)
        return;
    // Objects without physics fail the cast, and characters are excluded because they must not be
    // frozen or let loose by this key.
    auto* aimed = dynamic_cast<GameObjectWithPhysics*>(w.physics->hitObject);
    if (!aimed || isCharacter(aimed))
        return;
    if (aimed->activePhysics)
        aimed->makeStatic();
    else
        aimed->makeDynamic();
}

void HandActions::togglePlacementMode() {
    const World w = world();
    if (!canAct(w))
        return;
    GameObject* held = w.player->heldObject;
    if (!held)
        return;
    // In survival the key drops the held item instead of toggling it.
    if (w.survival) {
        IInventoryItem* item = w.hud->handSlot->item();
        // Items other than equipables pass 0, which dropItem takes as leaving the new object's own
        // durability unchanged. It is read here because useUpHandItem deletes the item.
        const float durability = item && item->itemType() == IInventoryItem::eEquipable ? item->durability() : 0.0f;
        dropItem(held->name, durability);
        useUpHandItem(w);
        return;
    }
    PlacementObject::show(held, !PlacementObject::isActive(held));
}

// Creates a new object by name at scale 1 and without rotation, kDropDistance along the view from
// the camera. It takes nothing from the hand; the caller does that.
void HandActions::dropItem(const std::wstring& name, float durability) {
    const World w = world();
    if (!w.objects || !w.camera)
        return;
    GameObject* object = w.objects->createGameObject(name, true);
    if (!object)
        return;
    object->scale(1.0f, false);
    object->setRotation(quatXYZW(0.0f, 0.0f, 0.0f, 1.0f));
    if (durability != 0.0f)
        if (auto* equipable = dynamic_cast<EquipableObject*>(object))
            equipable->setDurability(durability);
    glm::dvec3 at = w.camera->getPosition() + glm::dvec3(w.camera->getViewDirection()) * kDropDistance;
    // As in survivalPrimary, half of the sphere's w along the normal keeps the object from sinking
    // into the aimed surface.
    if (w.physics && w.physics->hit)
        at += glm::dvec3(w.physics->hitNormal) * double(object->getBoundingSphere().w * 0.5f);
    auto* body = dynamic_cast<GameObjectWithPhysics*>(object);
    if (body)
        body->placeAt(at, false, false);
    else
        object->setPosition(at);
    // A static object stands in its cell like any placed one.
    const bool fileInTerrain = body && !body->activePhysics;
    w.objects->addToWorld(object, fileInTerrain, fileInTerrain);
    if (w.player)
        w.player->playPlaceAction();
}

// ---------------------------------------------------------------- rules

bool HandActions::canToolAffectMaterial(int material) {
    const World w = world();
    const EquipableObject* tool = w.player ? w.player->heldItem : nullptr;
    if (!tool)
        return !w.survival;
    if (!w.objects || material < 0 || material > 255)
        return false;
    // Materials are known by number only, so category and tier are read from the placeable that
    // carries the number. Without a carrier the answer is no.
    const auto* carrier =
        dynamic_cast<const PlaceableObject*>(w.objects->findPlaceableMaterialByMaterial(uint8_t(material)));
    if (!carrier)
        return false;
    return tool->category == carrier->category && tool->tier >= carrier->tier;
}

bool HandActions::canToolAffectObject(GameObject* object) {
    // Tier 0 is tested before the tool, so such objects can be affected with bare hands even in
    // survival.
    const auto* target = dynamic_cast<const PlaceableObject*>(object);
    if (target && target->tier == 0)
        return true;
    const World w = world();
    const EquipableObject* tool = w.player ? w.player->heldItem : nullptr;
    if (!tool)
        return !w.survival;
    // A tool without a category works on all objects, including those that are not placeables; a
    // tool with one needs a matching placeable.
    if (tool->category.empty())
        return true;
    if (!target || tool->category != target->category)
        return false;
    return tool->tier >= target->tier;
}

bool HandActions::shouldShowTerrainCursor() {
    const World w = world();
    // In survival the hand slot decides: empty hides the cursor, a block material shows it, and an
    // equipable shows it only if it does no damage to characters. Other items fall through to the
    // general test at the end.
    if (w.survival && w.hud) {
        GameObject* hand = objectOf(w.hud->handSlot->item());
        if (!hand)
            return false;
        if (hand->objectType == eObjectTypePlaceableMaterial)
            return true;
        if (auto* equipable = dynamic_cast<EquipableObject*>(hand))
            return equipable->damageToCharacters == 0.0f;
    }
    return tool() == EditingTools::eToolTerrain && w.showUI && !(w.player && w.player->heldItem);
}

// ---- action rows

namespace {

// Counts only while the mouse is free. A captured mouse steers the view, so its cursor position
// says nothing about windows.
bool pointerOnWindow(const PlayingActionScope& s) {
    const InputSystem* in = s.input;
    return in && !in->mouseCaptured && s.hud.windowAt(float(in->cursorClient.x), float(in->cursorClient.y));
}

// Without a body the walking camera digs and places in creative mode.
bool bodilessTerrainEdit(const PlayingActionScope& s) {
    return !s.body && s.creative && s.editing.controlTool == EditingTools::eToolTerrain;
}

}  // namespace

void HandActions::primaryRow(PlayingActionScope& s, bool) {
    if (pointerOnWindow(s))
        return;
    // Without a body the edit goes straight to the seat. primaryAction still runs afterwards, but
    // its canAct test stops it when the world has no player, so the block is not dug twice.
    if (bodilessTerrainEdit(s))
        s.seat.removeAimedBlock();
    s.hands.primaryAction();
}

void HandActions::secondaryRow(PlayingActionScope& s, bool) {
    if (pointerOnWindow(s))
        return;
    if (bodilessTerrainEdit(s))
        s.seat.placeAimedBlock(s.editing.placementMaterial);
    s.hands.secondaryAction();
}

void HandActions::genericRow(PlayingActionScope& s, bool) {
    if (!pointerOnWindow(s))
        s.hands.genericAction();
}

void HandActions::tertiaryRow(PlayingActionScope& s, bool) {
    if (!pointerOnWindow(s))
        s.hands.tertiaryAction();
}

void HandActions::throwRow(PlayingActionScope& s, bool) {
    s.hands.throwHeldObject();
}

void HandActions::togglePhysicsRow(PlayingActionScope& s, bool) {
    s.hands.togglePhysics();
}

void HandActions::togglePlacementModeRow(PlayingActionScope& s, bool) {
    s.hands.togglePlacementMode();
}

void HandActions::pickBlockRow(PlayingActionScope& s, bool) {
    s.hands.pickBlock();
}

// Crafting needs a body that is not in its wisp form; the walking camera alone cannot start it.
void HandActions::useRow(PlayingActionScope& s, bool) {
    if (s.body && !s.body->isWisp)
        s.seat.startCrafting();
}
