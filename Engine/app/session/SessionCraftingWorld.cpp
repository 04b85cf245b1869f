/*
 * Answers the crafting flow's questions about the world from the attached object system, recipes
 * and player, and passes its sounds and bar on to the hooks. The pointers and hooks may be unset;
 * the methods that need them then give an empty list, false, null or the origin, or do nothing.
 * findRecipe fills in the result name and the used objects, which complete takes to carry out the
 * craft.
 */
#include "app/session/SessionCraftingWorld.h"
#include "core/EngineGlobals.h"
#include "gameplay/CrafterObject.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/Player.h"

glm::dvec3 SessionCraftingWorld::playerPosition() const {
    return player ? player->getPosition(true) : glm::dvec3(0.0);
}

std::vector<GameObject*> SessionCraftingWorld::placedWithin(const glm::dvec3& point, float radius) const {
    if (!objects)
        return {};
    GameObjectContainer::ObjectList found;
    objects->worldObjects().findObjectsInRadius(found, point, radius);
    return {found.begin(), found.end()};
}

// A dynamic_cast of null gives null, so a null object is simply no station.
bool SessionCraftingWorld::isStation(GameObject* object) const {
    return dynamic_cast<CrafterObject*>(object) != nullptr;
}

bool SessionCraftingWorld::playerFaces(GameObject* station) const {
    return player && player->isFacing(station);
}

// The outputs are written only for a crafter; on false they keep the caller's values.
bool SessionCraftingWorld::stationPoint(GameObject* station, glm::dvec3& point, glm::quat& rotation,
                                        float& radius) const {
    auto* crafter = dynamic_cast<CrafterObject*>(station);
    if (!crafter)
        return false;
    point = crafter->getPosition(true);
    rotation = crafter->getRotation();
    // Without the model's point the station's own place counts.
    crafter->getAttachmentTransform(L"craft_atch", point, rotation);
    radius = crafter->craftRadius;
    return true;
}

glm::dvec3 SessionCraftingWorld::positionOf(GameObject* object) const {
    return object ? object->getPosition(true) : glm::dvec3(0.0);
}

glm::quat SessionCraftingWorld::rotationOf(GameObject* object) const {
    // glm takes w first, so this is the identity rotation.
    return object ? object->getRotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

const CraftingRecipe* SessionCraftingWorld::findRecipe(const std::vector<GameObject*>& offered,
                                                       std::wstring& resultName, std::vector<GameObject*>& used) {
    if (!recipes)
        return nullptr;
    return recipes->findRecipe(offered, resultName, used);
}

GameObject* SessionCraftingWorld::complete(const std::wstring& resultName, const std::vector<GameObject*>& used,
                                           const glm::dvec3& point, const glm::quat& rotation) {
    // Tested before anything changes, so a null from here leaves the used objects as they were.
    if (!recipes || !objects)
        return nullptr;
    GameObject* result = recipes->completeCraft(*objects, resultName, used, point, rotation);
    // Follows the craft even when it gave no result, so an aim taken before completeCraft is not
    // kept past it.
    if (PhysicsWorld* physics = EngineGlobals::getInstance()->physicsWorld)
        physics->clearAim();
    return result;
}

void SessionCraftingWorld::playSound(const std::wstring& name) {
    if (sound)
        sound(name);
}

void SessionCraftingWorld::showBar(bool shown, float fraction) {
    if (bar)
        bar(shown, fraction);
}
