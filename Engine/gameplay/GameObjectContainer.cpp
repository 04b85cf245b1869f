/*
 * Keeps a list of game objects and files those with a model by model kind and path, so that a
 * whole batch goes to a renderer in one call. Three records have to agree: the list, the
 * occurrence counts used for membership tests, and the filings that remember which batch an object
 * went into. Adding and removing keep them in step, and refileObject has to follow a change of
 * model or path. Updating gathers finished objects and hands them to the terrain, while the
 * searches walk the list in order.
 */
#include "gameplay/GameObjectContainer.h"
#include "core/DebugOutput.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameplayServices.h"
#include "render/IModelRenderers.h"
#include "network/client/INetworkNames.h"
#include "gameplay/IObjectModel.h"
#include "gameplay/IPlayerView.h"
#include "world/terrain/ITerrainLink.h"
#include <algorithm>

namespace {
// The difference is taken in double and narrowed afterwards. At a coordinate of 100000000
// neighbouring floats are 8 apart, so narrowing first would lose an offset of 0.5. The limit is
// inclusive: a distance of 5 is within a radius of 5.
bool withinRange(const glm::dvec3& a, const glm::dvec3& b, float radius) {
    glm::dvec3 d = a - b;
    float distanceSquared = float(d.x * d.x + d.y * d.y + d.z * d.z);
    return radius * radius >= distanceSquared;
}
}  // namespace

bool GameObjectContainer::isListed(const GameObject* object) const {
    // Membership first: a pointer that is not listed is never dereferenced.
    return object && occurrences.count(object) != 0 && object->stackCount != 0;
}

void GameObjectContainer::fileInGroup(GameObject* object) {
    if (!object->model)
        return;
    int kind = object->model->getModelKind();
    // The kind is used as an index into groups, so a value outside 0 to 2 must stop here.
    if (kind < 0 || kind > 2)
        return;
    groups[kind][object->modelPath].push_back(object);
    // Kind and path are stored as they are now, because the object's model may have changed by the
    // time it is taken out.
    filings.insert({object, Filing{kind, object->modelPath}});
}

// Looks up the batches through the stored filings and not through the object's present model. One
// filing removes one entry, so an object filed twice under the same path is taken out twice.
void GameObjectContainer::removeFromGroups(GameObject* object) {
    auto range = filings.equal_range(object);
    for (auto f = range.first; f != range.second; ++f) {
        ModelGroup& group = groups[f->second.kind];
        auto entry = group.find(f->second.path);
        if (entry == group.end())
            continue;
        auto it = std::find(entry->second.begin(), entry->second.end(), object);
        if (it != entry->second.end())
            entry->second.erase(it);
        // No empty batch ever reaches a renderer.
        if (entry->second.empty())
            group.erase(entry);
    }
    // Done after the loop, which still walks this range.
    filings.erase(range.first, range.second);
}

void GameObjectContainer::addGameObject(GameObject* object) {
    // Adding an object that is already listed changes nothing; its stack count is not raised.
    if (!object || isListed(object))
        return;
    objects.push_back(object);
    ++occurrences[object];
    fileInGroup(object);
}

void GameObjectContainer::removeGameObject(GameObject* object, bool deleteObject) {
    if (!object)
        return;
    if (!isListed(object)) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelGameObjects, ePriorityWarning,
            L"removeGameObject called with an object that's not in the container, %s!\n", object->name.c_str());
        return;
    }
    // A stack loses one item per call and the object stays listed, even when deleteObject is set.
    // A stack of 3 takes three calls: the first two leave 2 and then 1, and the third removes the
    // object.
    if (object->stackCount >= 2) {
        --object->stackCount;
        return;
    }
    // Filed under whatever model it had then, so no entry is left dangling.
    removeFromGroups(object);
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    // The records are cleared before the delete, so the destructor runs when this container no
    // longer holds the pointer.
    occurrences.erase(object);
    if (deleteObject)
        delete object;
}

void GameObjectContainer::clear(bool deleteObjects, bool releaseModels) {
    if (deleteObjects) {
        ObjectList doomed;
        // The list is emptied before the first delete, so code reached from a destructor does not
        // find half-deleted objects in it.
        doomed.swap(objects);
        for (GameObject*& entry : doomed) {
            // A copy is needed because std::replace below takes the value to search for by
            // reference, and entry itself is overwritten with null during that pass.
            GameObject* object = entry;
            if (!object)
                continue;
            // Must precede the delete, as the base destructor does not free the model.
            if (releaseModels)
                object->releaseModel();
            delete object;
            // A pointer listed twice is deleted once.
            std::replace(doomed.begin(), doomed.end(), object, static_cast<GameObject*>(nullptr));
        }
    }
    objects.clear();
    occurrences.clear();
    filings.clear();
    for (ModelGroup& group : groups)
        group.clear();
}

void GameObjectContainer::refileObject(GameObject* object) {
    if (!isListed(object) || !object->model)
        return;
    // The old filing has to go first; otherwise the object would stay in its former batch and be
    // drawn with that one as well.
    removeFromGroups(object);
    fileInGroup(object);
}

void GameObjectContainer::updateObjects() {
    ObjectList finished;
    // An update may add objects to this list (effects, drops): walk by index.
    for (size_t i = 0; i < objects.size(); ++i) {
        GameObject* object = objects[i];
        // Finished objects are only noted here. Taking one out during the walk would move the
        // later ones down and make the index skip one.
        if (object->shouldProcess && !object->update())
            finished.push_back(object);
    }
    if (finished.empty())
        return;
    ITerrainLink& terrain = services.getTerrain();
    for (GameObject* object : finished)
        terrain.removePlacedObject(object, true);
}

void GameObjectContainer::draw() {
    // Objects without a model are in no batch and draw themselves; the others are left to the
    // renderers below.
    for (GameObject* object : objects)
        if (object->shouldRender && !object->model)
            object->draw();
    IModelRenderers* renderers = &services.getModelRenderers();
    auto drawMorph = [&](bool held) {
        for (auto& entry : groups[eModelKindMorph]) {
            // The first object stands for the batch. Its model can be null although it is still
            // filed, since releaseModel clears the pointer without refiling.
            if (entry.second.empty() || !entry.second.front()->model)
                continue;
            renderers->renderMorph(entry.second, held);
            renderers->renderMorphGroup(entry.second, held);
        }
    };
    if (heldMode) {
        for (auto& entry : groups[eModelKindAnimated])
            renderers->renderAnimated(entry.second, true);
        drawMorph(true);
    }
    for (auto& entry : groups[eModelKindStatic])
        renderers->renderStatic(entry.second);
    for (auto& entry : groups[eModelKindAnimated])
        renderers->renderAnimated(entry.second, false);
    drawMorph(false);
}

void GameObjectContainer::drawShadow(const ShadowPassParams* params) {
    for (GameObject* object : objects)
        if (object->shouldRender && !object->model)
            object->drawShadow(params);
    IModelRenderers& renderers = services.getModelRenderers();
    // Of the batches, only the static ones are sent to the shadow renderer here.
    for (auto& entry : groups[eModelKindStatic])
        renderers.renderStaticShadows(entry.second);
}

GameObject* GameObjectContainer::findByName(const std::wstring& name) const {
    for (GameObject* object : objects)
        if (object->name == name)
            return object;
    return nullptr;
}

// Reports the first match in list order and does not add up stacks: two objects of that name with
// 3 and 2 items give 3.
int GameObjectContainer::getStackCountByName(const std::wstring& name) const {
    GameObject* object = findByName(name);
    return object ? object->stackCount : 0;
}

// The comparison is exact, with no tolerance, so the point has to be the very value the object
// reports.
bool GameObjectContainer::hasObjectAt(const glm::dvec3& point) const {
    for (GameObject* object : objects)
        if (object->getPosition(true) == point)
            return true;
    return false;
}

std::wstring GameObjectContainer::portabilityName(int typeId) const {
    return services.getNetwork().getPortabilityName(typeId);
}

// Overloads that take a type id turn it into a name first, since objects are matched by name.
GameObject* GameObjectContainer::findByPlacementKey(double placementKey, int typeId) const {
    return findByPlacementKey(placementKey, portabilityName(typeId));
}

GameObject* GameObjectContainer::findByPosition(const glm::dvec3& position, int typeId) const {
    return findByPosition(position, portabilityName(typeId));
}

// Both key and name must match. The copy constructor sets placementKey to 0.0, so searching for
// 0.0 finds the first object of that name whose key was never assigned.
GameObject* GameObjectContainer::findByPlacementKey(double placementKey, const std::wstring& typeName) const {
    for (GameObject* object : objects)
        if (object->placementKey == placementKey && object->name == typeName)
            return object;
    return nullptr;
}

GameObject* GameObjectContainer::findByPosition(const glm::dvec3& position, const std::wstring& typeName) const {
    for (GameObject* object : objects)
        if (object->getPosition(true) == position && object->name == typeName)
            return object;
    return nullptr;
}

// Matches are appended and result is not cleared, so a caller can gather several searches in one
// list. Characters are left to findCharactersInRange.
void GameObjectContainer::findObjectsInRadius(ObjectList& result, const glm::dvec3& point, float radius) const {
    const IPlayerView* player = services.player;
    // With no player there is nothing held, and the null pointers below match no listed object.
    const GameObject* heldItem = player ? player->getHeldItem() : nullptr;
    const GameObject* heldObject = player ? player->getHeldObject() : nullptr;
    for (GameObject* object : objects) {
        if (object->objectType == eObjectTypeCharacter)
            continue;
        if (object == heldItem || object == heldObject)
            continue;
        if (withinRange(object->getPosition(true), point, radius))
            result.push_back(object);
    }
}

void GameObjectContainer::findCharactersInRange(ObjectList& result, const glm::dvec3& point, float radius) const {
    for (GameObject* object : objects) {
        if (object->objectType != eObjectTypeCharacter)
            continue;
        // Asks for the live physics position, which for a character can differ from the stored
        // one.
        glm::dvec3 p = object->getPosition(true);
        if (!withinRange(p, point, radius))
            continue;
        // The swing applies its own facing test against the look direction;
        // this keeps the list's established filter on the two positions.
        double dot = p.y * point.y + p.x * point.x + p.z * point.z;
        if (dot > double(0.6f))
            result.push_back(object);
    }
}
