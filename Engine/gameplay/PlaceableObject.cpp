/*
 * Turns a definition block into a placeable object and runs the light, sounds, animation and
 * particle effects that go with it in the world. Parsing fills plain fields and entry lists; the
 * copy constructor hands these to an instance without the live effects. Placing leads through
 * settleInWorld to createEffects and takeLight, update then keeps them in step, and
 * destroyRigidBody releases them. The owned lists hold what has to be destroyed, while entry lists
 * and bone groups only point at the same effects. With no light or particle service, that part is
 * left out.
 */
#include "gameplay/PlaceableObject.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/NumberConversion.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "core/KeyTable.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "render/ICameraView.h"
#include "gameplay/IGameSounds.h"
#include "gameplay/IModelLoader.h"
#include "gameplay/IModelTextures.h"
#include "gameplay/IObjectModel.h"
#include "gameplay/IParticleEffects.h"
#include "gameplay/IPlayerView.h"
#include "gameplay/IPlayingHooks.h"
#include "gameplay/IPointLights.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <random>
#include <type_traits>

namespace {
// The order matters: parseTexture passes the index of the matching name to the model as the
// texture type, so Specular is 1 and Normal is 3.
const wchar_t* const kTextureBlocks[4] = {L"Diffuse", L"Specular", L"Glow", L"Normal"};

// Only the whole part counts: 1.9 is true, while 0.5 and -0.5 both truncate to zero and are false.
bool truncNonZero(double value) {
    return std::trunc(value) != 0.0;
}

// The format has to hold exactly two wide string placeholders, filled with a and then b.
void logError(const wchar_t* format, const std::wstring& a, const std::wstring& b) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError, format, a.c_str(),
                                                     b.c_str());
}
void logWarning(const wchar_t* format, const std::wstring& a, const std::wstring& b) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning, format, a.c_str(),
                                                     b.c_str());
}

// The named emitter (its fallback when unnamed) and its alternative, if any.
void queueEmitterPair(IParticleEffects* particles, const std::wstring& named, const wchar_t* fallback,
                      const std::wstring& alternative, const glm::dvec3& point) {
    // The alternative has no fallback, so an object that names neither still queues one emitter,
    // and one that names both queues two at the same point.
    if (!particles)
        return;
    particles->queueEmitter(named.empty() ? std::wstring(fallback) : named, point);
    if (!alternative.empty())
        particles->queueEmitter(alternative, point);
}
}  // namespace

PlaceableObject::PlaceableObject() = default;

// The list is written out by hand, so a new definition field has to be added here too, or copies
// will start from its default. The light, the owned effects and the bone groups are left out
// because they belong to the one object that made them.
PlaceableObject::PlaceableObject(const PlaceableObject& other)
    : GameObjectWithPhysics(other),
      defaultAnimation(other.defaultAnimation),
      placementSound(other.placementSound),
      removalSound(other.removalSound),
      ambientSound(other.ambientSound),
      stepSound(other.stepSound),
      minPlaceSoundDist(other.minPlaceSoundDist),
      maxPlaceSoundDist(other.maxPlaceSoundDist),
      loopPlaceSound(other.loopPlaceSound),
      orientsToSurface(other.orientsToSurface),
      minScale(other.minScale),
      maxScale(other.maxScale),
      ambientSoundMinDist(other.ambientSoundMinDist),
      ambientSoundMaxDist(other.ambientSoundMaxDist),
      useAlphaShadows(other.useAlphaShadows),
      castsShadowsFlag(other.castsShadowsFlag),
      healthModifier(other.healthModifier),
      staminaModifier(other.staminaModifier),
      energyModifier(other.energyModifier),
      consumable(other.consumable),
      survivalRotOffset(other.survivalRotOffset),
      survivalPosOffset(other.survivalPosOffset),
      emitsLight(other.emitsLight),
      lightRadius(other.lightRadius),
      lightColor(other.lightColor),
      lightOffset(other.lightOffset),
      lightFlickers(other.lightFlickers),
      noHeldEffects(other.noHeldEffects),
      resource(other.resource),
      vfSizeX(other.vfSizeX),
      vfSizeY(other.vfSizeY),
      vfSizeZ(other.vfSizeZ),
      emitters(other.emitters),
      miningEmitter(other.miningEmitter),
      miningEmitterAlt(other.miningEmitterAlt),
      placeEmitter(other.placeEmitter),
      placeEmitterAlt(other.placeEmitterAlt),
      craftingEmitter(other.craftingEmitter),
      craftingEmitterAlt(other.craftingEmitterAlt),
      attractors(other.attractors),
      heldEmitters(other.heldEmitters),
      heldAttractors(other.heldAttractors),
      emitterNames(other.emitterNames),
      emitterBones(other.emitterBones),
      attractorNames(other.attractorNames),
      attractorBones(other.attractorBones),
      drops(other.drops),
      category(other.category),
      tier(other.tier),
      heldEmitterNames(other.heldEmitterNames),
      heldEmitterBones(other.heldEmitterBones),
      heldAttractorNames(other.heldAttractorNames),
      heldAttractorBones(other.heldAttractorBones),
      loadedModel(other.loadedModel) {
    // Entries of a template hold no effects; an instance makes its own.
    for (auto* list : {&emitters, &heldEmitters})
        for (auto& e : *list)
            e.emitter = nullptr;
    for (auto* list : {&attractors, &heldAttractors})
        for (auto& a : *list)
            a.attractor = nullptr;
    // Both pointers name the same model, which is shared with the source object and not
    // duplicated.
    model = loadedModel;
}

// The effects and the light are handed back to their services here. The model is only let go of,
// not deleted, because copies hold the same pointer and would be left with a dead one.
PlaceableObject::~PlaceableObject() {
    releaseEffects();
    giveLightBack();
    loadedModel = nullptr;
}

// Gives null for a missing model, for a model of another kind and for one whose class lacks the
// animated interface, so a single null test covers all three.
IAnimatedObjectModel* PlaceableObject::animated() const {
    if (!loadedModel || loadedModel->getModelKind() != eModelKindAnimated)
        return nullptr;
    return dynamic_cast<IAnimatedObjectModel*>(loadedModel);
}

// ---- definition

void PlaceableObject::parseBlock(DataBlock& block) {
    // Keys are read first because the texture blocks further down need the model that the "model"
    // key loads.
    parseKeys(block);
    // Keeps minScale <= maxScale whatever the order of the keys: a minimum of 2 with a maximum of
    // 1 ends as 2 and 2.
    if (maxScale < minScale)
        maxScale = minScale;
    parseScriptsBlock(block);
    parseEffectBlocks(block, true);
    parseTextureBlocks(block);
    // This can be decided only after the held entries have been read. When it is true, setHeld
    // returns at once, and the ordinary emitters serve in the hand as well.
    noHeldEffects = heldEmitters.empty() && heldBoneGroups.empty();
    currentEmitter = nullptr;
}

// Names gain one item per child and bones one item per line, and createBoneEffects pairs the two
// lists by index. For an animated model each child therefore needs exactly one bone line: if the
// first child had two, the second child's name would be paired with the first child's second bone.
void PlaceableObject::parseEffectBlocks(DataBlock& block, bool withHeldAndDrops) {
    // Emitters and attractors read alike: each child names one, may set its offset, and lists its bones as lines.
    auto readEntries = [](DataBlock* parent, auto& entries, auto*& cursor, std::vector<std::wstring>& names,
                          std::vector<std::wstring>& bones) {
        if (!parent)
            return;
        for (const auto& child : parent->children) {
            // The lambda serves both emitter and attractor lists, so the entry type is taken from
            // the list that was passed in.
            typename std::remove_reference_t<decltype(entries)>::value_type entry;
            entry.name = child->name;
            // The callback stays on the child after this local entry is gone. It writes through
            // the cursor, which is cleared at the end of each round, so a later run of the
            // callback finds null and not a dead entry.
            cursor = &entry;
            child->vec3Callback = [&cursor](const std::wstring& k, float x, float y, float z) {
                if (k == L"offsetFromOrigin" && cursor)
                    cursor->offsetFromOrigin = glm::vec3(x, y, z);
            };
            child->lineCallback = [&bones](const std::wstring& line) { bones.push_back(line); };
            child->process();
            // The entry is copied into the list only after process has run, so the stored copy
            // carries the offset.
            entries.push_back(entry);
            names.push_back(entry.name);
            cursor = nullptr;
        }
    };
    readEntries(block.findChild(L"Emitters"), emitters, currentEmitter, emitterNames, emitterBones);
    readEntries(block.findChild(L"Attractors"), attractors, currentAttractor, attractorNames, attractorBones);
    if (!withHeldAndDrops)
        return;
    if (DataBlock* dropBlock = block.findChild(L"Drops")) {
        for (const auto& child : dropBlock->children) {
            DropEntry entry;
            entry.name = child->name;
            currentDrop = &entry;
            child->numberCallback = [this](const std::wstring& k, double v) {
                if (k == L"dropChance")
                    currentDrop->dropChance = float(v);
                else if (k == L"dropMinAmount")
                    currentDrop->dropMinAmount = truncToInt32(v);
                else if (k == L"dropMaxAmount")
                    currentDrop->dropMaxAmount = truncToInt32(v);
            };
            child->process();
            // Stored after its keys are read, for the same reason as the effect entries: the list
            // keeps a copy, and later writes to the local would not reach it.
            drops.push_back(entry);
            currentDrop = nullptr;
        }
    }
    readEntries(block.findChild(L"HeldEmitters"), heldEmitters, currentEmitter, heldEmitterNames, heldEmitterBones);
    readEntries(block.findChild(L"HeldAttractors"), heldAttractors, currentAttractor, heldAttractorNames,
                heldAttractorBones);
}

void PlaceableObject::parseTextureBlocks(DataBlock& block) {
    if (IAnimatedObjectModel* anim = animated()) {
        // An animated model names its textures in its own settings.
        if (DataBlock* data = block.findChild(L"AnimationData"))
            anim->loadDefinition(*data);
        return;
    }
    for (const wchar_t* textureName : kTextureBlocks) {
        if (DataBlock* texture = block.findChild(textureName)) {
            // Has to be set before process runs, because the callback leads to parseTexture, which
            // reads the block's name to find the texture type.
            currentTextureBlock = texture;
            texture->stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseTexture(k, v); };
            texture->process();
        }
    }
    currentTextureBlock = nullptr;
}

void PlaceableObject::parseTexture(const std::wstring& key, const std::wstring& value) {
    if (!loadedModel) {
        // Where no model service exists, objects have no model at all, so the message is kept for
        // places where one could have been loaded.
        if (services && services->models)
            logError(L"Object %s is trying to specify a texture (%s), but it has no model!\n", name, value);
        return;
    }
    const GameConfig* config = globals ? globals->gameConfig : nullptr;
    // Without a configuration the value is used as the path just as it was written.
    std::wstring path = config ? config->getAssetPath(value) : value;
    int type = -1;
    for (int i = 0; i < 4; ++i)
        if (currentTextureBlock && currentTextureBlock->name == kTextureBlocks[i])
            type = i;
    // A model without the texture interface and a negative result from addTexture end in the same
    // message, so the log does not tell the two apart.
    auto* textured = dynamic_cast<IModelTextures*>(loadedModel);
    if (!textured || textured->addTexture(path, type, key) < 0)
        logError(L"Object %s has an invalid texture specified (%s)!\n", name, value);
}

void PlaceableObject::parseString(const std::wstring& key, const std::wstring& value) {
    GameObject::parseString(key, value);
    if (key == L"model") {
        modelPath = value;
        // The size test keeps size() - 4 from wrapping around on short names. Only two spellings
        // choose the animated loader: "a.FBX" and "a.fbx" do, while "a.Fbx" goes to the static
        // one.
        std::wstring ending = value.size() >= 4 ? value.substr(value.size() - 4) : std::wstring();
        bool fbx = ending == L".FBX" || ending == L".fbx";
        IModelLoader* loader = services ? services->models : nullptr;
        IObjectModel* made = nullptr;
        if (loader)
            made = fbx ? loader->loadAnimatedModel(toNarrow(value)) : loader->loadStaticModel(toNarrow(value));
        // Assigned even when loading failed, so both pointers become null and an earlier model is
        // not kept under the new path.
        loadedModel = made;
        model = made;
        // Without a model service (a server) no model is made and none is missed.
        if (!made && loader)
            logError(L"Object %s has an invalid model specified (%s)!\n", name, value);
        return;
    }
    // The table holds member pointers and not values, so one static copy serves every object. A
    // new plain string key needs only a row here, plus a line in the copy constructor if instances
    // are to receive it.
    static const KeyRow<PlaceableObject, std::wstring> strings[] = {
        {L"placementSound", &PlaceableObject::placementSound},
        {L"removalSound", &PlaceableObject::removalSound},
        {L"stepSound", &PlaceableObject::stepSound},
        {L"ambientSound", &PlaceableObject::ambientSound},
        {L"miningEmitter", &PlaceableObject::miningEmitter},
        {L"miningEmitterAlt", &PlaceableObject::miningEmitterAlt},
        {L"craftingEmitter", &PlaceableObject::craftingEmitter},
        {L"craftingEmitterAlt", &PlaceableObject::craftingEmitterAlt},
        {L"defaultAnimation", &PlaceableObject::defaultAnimation},
        {L"equipableName", &PlaceableObject::equipableName},
        {L"category", &PlaceableObject::category},
        {L"placeEmitter", &PlaceableObject::placeEmitter},
        {L"placeEmitterAlt", &PlaceableObject::placeEmitterAlt},
    };
    assignByKey(*this, strings, key, value);
}

void PlaceableObject::parseNumber(const std::wstring& key, double value) {
    GameObjectWithPhysics::parseNumber(key, value);
    static const KeyRow<PlaceableObject, float> floats[] = {
        {L"minPlaceSoundDist", &PlaceableObject::minPlaceSoundDist},
        {L"maxPlaceSoundDist", &PlaceableObject::maxPlaceSoundDist},
        {L"lightRadius", &PlaceableObject::lightRadius},
        {L"minScale", &PlaceableObject::minScale},
        {L"maxScale", &PlaceableObject::maxScale},
        {L"ambientSoundMinDist", &PlaceableObject::ambientSoundMinDist},
        {L"ambientSoundMaxDist", &PlaceableObject::ambientSoundMaxDist},
        {L"healthModifier", &PlaceableObject::healthModifier},
        {L"staminaModifier", &PlaceableObject::staminaModifier},
        {L"energyModifier", &PlaceableObject::energyModifier},
    };
    static const KeyRow<PlaceableObject, bool> flags[] = {
        {L"loopPlaceSound", &PlaceableObject::loopPlaceSound},
        {L"emitsLight", &PlaceableObject::emitsLight},
        {L"lightFlickers", &PlaceableObject::lightFlickers},
        {L"orientsToSurface", &PlaceableObject::orientsToSurface},
        {L"useAlphaShadows", &PlaceableObject::useAlphaShadows},
        {L"resource", &PlaceableObject::resource},
    };
    assignByKey(*this, floats, key, value);
    // Goes through truncNonZero, so a flag written as 0.5 reads as off.
    assignByKey(*this, flags, key, truncNonZero(value));
    // Stored the other way round: 1 turns castsShadowsFlag off. In the same chain, consumable
    // tests the raw value, so 0.5 does switch it on, and the three vfSize values are held to 0 to
    // 4, so 7 becomes 4 and -1 becomes 0.
    if (key == L"dontCastShadows")
        castsShadowsFlag = !truncNonZero(value);
    else if (key == L"consumable")
        consumable = value != 0.0;
    else if (key == L"tier")
        tier = truncToInt32(value);
    else if (key == L"vfSizeX")
        vfSizeX = std::clamp(truncToInt32(value), 0, 4);
    else if (key == L"vfSizeY")
        vfSizeY = std::clamp(truncToInt32(value), 0, 4);
    else if (key == L"vfSizeZ")
        vfSizeZ = std::clamp(truncToInt32(value), 0, 4);
}

void PlaceableObject::parseVector3(const std::wstring& key, float x, float y, float z) {
    GameObjectWithPhysics::parseVector3(key, x, y, z);
    static const KeyRow<PlaceableObject, glm::vec3> vectors[] = {
        {L"lightColor", &PlaceableObject::lightColor},
        {L"lightOffset", &PlaceableObject::lightOffset},
        {L"survivalPosOffset", &PlaceableObject::survivalPosOffset},
    };
    assignByKey(*this, vectors, key, glm::vec3(x, y, z));
}

void PlaceableObject::parseVector4(const std::wstring& key, float x, float y, float z, float w) {
    if (key == L"survivalRotOffset")
        survivalRotOffset = quatXYZW(x, y, z, w);
}

// ---- frame

namespace {
// With no timer the time stays at 0, so anything compared with it sees a clock that stands still.
double clockNow(const EngineGlobals* globals) {
    return (globals && globals->timer) ? globals->timer->getTime() : 0.0;
}
}  // namespace

// False comes back only when a resting body has become active again, and that update ends there,
// before flicker, ambient sound and effects. An object that is not placed still updates its model
// and its visibility.
bool PlaceableObject::update() {
    if (model)
        model->update();
    updateRenderVisibility();
    if (!placed)
        return true;
    if (rigidBody) {
        int state = rigidBody->getActivationState();
        // These are the conditions under which Bullet lets a body fall asleep: deactivation is
        // allowed, the time limit is not zero and the body has been at rest for longer than that
        // limit. The transform is refreshed only while the body is active and has not got that
        // far.
        bool readyToSleep =
            !gDisableDeactivation && gDeactivationTime != 0.0 && rigidBody->getDeactivationTime() > gDeactivationTime;
        if (state == ACTIVE_TAG && !readyToSleep)
            updateTransform();
        // lastActivationState is the state remembered from before, so the two branches react to a
        // change and not to a state. Going from active to resting puts the object into the world
        // and makes the body static; the reverse ends the update with false.
        if (lastActivationState == ACTIVE_TAG && state != ACTIVE_TAG) {
            IPlayingHooks* playing = getServices().playing;
            // With no playing hooks the match counts as still running, so the flag is true.
            bool intoTerrain = !(playing && playing->matchEnded());
            getServices().getObjects().addToWorld(this, intoTerrain, true);
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelSystem, ePriorityInfo,
                L"Placing Object %s in the world after it has settled from physics.\n", name.c_str());
            deactivatePhysics(false);
        } else if (lastActivationState != ACTIVE_TAG && state == ACTIVE_TAG) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                             L"Remove Object %s in the world due to active physics.\n",
                                                             name.c_str());
            // The early return skips the store further down, so the state is remembered here;
            // otherwise the next update would take the same change for a new one.
            lastActivationState = ACTIVE_TAG;
            return false;
        }
        // Read again and not taken from the local, since deactivatePhysics may have changed the
        // body and was told not to record the state itself.
        lastActivationState = rigidBody->getActivationState();
    }
    if (light && lightFlickers) {
        double now = clockNow(globals);
        if (now > nextFlickerTime) {
            light->setRadius(lightRadius);
            std::mt19937* random = globals ? globals->random : nullptr;
            if (random) {
                // A roll from 0 to 100 split at 50 gives the two colours even odds. The next
                // change is due 0.01 to 0.1 later on the timer: at 5.0 it falls between 5.01 and
                // 5.1. Without a random source neither the colour nor the due time moves.
                float roll = std::uniform_real_distribution<float>(0.0f, 100.0f)(*random);
                light->setColor(roll >= 50.0f ? glm::vec3(218, 152, 100) / 255.0f : glm::vec3(200, 141, 93) / 255.0f);
                nextFlickerTime = now + std::uniform_real_distribution<double>(0.01, 0.1)(*random);
            }
        }
    }
    if (!ambientSound.empty()) {
        GameObject* playerObject = (services && services->player) ? services->player->getPlayerObject() : nullptr;
        if (playerObject) {
            glm::dvec3 d = playerObject->getPosition(true) - getPosition(true);
            // Squares are compared to avoid a root. With a maximum of 10, a player 8 away on x and
            // 6 on z gives 64 + 36 = 100, which is still in range. Both calls below return at once
            // if there is nothing to change, so they can run on each update.
            float distanceSquared = float(d.x * d.x + d.y * d.y + d.z * d.z);
            if (distanceSquared <= ambientSoundMaxDist * ambientSoundMaxDist)
                startAmbientSound();
            else
                stopAmbientSound();
        }
    }
    followEffects();
    return true;
}

void PlaceableObject::updateRenderVisibility() {
    // For the object in the player's hand shouldRender is left as it is, so the distance rules
    // cannot hide it.
    if (services && services->player && services->player->getHeldObject() == this)
        return;
    shouldRender = true;
    if (!services || !services->camera)
        return;
    glm::dvec3 diff = services->camera->getPosition() - getPosition(true);
    float d = float(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z);
    float r = getBoundingSphere().w;
    const GameConfig* config = globals ? globals->gameConfig : nullptr;
    // The smaller an object's bounding radius, the sooner it is hidden. With objectDistance 4, D
    // is 128: past 128 nothing is drawn, past 64 a radius of at least 25 is needed, past about
    // 42.7 at least 10, past 32 at least 4 and past 25.6 at least 2.
    float D = float(config ? config->objectDistance : 0) * 32.0f;
    // The floor of 64 is a distance of 8 squared, so the size rules never hide an object closer
    // than 8, however small D is. The outer limit D * D has no such floor.
    auto sq = [](float v) { return std::max(v * v, 64.0f); };
    if (d > D * D || (d > sq(D * 0.5f) && r < 25.0f) || (d > sq(D / 3.0f) && r < 10.0f) ||
        (d > sq(D * 0.25f) && r < 4.0f) || (d > sq(D / 5.0f) && r < 2.0f))
        shouldRender = false;
}

// The transform is refreshed after the base has moved the object, so that its light and the
// effects of a static model come along.
void PlaceableObject::setPosition(const glm::dvec3& point, bool add) {
    GameObjectWithPhysics::setPosition(point, add);
    updateTransform();
}

void PlaceableObject::updateTransform() {
    // Holds the rotation alone; position and scale are applied separately wherever the matrix is
    // used below.
    worldMatrix = glm::mat4_cast(getRotation());
    if (emitsLight && light) {
        glm::vec3 v = lightOffset * getScale();
        // Taking dot products with the columns multiplies the offset by the transposed matrix,
        // which for a pure rotation equals its inverse.
        glm::vec3 rotated(glm::dot(v, glm::vec3(worldMatrix[0])), glm::dot(v, glm::vec3(worldMatrix[1])),
                          glm::dot(v, glm::vec3(worldMatrix[2])));
        light->setPosition(getPosition(true) + glm::dvec3(rotated));
    }
    // Only static models carry effects at fixed offsets. Those of an animated model follow its
    // bones in followEffects.
    if (!loadedModel || loadedModel->getModelKind() != eModelKindStatic)
        return;
    const float s = getScale();
    // An emitter is given its offset and rotation separately, while an attractor gets a position
    // with the scaled offset already added. Entries whose effect was never made, or was released,
    // hold null and are passed over.
    auto moveLists = [&](std::vector<EmitterEntry>& emitterList, std::vector<AttractorEntry>& attractorList) {
        for (auto& e : emitterList) {
            if (!e.emitter)
                continue;
            e.emitter->setOffset(glm::vec4(e.offsetFromOrigin * s, 1.0f));
            e.emitter->setPosition(position);
            e.emitter->setRotation(rotation);
        }
        for (auto& a : attractorList) {
            if (!a.attractor)
                continue;
            a.attractor->setPosition(position + glm::dvec3(a.offsetFromOrigin * s));
            a.attractor->setTransform(worldMatrix);
        }
    };
    moveLists(emitters, attractors);
    // The held lists are moved only while the object is in the hand.
    if (held)
        moveLists(heldEmitters, heldAttractors);
}

// ---- placing

void PlaceableObject::takeLight() {
    IPointLights* lights = services ? services->lights : nullptr;
    // Both settleInWorld and setEffectsActive come here, so an existing light has to end the call:
    // a second one would overwrite the only pointer through which the first can be removed.
    if (!emitsLight || light || !lights)
        return;
    // Scale acts on the radius and the colour alike: at scale 2, a radius of 5 becomes 10 and the
    // colour values double.
    light = lights->addPointLight(getPosition(true) + glm::dvec3(lightOffset), getScale() * lightRadius,
                                  getScale() * lightColor);
}

void PlaceableObject::giveLightBack() {
    if (!light)
        return;
    if (IPointLights* lights = services ? services->lights : nullptr)
        lights->removeLight(light);
    // Cleared even when there is no light service, so that a later takeLight is not held off by a
    // stale pointer.
    light = nullptr;
}

void PlaceableObject::placeAt(const glm::dvec3& point, bool silent, bool exact) {
    GameObjectWithPhysics::placeAt(point, silent, exact);
    // Remembered now so that the first update does not mistake the body's starting state for a
    // change.
    if (rigidBody)
        lastActivationState = rigidBody->getActivationState();
    settleInWorld(silent);
    playLoopedAnimation(defaultAnimation);
    // Has to follow settleInWorld, which creates the effects: only then are there held emitters to
    // switch off and held attractor slots to give back. The transform comes last, so that it
    // reaches the new light and effects too.
    setHeld(false);
    updateTransform();
}

// Does without the base placeAt, so the bounds are refreshed here by hand, and the animation and
// held state are left alone. The position is set first because the effects and the light are
// created at the object's current place.
void PlaceableObject::placeWithoutBody(const glm::dvec3& point, bool silent) {
    setPosition(point, false);
    refreshBounds();
    settleInWorld(silent);
}

// Setting placed opens the later part of update. A silent placement skips the placement sound but
// merely puts off the ambient one, which update starts once the player is in range.
void PlaceableObject::settleInWorld(bool silent) {
    placed = true;
    if (!silent) {
        playPlacementSound(false);
        startAmbientSound();
    }
    createEffects();
    takeLight();
}

// Undoes settleInWorld as well as removing the body. Silent skips only the removal sound; effects,
// light and ambient sound end in either case.
void PlaceableObject::destroyRigidBody(bool silent) {
    placed = false;
    if (!silent)
        playRemovalSound(false);
    releaseEffects();
    giveLightBack();
    if (!ambientSound.empty())
        stopAmbientSound();
    GameObjectWithPhysics::destroyRigidBody(silent);
}

// With record true the new state becomes the remembered one, so update does not see it as a
// change. With false the old state stays, and the next update compares against that.
// deactivatePhysics follows the same rule.
void PlaceableObject::activatePhysics(bool record) {
    makeDynamic();
    if (rigidBody && record)
        lastActivationState = rigidBody->getActivationState();
}

void PlaceableObject::deactivatePhysics(bool record) {
    makeStatic();
    if (rigidBody && record)
        lastActivationState = rigidBody->getActivationState();
}

// ---- sounds and animation

void PlaceableObject::playPlacementSound(bool atCamera) {
    playPlaceSound(placementSound, L"DefaultPlacementSound", loopPlaceSound, atCamera);
}

// Looping is fixed to false, so loopPlaceSound affects the placement sound only.
void PlaceableObject::playRemovalSound(bool atCamera) {
    playPlaceSound(removalSound, L"DefaultRemoveSound", false, atCamera);
}

void PlaceableObject::playPlaceSound(const std::wstring& sound, const wchar_t* fallback, bool loop, bool atCamera) {
    IGameSounds* sounds = services ? services->gameSounds : nullptr;
    if (!sounds || !sounds->isRunning())
        return;
    playSound(sound.empty() ? std::wstring(fallback) : sound, minPlaceSoundDist, maxPlaceSoundDist, loop, atCamera);
}

// There is no default here: an object without a step sound stays silent. The distances are those
// of the placement sound.
void PlaceableObject::playStepSound() {
    if (!stepSound.empty())
        playSound(stepSound, minPlaceSoundDist, maxPlaceSoundDist, false, false);
}

void PlaceableObject::startAmbientSound() {
    if (ambientSound.empty() || ambientPlaying)
        return;
    IGameSounds* sounds = services ? services->gameSounds : nullptr;
    if (!sounds)
        return;
    int voice = sounds->playLooping3D(ambientSound, getPosition(true), ambientSoundMinDist, ambientSoundMaxDist);
    // A negative voice means that nothing started. ambientPlaying then stays false, so update
    // tries again while the player remains in range.
    if (voice < 0)
        return;
    ambientVoice = voice;
    ambientPlaying = true;
}

void PlaceableObject::stopAmbientSound() {
    if (ambientSound.empty() || !ambientPlaying)
        return;
    IGameSounds* sounds = services ? services->gameSounds : nullptr;
    // If the voice cannot be stopped, its number and the playing flag are kept, so that a later
    // call can try again and no second voice is started on top of it.
    if (!sounds || !sounds->stopVoice(ambientSound, ambientVoice))
        return;
    ambientVoice = -1;
    ambientPlaying = false;
}

void PlaceableObject::playLoopedAnimation(const std::wstring& animationName) {
    if (IAnimatedObjectModel* anim = animated())
        anim->playAnimation(animationName);
}

void PlaceableObject::playAnimation(const std::string& animationName, bool blend, double time, bool loop) {
    IAnimatedObjectModel* anim = animated();
    if (!anim)
        return;
    std::wstring clip = toWide(animationName);
    // The time is handed on in each case except looping without blending, where the clip is simply
    // started. The two calls for a single run also receive defaultAnimation.
    if (loop && blend)
        anim->blendToAnimation(clip, time);
    else if (loop)
        playLoopedAnimation(clip);
    else if (blend)
        anim->blendToAnimationOnce(clip, defaultAnimation, time);
    else
        anim->playAnimationOnce(clip, defaultAnimation, time);
}

// Queued emitters are not entered in the owned lists, so releaseEffects leaves them alone and they
// do not depend on the object being placed.
void PlaceableObject::spawnMiningEmitter(const glm::dvec3& point) {
    queueEmitterPair(services ? services->particles : nullptr, miningEmitter, L"Mining Emitter", miningEmitterAlt,
                     point);
}

void PlaceableObject::spawnPlacementEmitter(const glm::dvec3& point) {
    queueEmitterPair(services ? services->particles : nullptr, placeEmitter, L"Default Placement Emitter",
                     placeEmitterAlt, point);
}

// ---- effects

void PlaceableObject::ownEmitter(IEmitter* emitter) {
    // releaseEffects destroys what is listed here, so each emitter has to be added exactly once:
    // left out it would remain, added twice it would be destroyed twice.
    emitter->setOwner(this);
    ownedEmitters.push_back(emitter);
}

void PlaceableObject::ownAttractor(IAttractor* attractor) {
    ownedAttractors.push_back(attractor);
}

// Static models get effects at offsets from the origin, animated ones get them on bones and morph
// models get none. Nothing old is released here: a second call adds another set, and the first
// stays in the owned lists until releaseEffects.
void PlaceableObject::createEffects() {
    if (!loadedModel || loadedModel->getModelKind() == eModelKindMorph)
        return;
    if (!services || !services->particles)
        return;
    if (loadedModel->getModelKind() == eModelKindStatic) {
        createRigidEffects(attractors, emitters, false);
        // Held effects are made at placement too, so setHeld only has to switch between sets that
        // already exist.
        createRigidEffects(heldAttractors, heldEmitters, true);
        return;
    }
    if (!animated())
        return;
    createBoneEffects(attractorNames, attractorBones, emitterNames, emitterBones, boneGroups);
    createBoneEffects(heldAttractorNames, heldAttractorBones, heldEmitterNames, heldEmitterBones, heldBoneGroups);
}

void PlaceableObject::createRigidEffects(std::vector<AttractorEntry>& attractorList,
                                         std::vector<EmitterEntry>& emitterList, bool heldList) {
    // Relies on createEffects having tested services and particles for null.
    IParticleEffects& particles = *services->particles;
    const float s = getScale();
    const glm::dvec3 here = getPosition(true);
    const glm::dvec3 cameraPosition = services->camera ? services->camera->getPosition() : glm::dvec3(0.0);
    // Attractors come before emitters because each emitter is given the slot of its attractor,
    // which is known only after registration.
    for (auto& entry : attractorList) {
        IAttractor* attractor = particles.createAttractor(entry.name);
        if (!attractor)
            continue;
        if (particles.registerAttractor(attractor)) {
            attractor->setPosition(here + glm::dvec3(entry.offsetFromOrigin * s));
            // The difference is taken in doubles and narrowed afterwards. An object at
            // 100000000.25 with the camera at 100000000 keeps its 0.25, which a float of the
            // position alone would lose.
            entry.cameraRelativePosition = glm::vec3(here - cameraPosition) + s * entry.offsetFromOrigin;
        } else {
            logWarning(L"Object %s tried to register attractor %s, attractor list overflowed.\n", name, entry.name);
        }
        // An attractor that found no room in the list is still kept and owned, so that
        // releaseEffects destroys it.
        entry.attractor = attractor;
        ownAttractor(attractor);
    }
    for (size_t i = 0; i < emitterList.size(); ++i) {
        EmitterEntry& entry = emitterList[i];
        IEmitter* emitter = particles.createEmitterAt(entry.name, here);
        if (!emitter) {
            logWarning(heldList ? L"Object %s has held emitter %s which doesn't exist!\n"
                                : L"Object %s has emitter %s which doesn't exist!\n",
                       name, entry.name);
            continue;
        }
        entry.emitter = emitter;
        emitter->setOffset(glm::vec4(s * entry.offsetFromOrigin, 1.0f));
        emitter->setScale(s);
        ownEmitter(emitter);
        // Emitter i goes with attractor i: with three emitters and two attractors the third gets
        // none. The index counts entries, so one that could not be created does not shift the
        // pairs after it.
        if (i < attractorList.size() && attractorList[i].attractor)
            emitter->setAttractorSlot(attractorList[i].attractor->getSlot());
    }
}

void PlaceableObject::createBoneEffects(const std::vector<std::wstring>& attractorNameList,
                                        const std::vector<std::wstring>& attractorBoneList,
                                        const std::vector<std::wstring>& emitterNameList,
                                        const std::vector<std::wstring>& emitterBoneList,
                                        std::vector<BoneEffectGroup>& groups) {
    IParticleEffects& particles = *services->particles;
    IAnimatedObjectModel& anim = *animated();
    // Finds the group of a bone or adds an empty one, so effects on the same bone share a group.
    // The reference is good only until the next group is added, since push_back may move the
    // vector.
    auto groupOf = [&groups](int bone) -> BoneEffectGroup& {
        for (auto& g : groups)
            if (g.bone == bone)
                return g;
        groups.push_back(BoneEffectGroup{});
        groups.back().bone = bone;
        return groups.back();
    };
    auto findBone = [&](size_t i, const std::vector<std::wstring>& nameList, const std::vector<std::wstring>& bones,
                        const wchar_t* desync, const wchar_t* missing) -> int {
        // More names than bone lines means the two lists no longer match. The result is -1, as for
        // an unknown bone, and the callers skip that effect.
        if (i >= bones.size()) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError, L"%s", desync);
            return -1;
        }
        int bone = anim.getBoneIndex(toNarrow(bones[i]));
        if (bone < 0)
            logError(missing, nameList[i], bones[i]);
        return bone;
    };
    std::vector<int> attachedSlots;
    for (size_t i = 0; i < attractorNameList.size(); ++i) {
        int bone = findBone(i, attractorNameList, attractorBoneList,
                            L"Placeable Object: Desync attaching attractors to character bones.",
                            L"Placeable Object: Attempting to attach attractor %s to bone %s.  Couldn't find bone.");
        if (bone < 0)
            continue;
        BoneEffectGroup& group = groupOf(bone);
        IAttractor* attractor = particles.createAttractor(attractorNameList[i]);
        if (!attractor)
            continue;
        // Both vectors have to grow together, because followEffects reads them with the same
        // index.
        group.attractors.push_back(attractor);
        group.attractorPositions.push_back(glm::dvec3(0.0));
        particles.registerAttractor(attractor);
        attractor->setBoneIndex(bone);
        ownAttractor(attractor);
        attachedSlots.push_back(attractor->getSlot());
    }
    for (size_t n = 0; n < emitterNameList.size(); ++n) {
        int bone = findBone(n, emitterNameList, emitterBoneList,
                            L"Placeable Object: Desync attaching emitters to character bones.",
                            L"Placeable Object: Attempting to attach emitter %s to bone %s.  Couldn't find bone.");
        if (bone < 0)
            continue;
        // Created at the origin, since the bone's place is not known here; followEffects moves it
        // there on a later update.
        IEmitter* emitter = particles.createEmitterAt(emitterNameList[n], glm::dvec3(0.0));
        if (!emitter)
            continue;
        groupOf(bone).emitters.push_back(emitter);
        emitter->setBoneIndex(bone);
        emitter->setScale(getScale());
        ownEmitter(emitter);
        if (n < attachedSlots.size())
            emitter->setAttractorSlot(attachedSlots[n]);
    }
}

void PlaceableObject::followEffects() {
    if (!loadedModel)
        return;
    if (loadedModel->getModelKind() == eModelKindStatic) {
        const glm::dvec3 cameraPosition =
            (services && services->camera) ? services->camera->getPosition() : glm::dvec3(0.0);
        const float s = getScale();
        for (auto& entry : attractors) {
            if (!entry.attractor)
                continue;
            // The value stored by the previous update is applied first, and the one worked out now
            // waits for the next. Static emitters are not touched here, as updateTransform moves
            // them.
            entry.attractor->setSettingPosition(entry.cameraRelativePosition);
            entry.attractor->setPosition(glm::dvec3(entry.cameraRelativePosition) + cameraPosition);
            entry.cameraRelativePosition = glm::vec3(getPosition(true) - cameraPosition) + s * entry.offsetFromOrigin;
        }
        return;
    }
    IAnimatedObjectModel* anim = animated();
    if (!anim)
        return;
    // Only one set follows the bones at a time. An object without held effects keeps using the
    // ordinary groups even in the hand.
    std::vector<BoneEffectGroup>& groups = (!held || noHeldEffects) ? boneGroups : heldBoneGroups;
    for (auto& group : groups) {
        glm::dvec3 p = getPosition(true);
        glm::quat r = getRotation();
        float s = getScale();
        // The three values go in as the object's own transform and are used afterwards as the
        // bone's. If the bone has none, its effects stay where they were.
        if (!anim->getBoneTransform(group.bone, p, r, s))
            continue;
        p.y -= 1.0;
        for (IEmitter* e : group.emitters) {
            e->setPosition(p);
            e->setRotation(r);
        }
        for (size_t i = 0; i < group.attractors.size(); ++i) {
            // The stored position is the bone's from the previous update, while the emitters above
            // take the current one.
            group.attractors[i]->setPosition(group.attractorPositions[i] + glm::dvec3(0.01));
            group.attractorPositions[i] = p;
        }
    }
}

void PlaceableObject::setEffectsActive(bool on) {
    // setHeld puts the held flag on both lists, so it tells which set is in use: ordinary emitters
    // react while it is off, held ones while it is on. Switching on therefore does not start both.
    // Emitters on bones sit in the groups and are not reached here.
    for (auto& e : emitters)
        if (e.emitter && (!e.emitter->isHeld() || noHeldEffects))
            e.emitter->setEmitting(on);
    for (auto& e : heldEmitters)
        if (e.emitter && e.emitter->isHeld())
            e.emitter->setEmitting(on);
    if (on)
        takeLight();
    else
        giveLightBack();
}

void PlaceableObject::setHeld(bool value) {
    // Leaves before the held flag is set, so for such an object it keeps its earlier value and the
    // emitters go on as before.
    if (noHeldEffects)
        return;
    held = value;
    for (auto& e : heldEmitters) {
        if (!e.emitter)
            continue;
        // The two lists are switched in opposite directions, so taking the object in hand starts
        // the held set and stops the other, and putting it away reverses that.
        e.emitter->setEmitting(value);
        e.emitter->setHeldFlag(value);
    }
    for (auto& e : emitters) {
        if (!e.emitter)
            continue;
        e.emitter->setEmitting(!value);
        e.emitter->setHeldFlag(value);
    }
    IParticleEffects* particles = services ? services->particles : nullptr;
    if (!particles)
        return;
    // A slot of -1 means not registered. Testing it keeps a repeated call from registering or
    // releasing the same attractor twice.
    for (auto& entry : heldAttractors) {
        if (!entry.attractor)
            continue;
        // Put away, a held attractor gives its slot back so slots never run out.
        if (value && entry.attractor->getSlot() == -1)
            particles->registerAttractor(entry.attractor);
        else if (!value && entry.attractor->getSlot() != -1)
            particles->releaseAttractor(entry.attractor);
    }
}

// Can be called again without harm: the destructor runs it after destroyRigidBody may already have
// done so, and then finds the lists empty.
void PlaceableObject::releaseEffects() {
    IParticleEffects* particles = services ? services->particles : nullptr;
    if (particles) {
        for (IEmitter* e : ownedEmitters) {
            e->setEmitting(false);
            particles->destroyEmitter(e);
        }
        for (IAttractor* a : ownedAttractors)
            particles->destroyAttractor(a);
    }
    ownedEmitters.clear();
    ownedAttractors.clear();
    // Entries and bone groups point at the effects just destroyed, so they are cleared in the same
    // call; updateTransform, setHeld and followEffects would otherwise use dead pointers.
    for (auto* list : {&emitters, &heldEmitters})
        for (auto& e : *list)
            e.emitter = nullptr;
    for (auto* list : {&attractors, &heldAttractors})
        for (auto& a : *list)
            a.attractor = nullptr;
    boneGroups.clear();
    heldBoneGroups.clear();
}
