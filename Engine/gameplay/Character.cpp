/*
 * Runs a living figure in the world, from reading its definition to moving, hurting, equipping and
 * animating it. parseBlock fills values, slots and models; spawn gives it a ghost body and a
 * controller. update then turns the movement requested since the last frame into a walk step,
 * copies the body's position back and places effects and held item by it. Health, stamina and
 * energy changes go through methods that clamp them and, where needed, start effects or death.
 * Models, sounds and particles are skipped when their service is absent, but spawning needs the
 * physics service.
 */
#include "gameplay/Character.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "core/KeyTable.h"
#include "gameplay/CharacterController.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "render/ICameraView.h"
#include "gameplay/IGameSounds.h"
#include "gameplay/IModelLoader.h"
#include "gameplay/IObjectModel.h"
#include "gameplay/IParticleEffects.h"
#include "gameplay/IPlayingHooks.h"
#include "gameplay/IWorldHooks.h"
#include "gameplay/PhysicsWorld.h"
#include "network/client/INetworkNames.h"
#include "network/common/GenericPacket.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

const wchar_t* const Character::kUpperTorsoSlot = L"Upper Torso Slot";
const wchar_t* const Character::kFullBodySlot = L"Full Body Slot";
const wchar_t* const Character::kRightArmSlot = L"Right Arm Slot";

namespace {
constexpr double kMinStep = 0.033333;

void printCharacterLine(const std::wstring& text) {
    // The text goes in as an argument, so a percent sign in a character's name is not read as a
    // format.
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"%s", text.c_str());
}
}  // namespace

Character::Character() = default;

// Copies the definition and most current values, but neither the body nor the hit emitters; spawn
// makes those for the copy. Stamina starts at its maximum, while health and energy keep the
// other's current values.
Character::Character(const Character& other)
    : GameObjectNoPhysics(other),
      spawnPosition(other.spawnPosition),
      pitch(other.pitch),
      yaw(other.yaw),
      capsuleHeight(other.capsuleHeight),
      capsuleRadius(other.capsuleRadius),
      currentSpeed(other.currentSpeed),
      movementSpeed(other.movementSpeed),
      moveRequest(other.moveRequest),
      defaultAnimation(other.defaultAnimation),
      flags(other.flags),
      healthRegenPerSecond(other.healthRegenPerSecond),
      health(other.health),
      maxHealth(other.maxHealth),
      energy(other.energy),
      maxEnergy(other.maxEnergy),
      energyRegenPerSecond(other.energyRegenPerSecond),
      maxStamina(other.maxStamina),
      stamina(other.maxStamina),
      staminaDrainRunning(other.staminaDrainRunning),
      staminaDrainFastCrawl(other.staminaDrainFastCrawl),
      staminaRegenerationRate(other.staminaRegenerationRate),
      staminaDrainSwinging(other.staminaDrainSwinging),
      isWisp(other.isWisp),
      modelEffectDefinitions(other.modelEffectDefinitions),
      equipmentSlotIndex(other.equipmentSlotIndex),
      equipment(other.equipment),
      healthHitEmitterName(other.healthHitEmitterName),
      hitEmitterOffset(other.hitEmitterOffset),
      staminaHitEmitterName(other.staminaHitEmitterName) {
    model = nullptr;
    // Effects and models are filled in before setModel runs, because it looks the model up in the
    // one map and its effects in the other.
    for (const auto& [modelName, definition] : modelEffectDefinitions)
        makeBoneEffects(modelName, definition);
    IModelLoader* loader = services ? services->models : nullptr;
    IObjectModel* current = nullptr;
    // A model that cannot be copied is left out. Comparing pointers finds the copy that matches
    // the model the other one shows; if that copy failed, this character starts without a model.
    for (const auto& [modelName, templateModel] : other.models) {
        IObjectModel* copy = loader ? loader->copyModel(*templateModel) : nullptr;
        if (!copy)
            continue;
        models[modelName].reset(copy);
        if (templateModel.get() == other.model)
            current = copy;
    }
    if (current)
        setModel(current);
}

Character::~Character() {
    if (IParticleEffects* particles = services ? services->particles : nullptr) {
        if (healthHitEmitter)
            particles->destroyEmitter(healthHitEmitter);
        if (staminaHitEmitter)
            particles->destroyEmitter(staminaHitEmitter);
    }
    // A body was only ever added to the physics world the services name.
    if (ghostObject) {
        // The physics world refers to both by pointer, so they are taken out before the deletes
        // below. The controller is deleted before the shape and the ghost it was built on.
        services->physics->removeAction(controller);
        services->physics->removeCollisionObject(ghostObject);
    }
    delete controller;
    delete capsuleShape;
    delete ghostObject;
    // This points at an entry of modelEmitters, so it is cleared before the entries go.
    currentEmitters = nullptr;
    modelEmitters.clear();
    // The models go with the map; the object's pointer is one of them.
    model = nullptr;
}

// Scaled frame time, so slowed or stopped time also slows regeneration. Without a timer no time
// passes.
double Character::frameDelta() const {
    return (globals && globals->timer) ? globals->timer->getDelta() * globals->timer->timeScale : 0.0;
}

double Character::clockNow() const {
    return (globals && globals->timer) ? globals->timer->getTime() : 0.0;
}

// Health changes, stamina changes and kill ask this first. Without a config the answer is false,
// and they do nothing.
bool Character::survival() const {
    return globals && globals->gameConfig && globals->gameConfig->gameMode != 0;
}

glm::vec3 Character::standingModelOffset() const {
    return glm::vec3(0.0f, -(capsuleRadius - 0.04f) - capsuleHeight * 0.5f, 0.0f);
}

// ---- definition

void Character::parseBlock(DataBlock& block) {
    // Plain keys come first, so that name is set before a model error prints it.
    parseKeys(block);
    // Both emitter blocks write the same hitEmitterOffset. When each gives an offset, the one from
    // the stamina block stays, because it is read second.
    auto readHitEmitter = [this, &block](const wchar_t* blockName, std::wstring& emitterName) {
        DataBlock* child = block.findChild(blockName);
        if (!child)
            return;
        child->stringCallback = [&emitterName](const std::wstring& k, const std::wstring& v) {
            if (k == L"emitterName")
                emitterName = v;
        };
        child->vec3Callback = [this](const std::wstring& k, float x, float y, float z) {
            if (k == L"offset" || k == L"Offset")
                hitEmitterOffset = glm::vec3(x, y, z);
        };
        child->process();
    };
    readHitEmitter(L"OnHealthHitEmitter", healthHitEmitterName);
    readHitEmitter(L"OnStaminaHitEmitter", staminaHitEmitterName);
    parseScriptsBlock(block);
    if (DataBlock* slots = block.findChild(L"Equipment Slots")) {
        slots->lineCallback = [this](const std::wstring& line) { parseEquipmentSlot(line); };
        slots->process();
    }
    if (DataBlock* modelBlock = block.findChild(L"Models"))
        readModels(*modelBlock);
    // After the models: a texture is loaded only for an animated model, and
    // before the "Models" block a character has none.
    for (const wchar_t* kind : {L"Diffuse", L"Specular", L"Glow", L"Normal"})
        if (DataBlock* textures = block.findChild(kind)) {
            textures->lineCallback = [this](const std::wstring& line) { parseTextureLine(line); };
            textures->process();
        }
    // Reported only when there is a model loader; without one an empty map is normal.
    if (models.empty() && services && services->models)
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelGameObjects, ePriorityError, L"Error loading character '%s', no models found!", name.c_str());
    findBlendSlots();
}

void Character::readModels(DataBlock& block) {
    IModelLoader* loader = services ? services->models : nullptr;
    for (const auto& child : block.children) {
        const std::wstring& modelName = child->name;
        // Only models that loaded are in the map, so a second block of the same name is skipped
        // after a success but still tried after a failure.
        if (models.count(modelName)) {
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelGameObjects, ePriorityInfo,
                L"Duplicate models named '%s' found in configuration for '%s', skipping.", modelName.c_str(),
                name.c_str());
            continue;
        }
        std::wstring path;
        IBoneEffects::Definition effects;
        child->stringCallback = [&path](const std::wstring& k, const std::wstring& v) {
            if (k == L"model")
                path = v;
        };
        child->numberCallback = [&effects](const std::wstring& k, double v) {
            if (k == L"emitsLight") {
                // Fractions are cut off, so 1.7 turns the light on and 0.4 turns it off. Other
                // values, such as 2 or -1, leave the flag as it was.
                const int flag = int(std::trunc(v));
                if (flag == 1 || flag == 0)
                    effects.light = flag == 1;
            } else if (k == L"lightRadius") {
                effects.lightRadius = float(v);
            }
        };
        child->vec3Callback = [&effects](const std::wstring& k, float x, float y, float z) {
            if (k == L"lightColor")
                effects.lightColor = glm::vec3(x, y, z);
            else if (k == L"lightOffset" || k == L"offset" || k == L"Offset")
                effects.lightOffset = glm::vec3(x, y, z);
        };
        child->process();
        // "Emitters" and "Attractors": one block per bone, a bare line per
        // effect on it and an "offset" per effect (missing ones are zero).
        auto readBones = [&child](const wchar_t* listName, std::vector<std::wstring>& names,
                                  std::vector<std::wstring>& bones, std::vector<glm::vec3>& offsets) {
            DataBlock* list = child->findChild(listName);
            if (!list)
                return;
            for (const auto& bone : list->children) {
                bone->lineCallback = [&](const std::wstring& line) {
                    names.push_back(line);
                    bones.push_back(bone->name);
                };
                bone->vec3Callback = [&](const std::wstring& k, float x, float y, float z) {
                    if (k == L"offset")
                        offsets.emplace_back(x, y, z);
                };
                bone->process();
                // Brings the offsets to the number of effects after each bone. If the first bone
                // has two effects and one offset, a zero is added; otherwise the next bone's first
                // offset would slide back to the first bone's second effect.
                offsets.resize(names.size(), glm::vec3(0.0f));
            }
        };
        readBones(L"Emitters", effects.emitterNames, effects.emitterBones, effects.emitterOffsets);
        readBones(L"Attractors", effects.attractorNames, effects.attractorBones, effects.attractorOffsets);
        if (path.empty()) {
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelGameObjects, ePriorityInfo,
                L"Error parsing model named '%s' in configuration file '%s', skipping.", modelName.c_str(),
                name.c_str());
            continue;
        }
        // Without a loader the block has been read and checked, but neither a model nor its
        // effects are kept.
        if (!loader)
            continue;
        IObjectModel* made = loader->loadMorphModel(toNarrow(path));
        if (!made) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                             L"Object %s has an invalid model specified (%s)!\n",
                                                             name.c_str(), path.c_str());
            continue;
        }
        if (auto* rigged = dynamic_cast<IAnimatedObjectModel*>(made))
            rigged->loadDefinition(*child);
        // The map owns the model from here on; the pointer given to setModel below is only
        // borrowed.
        models[modelName].reset(made);
        // Kept so that a copy of this character can build effects of its own.
        modelEffectDefinitions[modelName] = effects;
        makeBoneEffects(modelName, effects);
        // The first model that loads becomes the shown one. It has to be in the maps by now, or
        // setModel would name it Unknown and find no effects for it.
        if (!model)
            setModel(made);
    }
}

void Character::findBlendSlots() {
    auto wisp = models.find(L"WispModel");
    if (wisp != models.end())
        if (auto* rigged = dynamic_cast<IAnimatedObjectModel*>(wisp->second.get()))
            rigged->addRootLeaf(L"Wisp Idle Node", L"Idle");
}

// Asks SeedModel even while another model is shown. Callers get null for a missing model, one
// without a rig or a slot it does not have, and then leave the animation out.
IAnimatedObjectModel* Character::slotModel(const wchar_t* slot) const {
    auto seed = models.find(L"SeedModel");
    if (seed == models.end())
        return nullptr;
    auto* rigged = dynamic_cast<IAnimatedObjectModel*>(seed->second.get());
    return (rigged && rigged->hasSlot(slot)) ? rigged : nullptr;
}

void Character::parseString(const std::wstring& key, const std::wstring& value) {
    static const KeyRow<Character, std::wstring> names[] = {
        {L"name", &Character::name},
        {L"defaultAnimation", &Character::defaultAnimation},
    };
    assignByKey(*this, names, key, value);
}

// The keys health, energy and stamina set the current value and the maximum together, so health 80
// means 80 of 80. scale also fills baseScale, which updateBoneEffects passes on beside the current
// scale. Keys that match nothing here are ignored.
void Character::parseNumber(const std::wstring& key, double value) {
    const float f = float(value);
    static const KeyRow<Character, float> rates[] = {
        {L"healthRegenPerSecond", &Character::healthRegenPerSecond},
        {L"energyRegenPerSecond", &Character::energyRegenPerSecond},
        {L"staminaDrainRunning", &Character::staminaDrainRunning},
        {L"staminaDrainFastCrawl", &Character::staminaDrainFastCrawl},
        {L"staminaRegenerationRate", &Character::staminaRegenerationRate},
        {L"staminaDrainSwinging", &Character::staminaDrainSwinging},
    };
    if (assignByKey(*this, rates, key, f))
        return;
    // Whole numbers, and values that fill two members.
    if (key == L"gridSizeX")
        gridSizeX = int32_t(std::trunc(value));
    else if (key == L"gridSizeY")
        gridSizeY = int32_t(std::trunc(value));
    else if (key == L"scale")
        scaleFactor = baseScale = f;
    else if (key == L"movementSpeed")
        movementSpeed = currentSpeed = f;
    else if (key == L"health")
        health = maxHealth = f;
    else if (key == L"energy")
        energy = maxEnergy = f;
    else if (key == L"stamina")
        stamina = maxStamina = f;
}

void Character::parseTextureLine(const std::wstring& line) {
    IModelLoader* loader = services ? services->models : nullptr;
    if (loader && dynamic_cast<IAnimatedObjectModel*>(model))
        loader->loadTexture(toNarrow(line));
}

void Character::parseEquipmentSlot(const std::wstring& line) {
    // A slot's number is its position in equipment, so the size is read before the push. A name
    // given twice points at its later entry.
    equipmentSlotIndex[line] = int32_t(equipment.size());
    equipment.push_back(nullptr);
}

// Goes over every model, shown or not, so that a later switch, such as the one to the wisp, finds
// its arrays built.
void Character::postLoad() {
    for (auto& entry : models)
        entry.second->buildTextureArrays();
}

void Character::releaseModel() {
    // The map owns every model the character shows.
    model = nullptr;
    animatedModel = nullptr;
}

// Switches the shown model together with the bone effects stored under its name. The old effects
// are disabled before the new ones are enabled, so the two sets do not run side by side. The model
// should already be in the map, since its name is found by comparing pointers.
void Character::setModel(IObjectModel* newModel) {
    animatedModel = dynamic_cast<IAnimatedObjectModel*>(newModel);
    currentModelName = L"Unknown";
    for (const auto& entry : models)
        if (entry.second.get() == newModel)
            currentModelName = entry.first;
    if (currentEmitters)
        currentEmitters->disableAll();
    auto effects = modelEmitters.find(currentModelName);
    currentEmitters = effects == modelEmitters.end() ? nullptr : effects->second.get();
    if (currentEmitters)
        currentEmitters->enableAll();
    GameObject::setModel(newModel);
}

// Nothing is stored when there is no particle service or it returns no effects, so a name absent
// from modelEmitters simply means a model without effects.
void Character::makeBoneEffects(const std::wstring& modelName, const IBoneEffects::Definition& definition) {
    IParticleEffects* particles = services ? services->particles : nullptr;
    if (!particles)
        return;
    if (std::unique_ptr<IBoneEffects> made = particles->createBoneEffects(definition))
        modelEmitters[modelName] = std::move(made);
}

void Character::updateBoneEffects() {
    if (!currentEmitters || !animatedModel)
        return;
    IBoneEffects::Pose pose;
    pose.position = position;
    pose.rotation = getRotation();
    pose.scale = getScale();
    pose.definitionScale = baseScale;
    // The same drop as in toFootPosition, since position is the capsule's centre: radius 0.6 and
    // height 2 give 1.56.
    pose.lowerBy = double(capsuleRadius) + double(capsuleHeight) * 0.5 - 0.04;
    currentEmitters->updateTransforms(*animatedModel, pose);
}

// Refills health, energy and stamina from their maxima and puts the speed back to the defined one.
// It also ends damage over time and the wait before stamina returns, which would otherwise go on
// after the reset.
void Character::reset() {
    playerState = eStateStanding;
    moveRequest = motion = glm::vec3(0.0f);
    pitch = yaw = 0.0f;
    currentSpeed = movementSpeed;
    capsuleHeight = 2.0f;
    capsuleRadius = 0.6f;
    health = maxHealth;
    energy = maxEnergy;
    stamina = maxStamina;
    staminaRegenDelay = 0.0;
    dotElapsed = dotTickLength = dotDamagePerTick = 0.0f;
    dotTicksLeft = 0;
    nextStepTime = 0.0;
    lastStepSound = nullptr;
}

// ---- physics

void Character::spawn(const glm::dvec3& point) {
    // With radius 0.6 and height 2 the capsule reaches 1.6 below its centre, so raising the point
    // by 2 leaves a gap of 0.4 under it.
    const glm::dvec3 p = point + glm::dvec3(0.0, 2.0, 0.0);
    PhysicsWorld& physics = getServices().getPhysics();
    // The body is made once and survives a despawn; later calls only put it back into the physics
    // world.
    if (!ghostObject) {
        // The physics world installs the one ghost-pair callback for all ghosts.
        ghostObject = new btPairCachingGhostObject();
        capsuleShape = new btCapsuleShape(capsuleRadius, capsuleHeight);
        ghostObject->setCollisionShape(capsuleShape);
        ghostObject->setFriction(0.5);
        ghostObject->setRestitution(0.1);
        ghostObject->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CHARACTER_OBJECT);
        // Cast to GameObject first: a void pointer carries no type, so code that reads it back as
        // a GameObject needs exactly that base's address.
        ghostObject->setUserPointer(static_cast<GameObject*>(this));
        btTransform start;
        start.setIdentity();
        start.setOrigin(btVector3(p.x, p.y, p.z));
        ghostObject->setWorldTransform(start);
        controller = new CharacterController(ghostObject, capsuleShape, 1.0, btVector3(0, 1, 0));
        controller->setJumpSpeed(12.0);
        controller->setMaxJumpHeight(7.0);
        controller->setMaxSlope(0.8726646304130554);
        controller->setFallSpeed(CharacterController::kDefaultFallSpeed);
        controller->restoreGravity();
        // Bullet's default filtering pairs two objects only when each one's group is in the
        // other's mask. DefaultFilter is not in this mask, so bodies in that group alone are not
        // paired with the character.
        physics.addCollisionObject(ghostObject, btBroadphaseProxy::CharacterFilter,
                                    btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter |
                                        btBroadphaseProxy::DebrisFilter | btBroadphaseProxy::CharacterFilter);
        physics.addAction(controller);
    } else if (!ghostObject->getBroadphaseHandle()) {
        // Despawned: back into the world with the same ghost and controller.
        physics.addCollisionObject(ghostObject, btBroadphaseProxy::CharacterFilter,
                                    btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter |
                                        btBroadphaseProxy::DebrisFilter | btBroadphaseProxy::CharacterFilter);
        physics.addAction(controller);
    }
    if (IParticleEffects* particles = services ? services->particles : nullptr) {
        // An emitter from an earlier spawn is kept. A new one starts switched off and waits for
        // startHitEmitter.
        auto makeHitEmitter = [&](const std::wstring& emitterName, IEmitter*& slot) {
            if (emitterName.empty() || slot)
                return;
            slot = particles->createEmitterAt(emitterName, p);
            if (!slot)
                return;
            slot->setEmitting(false);
            slot->setOffset(glm::vec4(hitEmitterOffset, 1.0f));
            slot->setOwner(this);
        };
        makeHitEmitter(healthHitEmitterName, healthHitEmitter);
        makeHitEmitter(staminaHitEmitterName, staminaHitEmitter);
    }
    // Also moves a ghost kept from an earlier spawn, which was put back at its old place.
    setPosition(p);
    // Without a rigged model the character has a body but is neither shown nor added to the object
    // system here.
    if (!animatedModel)
        return;
    for (auto& [modelName, effects] : modelEmitters) {
        auto wearable = models.find(modelName);
        auto* rigged = wearable == models.end() ? nullptr : dynamic_cast<IAnimatedObjectModel*>(wearable->second.get());
        // Effects are attached to their rig once; a respawn finds them attached and only sets the
        // owner again.
        if (rigged && !effects->isAttached()) {
            effects->attach(*rigged);
            // Only the model in use shows its effects: the others would
            // emit where their bones were never placed.
            if (effects.get() != currentEmitters)
                effects->disableAll();
        }
        effects->setOwner(this);
    }
    renderOffset = standingModelOffset();
    shouldRender = true;
    setPosition(p);
    getServices().getObjects().addToWorld(this, false, false);
    animatedModel->playAnimation(defaultAnimation);
}

// Takes the body out of the physics world but keeps it for the next spawn. The handle is null once
// that is done, so a second call skips the removal. The held item is not kept.
void Character::despawn() {
    if (ghostObject && ghostObject->getBroadphaseHandle()) {
        services->physics->removeAction(controller);
        services->physics->removeCollisionObject(ghostObject);
    }
    clearHeldItem(true);
}

// fromBody asks the ghost, which a physics step may have moved since; otherwise the last copied
// position is returned. Before the first spawn there is no ghost, and both ways give the copy.
glm::dvec3 Character::getPosition(bool fromBody) const {
    if (fromBody && ghostObject) {
        const btVector3& o = ghostObject->getWorldTransform().getOrigin();
        return glm::dvec3(o.x(), o.y(), o.z());
    }
    return position;
}

// Writes the ghost and the copy together so that they agree. The identity transform keeps the
// capsule upright, as the character's turn is held only in its rotation. The second argument is
// not used.
void Character::setPosition(const glm::dvec3& point, bool) {
    if (ghostObject) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(point.x, point.y, point.z));
        ghostObject->setWorldTransform(t);
    }
    position = point;
}

// ---- movement

void Character::moveForward() {
    // Requests add up until update normalises their sum, so forward and right together are no
    // faster than forward alone. At yaw 0 forward is -z, at a quarter turn +x.
    moveRequest.x += std::sin(yaw);
    moveRequest.z -= std::cos(yaw);
}

void Character::moveBackward() {
    moveRequest.x -= std::sin(yaw);
    moveRequest.z += std::cos(yaw);
}

void Character::moveLeft(bool pressed) {
    if (!pressed || !isAlive())
        return;
    moveRequest.x -= std::cos(yaw);
    moveRequest.z -= std::sin(yaw);
}

void Character::moveRight(bool pressed) {
    if (!pressed || !isAlive())
        return;
    moveRequest.x += std::cos(yaw);
    moveRequest.z += std::sin(yaw);
}

// The value is set, not added, so repeated calls before one update do not outweigh the sideways
// part.
void Character::moveDown(bool pressed) {
    if (pressed && isAlive())
        moveRequest.y = -1.0f;
}

bool Character::jump() {
    if (!controller || !controller->canJump())
        return false;
    controller->jump();
    return true;
}

// The order matters: the walk step is set, the position is taken back from the body, effects and
// held item are placed by it, and the animation comes last. A step set here shows in the position
// only after the physics world has run.
bool Character::update() {
    if (model)
        model->update();
    regenerateHealth();
    regenerateEnergy();
    playStepSound();
    if (currentEmitters) {
        if (motion != glm::vec3(0.0f))
            currentEmitters->start();
        else
            currentEmitters->stop();
    }
    // While knocked back, input is ignored and no walk direction is written, as that would replace
    // the push from knockBack. The flag falls below once the controller is on the ground.
    if (!(flags & eFlagKnockedBack)) {
        glm::vec3 step(0.0f);
        if (moveRequest != glm::vec3(0.0f)) {
            if (moveRequest.x + moveRequest.z != 0.0f) {
                if (isWisp) {
                    // A wisp turns the way it moves, not to its yaw. The view looks from the
                    // requested point back to the position, so the inverse of its rotation sends
                    // +z along the movement, the same sense bodyRotationFor uses. Height is left
                    // at 0 to keep the wisp level.
                    glm::mat4 look = glm::lookAtRH(
                        glm::vec3(float(position.x) + moveRequest.x, 0.0f, float(position.z) + moveRequest.z),
                        glm::vec3(float(position.x), 0.0f, float(position.z)), glm::vec3(0, 1, 0));
                    setRotation(glm::quat_cast(glm::mat3(look)));
                } else {
                    setRotation(bodyRotationFor(yaw));
                }
            }
            glm::vec3 direction = glm::normalize(moveRequest);
            // A shorter frame counts as kMinStep: at speed 6 without a held item, a frame of 0.016
            // seconds gives a step of 6 * 0.033333, about 0.2.
            double dt = std::max(frameDelta(), kMinStep);
            float modifier = heldItem ? heldItem->movementSpeedModifier : 1.0f;
            step = direction * modifier * currentSpeed * float(dt);
        }
        // A zero step is sent as well, so the character stops when no movement was asked for.
        if (controller)
            controller->setWalkDirection(btVector3(step.x, step.y, step.z));
    }
    // The physics step moves the ghost, and this brings position up to date before anything is
    // placed by it.
    if (animatedModel && ghostObject)
        setPosition(getPosition(true));
    updateBoneEffects();
    if (animatedModel && heldItem && toolBoneId >= 0)
        placeHeldItemAtBone();
    // Requests last one frame, so the movement methods must be called again before the next
    // update.
    moveRequest = glm::vec3(0.0f);
    updateAnimationState();
    if (controller && controller->onGround())
        flags &= ~eFlagKnockedBack;
    return true;
}

bool Character::playStepVariant(const std::wstring& soundName, bool positional) {
    IGameSounds* sounds = services ? services->gameSounds : nullptr;
    if (!sounds)
        return false;
    const void* variant = sounds->pickVariant(soundName);
    // Draws again up to five times while the pick equals the last sound. A set with a single
    // variant still plays, because the sixth pick is taken as it is.
    for (int tries = 0; variant && variant == lastStepSound && tries < 5; ++tries)
        variant = sounds->pickVariant(soundName);
    if (!variant) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelPlayer, ePriorityWarning,
            L"Sound file %s attempted to be played for a step sound but failed!\n", soundName.c_str());
        return false;
    }
    if (positional)
        sounds->playVariant3D(variant, getPosition(true), 25.0f, 75.0f);
    else
        sounds->playVariantPlain(variant);
    lastStepSound = variant;
    return true;
}

void Character::playStepSound() {
    IGameSounds* sounds = services ? services->gameSounds : nullptr;
    double now = clockNow();
    if (!sounds || !sounds->isRunning() || now < nextStepTime)
        return;
    double interval = 0.0;
    if (playerState == eStateWalking)
        interval = 0.5;
    else if (playerState == eStateRunning)
        interval = 0.25;
    else if (playerState == eStateSneaking)
        interval = 1.0;
    // A state without steps clears the timer, so the next walk sounds at once: one that starts at
    // 10.0 plays at 10.0, 10.5 and 11.0.
    if (interval == 0.0) {
        nextStepTime = 0.0;
        return;
    }
    // Moved on before the canJump test, so a step that falls in the air is dropped and not made up
    // on landing.
    nextStepTime = now + interval;
    if (!controller || !controller->canJump())
        return;
    playStepVariant(L"StepStone", true);
}

// ---- vital values

void Character::regenerateHealth() {
    if (!survival() || health <= 0.0f || isWisp)
        return;
    // Healing comes in steps: healthRegenPerSecond is added once when the interval is full. Damage
    // makes the interval 5 seconds, and the step after it brings it back to 1. Time counts from
    // the last step, not from the hit, so damage 0.8 seconds after a step heals 4.2 seconds later.
    healthRegenElapsed += frameDelta();
    if (healthRegenElapsed >= healthRegenInterval) {
        health = std::clamp(health + healthRegenPerSecond, 0.0f, maxHealth);
        healthRegenElapsed = 0.0;
        healthRegenInterval = 1.0;
    }
}

// update does not call this. It adds up frame time itself, so it should run once per frame.
void Character::updateStamina() {
    if (!survival())
        return;
    double dt = frameDelta();
    staminaElapsed += dt;
    if (staminaRegenDelay > 0.0)
        staminaRegenDelay -= dt;
    // staminaElapsed goes on growing during the delay, so after a delay of a second or more the
    // change comes as soon as the delay ends. Otherwise there is one change a second.
    if (staminaElapsed < 1.0 || staminaRegenDelay > 0.0)
        return;
    float before = stamina;
    switch (playerState) {
        case 1:
        case 3:
        case 4:
        case 5:
            stamina -= staminaDrainRunning;
            break;
        case eStateSneaking:
            break;
        case eStateSneakingFast:
            stamina -= staminaDrainFastCrawl;
            break;
        default:
            stamina += staminaRegenerationRate;
            break;
    }
    // The clamp yields exactly 0, which the comparison below relies on. With 3 left and a drain of
    // 5 stamina ends at 0 and the sound plays; at the next drain before is already 0 and it stays
    // silent.
    stamina = std::clamp(stamina, 0.0f, maxStamina);
    staminaElapsed = 0.0;
    if (stamina == 0.0f) {
        exhausted = 1;
        if (before != 0.0f)
            if (IGameSounds* sounds = services ? services->gameSounds : nullptr)
                sounds->playPlain(L"StaminaOut", false);
    }
}

// Null is normal here, since emitters exist only after spawn and only where the definition names
// one. The position is set before emission starts, so particles do not appear at the place of the
// last hit.
void Character::startHitEmitter(IEmitter* emitter) {
    if (!emitter)
        return;
    emitter->setPosition(position);
    emitter->setEmitting(true);
}

// Takes a relative change, negative for damage, and returns true when health ends at zero: 30 with
// a change of -50 is clamped to 0, kill runs and the result is true.
bool Character::modifyHealth(float change, Character* attacker) {
    if (!survival())
        return false;
    health = std::clamp(health + change, 0.0f, maxHealth);
    return afterHealthChange(change, attacker);
}

// Takes the new health itself. change only picks the damage or recovery effects and fills the
// message, so it has to match the difference the caller means. A character already at zero is left
// alone.
bool Character::setHealth(float newHealth, Character* attacker, float change) {
    if (!survival() || health <= 0.0f)
        return false;
    health = std::clamp(newHealth, 0.0f, maxHealth);
    return afterHealthChange(change, attacker);
}

bool Character::afterHealthChange(float change, Character* attacker) {
    if (change < 0.0f)
        healthRegenInterval = 5.0;
    if (health <= 0.0f) {
        kill(attacker);
        startHitEmitter(healthHitEmitter);
        return true;
    }
    if (change < 0.0f) {
        startHitEmitter(healthHitEmitter);
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                         L"%s took %.2f damage!  Health Left: %.2f\n", name.c_str(),
                                                         double(-change), double(health));
    } else {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                         L"%s recovered %.2f health!  Health: %.2f\n", name.c_str(),
                                                         double(change), double(health));
    }
    return false;
}

void Character::kill(Character* attacker) {
    if (!survival())
        return;
    std::wstring line = messageName();
    if (attacker)
        line += L" has been killed by " + attacker->messageName() + L"\n";
    else
        line += L" has been killed!\n";
    // Assigned, not added, so death also ends a knock-back and update sets the walk direction
    // again.
    flags = eFlagDead;
    if (IPlayingHooks* playing = services ? services->playing : nullptr)
        playing->pushChat(line);
    printCharacterLine(line);
    // Needed when kill is called directly and not through a health change.
    health = 0.0f;
}

// Changes the model and the state together: isWisp stops health regeneration and changes of the
// held item, and makes update turn the body along its movement. Without a WispModel nothing
// changes.
void Character::becomeWisp() {
    auto wisp = models.find(L"WispModel");
    if (wisp == models.end()) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                         L"Failed to find WispModel\n");
        return;
    }
    setModel(wisp->second.get());
    isWisp = 1;
    flags = eFlagDead;
    clearHeldItem(true);
}

// There is no survival test here, so energy changes in every game mode.
void Character::modifyEnergy(float change) {
    energy = std::clamp(energy + change, 0.0f, maxEnergy);
}

void Character::modifyStamina(float change, bool applyDelay, double delay) {
    if (!survival())
        return;
    stamina = std::clamp(stamina + change, 0.0f, maxStamina);
    // The new delay replaces what is left of the old one, even if it is shorter.
    if (applyDelay) {
        staminaRegenDelay = delay;
        startHitEmitter(staminaHitEmitter);
    }
}

void Character::knockBack(float strength, const glm::vec3& direction) {
    flags |= eFlagKnockedBack;
    if (!controller)
        return;
    // The sideways push takes the place of the walk direction, which update leaves alone while the
    // flag is set. Height goes through the vertical velocity, so y is 0 here.
    controller->setWalkDirection(btVector3(strength * direction.x, 0.0, strength * direction.z));
    // The push up is the strength scaled by 300 plus its upward share.
    controller->setVerticalVelocity(strength * 300.0f + strength * direction.y);
}

// Applies an item's side effects on stamina, energy, damage over time and knock-back; it does not
// change health itself. A null target or item is passed over with the same result, true.
bool Character::applyEquipableHitEffects(Character* target, EquipableObject* item, Character* attacker) {
    if (!target || !item)
        return true;
    // An item that has only a delay goes through modifyStamina with a change of zero, which starts
    // the delay and the hit emitter without taking stamina.
    if (item->staminaDamage != 0.0f)
        target->modifyStamina(-item->staminaDamage, true, item->staminaRegenDelay);
    else if (item->staminaRegenDelay != 0.0f)
        target->modifyStamina(-0.0f, true, item->staminaRegenDelay);
    if (item->energyDamage != 0.0f)
        target->modifyEnergy(-item->energyDamage);
    // All three numbers must be nonzero. A new hit overwrites a running effect: with 2 ticks left
    // and a new count of 5, 5 remain, not 7.
    if (item->damageOverTime != 0.0f && item->damageOverTimeTickCount != 0 && item->damageOverTimeTickLength != 0.0f) {
        target->dotDamagePerTick = item->damageOverTime;
        target->dotTickLength = item->damageOverTimeTickLength;
        target->dotTicksLeft = item->damageOverTimeTickCount;
        target->dotElapsed = 0.0f;
    }
    if (item->knockbackDistance != 0.0f) {
        // The push goes from the attacker to the target. With no attacker, or both on one spot, d
        // is zero and has no direction to normalise, so the push goes straight up.
        glm::vec3 d = attacker ? glm::vec3(target->position - attacker->getPosition(true)) : glm::vec3(0.0f);
        glm::vec3 direction = d == glm::vec3(0.0f) ? glm::vec3(0, 1, 0) : glm::normalize(d);
        target->knockBack(item->knockbackDistance, direction);
    }
    return true;
}

// ---- equipment

void Character::equipItem(EquipableObject* item) {
    if (!item)
        return;
    // Takes the first of the item's slots that this character has and stops there. An item without
    // a matching slot is not equipped.
    for (const auto& slotName : item->equipmentSlots) {
        auto it = equipmentSlotIndex.find(slotName);
        if (it == equipmentSlotIndex.end() || it->second < 0 || size_t(it->second) >= equipment.size())
            continue;
        equipment[it->second] = item;
        if (slotName == L"Tool") {
            // The old tool goes first: clearHeldItem works on heldItem, so after the attach it
            // would remove the new item.
            clearHeldItem(true);
            attachHeldItem(item);
        }
        return;
    }
}

// The item is returned even if no slot took it; null means none was created.
EquipableObject* Character::equipItemByName(const std::wstring& itemName) {
    auto* item = getServices().getObjects().createGameObjectAs<EquipableObject>(itemName);
    if (item)
        equipItem(item);
    return item;
}

void Character::unequipItem(GameObject* item) {
    // The loop does not stop at a match, so an item in several slots leaves all of them. For the
    // tool, deletion is requested too, so the caller must not use the item afterwards.
    for (const auto& [slotName, index] : equipmentSlotIndex) {
        if (index < 0 || size_t(index) >= equipment.size() || equipment[index] != item)
            continue;
        equipment[index] = nullptr;
        if (slotName == L"Tool")
            clearHeldItem(true);
    }
}

void Character::attachHeldItem(EquipableObject* item) {
    if (!item)
        return;
    // -1 covers a character without a rig, and a negative index counts as a missing bone; in both
    // cases the item is not taken into the hand.
    toolBoneId = animatedModel ? animatedModel->getBoneIndex("Bn_Tool01") : -1;
    if (toolBoneId < 0) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"Failed to find bone ID for Bn_Tool01.\n");
        return;
    }
    heldItem = item;
    // The character's own pose goes into getBoneTransform, and the bone's comes out through the
    // same three variables.
    glm::dvec3 p = position;
    glm::quat r = rotation;
    float s = scaleFactor;
    animatedModel->getBoneTransform(toolBoneId, p, r, s);
    p.y -= capsuleRadius - 0.04f + capsuleHeight * 0.5f;
    p -= glm::dvec3(glm::inverse(r) * item->handAttachPoint);
    item->placeWithoutBody(p, true);
    getServices().getObjects().addToWorld(item, false, false);
    item->setRotation(r);
    item->scale(s, false);
    item->shouldRender = true;
    item->parent = this;
}

bool Character::getBoneTransform(int bone, glm::dvec3& p, glm::quat& r, float& s) {
    return animatedModel && animatedModel->getBoneTransform(bone, p, r, s);
}

// Moves a point down from the height of the capsule's centre to that of the feet and returns the
// distance: 0.6 - 0.04 + 1 = 1.56 for radius 0.6 and height 2.
double Character::toFootPosition(glm::dvec3& p) {
    double drop = capsuleRadius - 0.04f + capsuleHeight * 0.5f;
    p.y -= drop;
    return drop;
}

void Character::placeHeldItemAtBone() {
    glm::dvec3 p = position;
    glm::quat r = rotation;
    float s = scaleFactor;
    if (!getBoneTransform(toolBoneId, p, r, s))
        return;
    toFootPosition(p);
    // For a unit quaternion a negated w gives the inverse rotation, since q and -q turn alike.
    // Object rotations are kept in this inverse sense, as the facing in updateAnimationState
    // shows.
    r.w = -r.w;
    glm::quat itemRotation = heldItem->handRotation * r;
    heldItem->setRotation(itemRotation);
    // The attach point is turned into the world and subtracted, so that this spot of the item, not
    // its origin, lands on the bone. On an unturned item a point 0.5 along x moves the item by
    // -0.5.
    heldItem->setPosition(p - glm::dvec3(glm::inverse(itemRotation) * heldItem->handAttachPoint), false);
}

void Character::clearHeldItem(bool deleteItem) {
    EquipableObject* item = heldItem;
    if (!item)
        return;
    // Cleared before the item is taken apart, so that nothing called below reaches it through the
    // character.
    heldItem = nullptr;
    // -1 stands for an empty hand. With it the next applyGearState sees a difference and can equip
    // the same id again.
    gearState.heldItemId = -1;
    item->parent = nullptr;
    // The body is destroyed while the item still exists, because the removal that follows may
    // delete it.
    item->destroyRigidBody(true);
    getServices().getObjects().removeFromWorld(item, deleteItem, false, true);
}

// ---- body and animation

void Character::applyGearState(const CharacterGearState& state) {
    // An unchanged id keeps the present item, so it is not built anew with every state that
    // arrives.
    if (state.heldItemId != gearState.heldItemId && !isWisp) {
        if (state.heldItemId == -1) {
            clearHeldItem(true);
        } else if (services && services->network) {
            std::wstring itemName = services->network->getPortabilityName(state.heldItemId);
            if (!itemName.empty())
                equipItemByName(itemName);
        }
    }
    if (heldItem)
        heldItem->modifyDurability(state.heldItemDurability, false);
    // Stored after equipping, because clearHeldItem sets heldItemId to -1 on the way, and before
    // refreshBodyParts, which reads the stored state.
    gearState = state;
    refreshBodyParts();
}

void Character::refreshBodyParts() {
    if (!animatedModel)
        return;
    IAnimatedObjectModel& m = *animatedModel;
    const CharacterGearState& g = gearState;
    for (const wchar_t* part : {L"Geo_Head01", L"Geo_Stone01", L"Geo_R_Hand01", L"Geo_L_Hand01"})
        m.setMeshPartVisible(part, true);
    // Shows the part at index value and hides the rest of its group: 1 for the left arm shows
    // Geo_L_Arm_VineWrap01. A value outside the list hides the whole group.
    auto showOne = [&m](std::initializer_list<const wchar_t*> parts, int value) {
        int i = 0;
        for (const wchar_t* part : parts)
            m.setMeshPartVisible(part, i++ == value);
    };
    showOne({L"Geo_L_Arm01", L"Geo_L_Arm_VineWrap01", L"Geo_L_Arm_WoodGuard01", L"Geo_L_Arm_BambooGuard01"}, g.leftArm);
    showOne({L"Geo_R_Arm01", L"Geo_R_Arm_VineWrap01", L"Geo_R_Arm_WoodGuard01", L"Geo_R_Arm_BambooGuard01"},
            g.rightArm);
    showOne({L"Geo_L_Leg01", L"Geo_L_Leg_CoconutKneepad01"}, g.leftLeg);
    showOne({L"Geo_R_Leg01", L"Geo_R_Leg_CoconutKneepad01"}, g.rightLeg);
    showOne({L"Geo_L_Foot01", L"Geo_L_Foot_Anklet01"}, g.leftFoot);
    showOne({L"Geo_R_Foot01", L"Geo_R_Foot_Anklet01"}, g.rightFoot);
    showOne({L"Geo_Torso01", L"Geo_Torso_Vest01", L"Geo_Torso_Onesie01", L"Geo_Torso_Jacket01",
             L"Geo_Torso_JacketCollar01", L"Geo_Torso_Necklace01"},
            g.torso);
    showOne({L"Geo_Hips01", L"Geo_Hips_Skirt01"}, g.hips);
    // Part names count from 1 and styles from 0, so style 0 is Geo_Hair01. A style outside 0 to 8
    // shows no hair.
    for (int hair = 0; hair < 9; ++hair) {
        std::wstring part = L"Geo_Hair0" + std::to_wstring(hair + 1);
        m.setMeshPartVisible(part, hair == g.hairStyle);
        setSubmeshVariant(part, g.hairStyle);
    }
    m.setMeshPartVisible(L"Geo_LeafBackpack01", g.backpack == 1);
    setPaletteBlend(g.paletteBlend);
}

void Character::setSubmeshVariant(const std::wstring& part, int index) {
    if (!animatedModel)
        return;
    std::vector<int> values = animatedModel->getSubmeshVariants(part);
    const int n = int(values.size());
    if (n < 2)
        return;
    // Picks a value and the one after it, wrapping at the end: of three values, index 2 gives the
    // third and the first. An index past the list, such as 7, counts as the last.
    index = std::clamp(index, 0, n - 1);
    int a = values[index];
    int b = values[(index + 1) % n];
    if (a < 0)
        return;
    animatedModel->setSubmeshTextures(part, a, b);
}

void Character::setPaletteBlend(float value) {
    if (!animatedModel)
        return;
    animatedModel->setPaletteBlend(value);
}

bool Character::isFacing(GameObject* other) const {
    if (!other)
        return false;
    // The object the physics world holds as hit counts as faced, whatever the angle.
    if (getServices().getPhysics().hitObject == other)
        return true;
    if (!services || !services->camera)
        return false;
    glm::dvec3 d = other->getPosition(true) - getPosition(true);
    if (d == glm::dvec3(0.0))
        return false;
    glm::vec3 direction = glm::normalize(glm::vec3(d));
    // This compares with the camera's direction, not the character's yaw. For a unit view
    // direction, 0.75 allows about 41 degrees to each side.
    return glm::dot(direction, services->camera->getViewDirection()) > 0.75f;
}

void Character::playOnceOnUpperTorso(const std::wstring& clip) {
    IAnimatedObjectModel* seed = slotModel(kUpperTorsoSlot);
    // A clip that is already on the slot is left running, so a repeated action does not start it
    // over.
    if (!seed || !seed->hasClip(clip) || seed->getSlotClip(kUpperTorsoSlot) == clip)
        return;
    seed->playOnSlot(kUpperTorsoSlot, clip, 0.1);
}

void Character::playAction(const Pallidor::Common::GenericPacket& packet) {
    const std::wstring& action = packet.text;
    // An action other than Death is taken as the name of an upper torso clip. Death uses the full
    // body slot and gives the rig a callback that makes the wisp; it holds this, so the character
    // must live as long as the rig can call it.
    if (action != L"Death") {
        playOnceOnUpperTorso(action);
        return;
    }
    if (IAnimatedObjectModel* seed = slotModel(kFullBodySlot))
        seed->setSlotAnimation(kFullBodySlot, L"Death", 0.1, [this] {
            becomeWisp();
            return true;
        });
}

// Only sends the action; showing it on this character is left to the caller. Without the world
// service nothing is sent.
void Character::sendAction(const std::wstring& action) {
    IWorldHooks* world = services ? services->world : nullptr;
    if (!world)
        return;
    Pallidor::Common::GenericPacket packet;
    packet.type = 2;
    packet.sourceId = world->ownNetworkId();
    packet.targetId = 0;
    packet.value = 0.0;
    packet.text = action;
    packet.includeSender = false;
    world->sendGenericPacket(packet);
}

// A turn about y by yaw plus half a turn, in the inverse sense. At yaw 0 it is (0, 1, 0, 0), whose
// inverse sends +z to -z, the direction moveForward takes at that yaw.
glm::quat Character::bodyRotationFor(float yaw) {
    return quatXYZW(0.0f, std::cos(yaw * 0.5f), 0.0f, -std::sin(yaw * 0.5f));
}

void Character::updateAnimationState() {
    if (!animatedModel)
        return;
    // The inverse takes the body's +z into the world, which gives the direction the character
    // faces.
    glm::vec3 facing = glm::inverse(rotation) * glm::vec3(0, 0, 1);
    if (facing != glm::vec3(0.0f))
        facing = glm::normalize(facing);
    // A character at rest passes a zero direction, as normalising a zero vector would give NaN.
    glm::vec3 direction = motion == glm::vec3(0.0f) ? glm::vec3(0.0f) : glm::normalize(motion);
    animatedModel->setBlendParameters(currentSpeed, facing, direction, motion.y == 0.0f);
    animatedModel->setStateVariable(L"PlayerState", playerState);
    // 0 is the empty hand, so handle types move up by one: type 0 becomes 1.
    animatedModel->setStateVariable(L"WeaponState", heldItem ? heldItem->getHandleType() + 1 : 0);
    // 0 stands for crouching and both kinds of sneaking, 1 for the other states.
    animatedModel->setStateVariable(
        L"CrouchState",
        (playerState == eStateCrouching || playerState == eStateSneaking || playerState == eStateSneakingFast) ? 0 : 1);
}
