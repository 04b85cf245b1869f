/*
 * Gives world objects their common state, passes definition entries to the virtual parse methods
 * and answers what the inventory asks. A template is default-constructed and filled through
 * parseBlock; a copy of it shares the model, primary action and services but starts with its own
 * stack and placement state. Inventory answers come from casting to the equipable or placeable
 * subclass, with a neutral result for other objects. Sounds, script entries and setModel rely on
 * getServices, which throws when the services pointer was never set.
 */
#include "gameplay/GameObject.h"
#include "core/NumberConversion.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/IScriptHost.h"
#include "core/StringUtils.h"
#include "core/KeyTable.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObjectContainer.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameplayServices.h"
#include "render/ICameraView.h"
#include "gameplay/IObjectModel.h"
#include "gameplay/IScriptContent.h"
#include "sound/ISoundService.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/PlaceableObject.h"
#include <cmath>
#include <glm/geometric.hpp>

GameObject::GameObject() {
    resetBaseFields();
    // A new template has an empty name until its definition supplies one, whereas reset() leaves
    // the placeholder text in place.
    name.clear();
}

// Per-instance values are set afresh instead of copied: a template with a stack of 5 still yields
// an instance with a stack of 1, and the cell and placement keys return to zero. effects,
// placementActive and scriptLink are not listed, so they take their defaults. The model pointer is
// shared with the source.
GameObject::GameObject(const GameObject& other)
    : System(),
      model(other.model),
      modelPath(other.modelPath),
      homeCellKey(0),
      primaryAction(other.primaryAction),
      services(other.services),
      name(other.name),
      objectType(other.objectType),
      stackCount(1),
      isOnGround(other.isOnGround),
      shouldRender(other.shouldRender),
      shouldProcess(other.shouldProcess),
      canBeStacked(other.canBeStacked),
      parent(other.parent),
      placementKey(0.0),
      gridSizeX(other.gridSizeX),
      gridSizeY(other.gridSizeY),
      icon(other.icon) {}

GameObject::~GameObject() {
    // Whoever deletes an object must not leave the aiming state pointing at it.
    // Only a factory's objects, in a world with physics, were ever aimed at.
    if (services && services->physics)
        services->physics->forgetObject(this);
}

bool GameObject::update() {
    if (model)
        model->update();
    // True keeps the object in the world. An override that returns false makes
    // GameObjectContainer::updateObjects pass the object on for removal.
    return true;
}

// Not virtual, so the constructor can call it. It leaves modelPath, services, primaryAction and
// the placement key as they were.
void GameObject::resetBaseFields() {
    objectType = eObjectTypeInvalid;
    name = L"Unnamed Object";
    shouldRender = true;
    shouldProcess = true;
    isOnGround = false;
    parent = nullptr;
    effects.clear();
    canBeStacked = true;
    stackCount = 1;
    icon.clear();
    gridSizeX = 0;
    gridSizeY = 0;
    // Only lets go of the pointer; deleting the model is the job of releaseModel.
    model = nullptr;
}

void GameObject::reset() {
    resetBaseFields();
}

void GameObject::postLoad() {
    if (model)
        model->buildTextureArrays();
}

// Deletes the model itself, yet clears the pointer of this object alone. Copies share that
// pointer, so call this only when no other object still uses the model.
void GameObject::releaseModel() {
    delete model;
    model = nullptr;
}

void GameObject::setModel(IObjectModel* newModel) {
    model = newModel;
    // The path has to be current before the refiling below, because the containers group objects
    // by modelPath.
    if (model)
        modelPath = model->getPath();
    GameObjectSystem& objects = getServices().getObjects();
    // A container ignores an object it does not list, so all three can be asked without knowing
    // which one holds it.
    objects.worldObjects().refileObject(this);
    objects.heldObjects().refileObject(this);
    objects.unplacedObjects().refileObject(this);
}

// The callbacks call virtual methods, so a subclass receives the entries in its own overrides.
// They must be in place before process() runs, and they capture this, so the object has to outlive
// any later processing of the block.
void GameObject::parseKeys(DataBlock& block) {
    block.lineCallback = [this](const std::wstring& line) { parseLine(line); };
    block.stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseString(k, v); };
    block.vec3Callback = [this](const std::wstring& k, float x, float y, float z) { parseVector3(k, x, y, z); };
    block.vec4Callback = [this](const std::wstring& k, float x, float y, float z, float w) {
        parseVector4(k, x, y, z, w);
    };
    block.numberCallback = [this](const std::wstring& k, double v) { parseNumber(k, v); };
    block.process();
}

void GameObject::parseScriptsBlock(DataBlock& block) {
    if (DataBlock* scripts = block.findChild(L"Scripts")) {
        // The child block needs a callback of its own, which keeps script entries apart from the
        // ordinary string keys handled by parseString.
        scripts->stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseScriptEntry(k, v); };
        scripts->process();
    }
}

void GameObject::parseBlock(DataBlock& block) {
    parseKeys(block);
    parseScriptsBlock(block);
}

void GameObject::parseString(const std::wstring& key, const std::wstring& value) {
    if (key == L"icon")
        icon = value;
}

void GameObject::parseNumber(const std::wstring& key, double value) {
    static const KeyRow<GameObject, int32_t> grid[] = {
        {L"gridSizeX", &GameObject::gridSizeX},
        {L"gridSizeY", &GameObject::gridSizeY},
    };
    assignByKey(*this, grid, key, truncToInt32(value));
}

// ---- IInventoryItem

std::wstring GameObject::itemIconPath() const {
    // The icon of an equipable can change with its damage state, so the plain icon field is not
    // enough for it.
    if (const auto* equipable = dynamic_cast<const EquipableObject*>(this))
        return equipable->getIcon();
    return icon;
}

float GameObject::durability() const {
    const auto* equipable = dynamic_cast<const EquipableObject*>(this);
    // Objects that cannot wear out report 0 here and in maxDurability, so check the maximum before
    // dividing by it.
    return equipable ? equipable->currentDurability : 0.0f;
}

float GameObject::maxDurability() const {
    const auto* equipable = dynamic_cast<const EquipableObject*>(this);
    // In EquipableObject, durability is a float field that hides the method of the same name; it
    // holds the maximum, while currentDurability holds what is left.
    return equipable ? equipable->durability : 0.0f;
}

bool GameObject::isPlaceableObject() const {
    return dynamic_cast<const PlaceableObject*>(this) != nullptr;
}

// The slots sound at the listener, as a placed object sounds in the world.
void GameObject::playPlacementSound() {
    if (auto* placeable = dynamic_cast<PlaceableObject*>(this))
        placeable->playPlacementSound(true);
}

void GameObject::playRemovalSound() {
    if (auto* placeable = dynamic_cast<PlaceableObject*>(this))
        placeable->playRemovalSound(true);
}

const GameplayServices& GameObject::getServices() const {
    if (!services)
        throw std::logic_error("game object without services: not made by a GameObjectSystem");
    return *services;
}

void GameObject::parseScriptEntry(const std::wstring& key, const std::wstring& value) {
    // A world assembled without a script host (a server, a session test)
    // reads the definitions without their scripts.
    if (!getServices().scripts)
        return;
    if (key == L"path") {
        getServices().getScripts().loadScriptFile(toNarrow(value));
    } else if (key == L"primaryAction") {
        // The function is not owned here, and copies of this object will share the pointer.
        primaryAction = getServices().getScripts().loadFunction(toNarrow(value));
    }
}

void GameObject::playSound(const std::wstring& soundName, float minDistance, float maxDistance, bool looping,
                           bool atCamera) {
    const GameplayServices& wired = getServices();
    // With atCamera the sound is placed at the camera; otherwise it uses the live physics position
    // where the object has one.
    glm::dvec3 where = atCamera ? wired.getCamera().getPosition() : getPosition(true);
    if (!wired.getSound().play3D(soundName, where, glm::vec3(0.0f), minDistance, maxDistance, looping)) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelSystem, ePriorityInfo,
            L"WARNING: Sound file %s attempted to be played from a game object, failed!\n", soundName.c_str());
    }
}

bool GameObject::getAttachmentTransform(const std::wstring& attachmentName, glm::dvec3& positionOut,
                                        glm::quat& rotationOut) {
    if (!model)
        return false;
    rotationOut = getRotation();
    // The scale is a single factor for all axes, so applying it before the rotation gives the same
    // result as applying it after.
    glm::vec3 v = model->getAttachmentPoint(attachmentName) * getScale();
    const glm::quat& r = rotationOut;
    float lengthSquared = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    // An all-zero quaternion has no inverse; skipping the block avoids a division by zero and
    // leaves the offset unrotated.
    if (lengthSquared > 0.0f) {
        glm::vec3 q(-r.x / lengthSquared, -r.y / lengthSquared, -r.z / lengthSquared);
        float w = r.w / lengthSquared;
        // Rotates v by the inverse of a unit rotation, using two cross products instead of a
        // matrix. For a quarter turn about z, r is (0, 0, 0.707, 0.707) and v = (1, 0, 0) gives t
        // = (0, -0.707, 0), so v becomes (0, -1, 0). The subtraction below then puts the point at
        // the object's position plus (0, 1, 0).
        glm::vec3 t = glm::cross(q, v);
        v = v + 2.0f * w * t + 2.0f * glm::cross(q, t);
    }
    positionOut = getPosition(true) - glm::dvec3(v);
    return true;
}
