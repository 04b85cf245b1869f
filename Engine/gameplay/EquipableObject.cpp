/*
 * Parses items that can be held, tracks their wear and switches their look as durability falls.
 * parseBlock fills the fields and the damage states; modifyDurability and setDurability then
 * change currentDurability, and findDamageState picks the state that fits it. The chosen state is
 * a raw pointer into damageStates, so that list must not be resized while a state is in force. A
 * change of state can swap the model, queue particle effects and refresh the hand icon, the last
 * two through services that may be absent.
 */
#include "gameplay/EquipableObject.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/NumberConversion.h"
#include "core/StringUtils.h"
#include "core/KeyTable.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IModelLoader.h"
#include "gameplay/IModelTextures.h"
#include "gameplay/IObjectModel.h"
#include "gameplay/IParticleEffects.h"
#include "gameplay/IPlayerHud.h"
#include <cmath>

namespace {
bool survivalMode(const EngineGlobals* globals) {
    return globals && globals->gameConfig && globals->gameConfig->gameMode != 0;
}
// The identity turned -90 degrees about x, then 180 degrees about z.
glm::quat fixedHandRotation() {
    // h is about 0.7071, and 0.5 + 0.5 = 1, so the quaternion has unit length.
    const float h = std::sqrt(0.5f);
    return quatXYZW(0.0f, h, h, 0.0f);
}
}  // namespace

EquipableObject::EquipableObject() : handRotation(fixedHandRotation()) {}

EquipableObject::EquipableObject(const EquipableObject& other)
    : PlaceableObject(other),
      equipmentSlots(other.equipmentSlots),
      damageToCharacters(other.damageToCharacters),
      damageToObjects(other.damageToObjects),
      durability(other.durability),
      durabilityLossOnCorrect(other.durabilityLossOnCorrect),
      durabilityLossOnIncorrect(other.durabilityLossOnIncorrect),
      durabilityCreakingPoint(other.durabilityCreakingPoint),
      damageOverTime(other.damageOverTime),
      damageOverTimeTickLength(other.damageOverTimeTickLength),
      damageOverTimeTickCount(other.damageOverTimeTickCount),
      staminaDamage(other.staminaDamage),
      staminaRegenDelay(other.staminaRegenDelay),
      energyDamage(other.energyDamage),
      knockbackDistance(other.knockbackDistance),
      weaponRange(other.weaponRange),
      movementSpeedModifier(other.movementSpeedModifier),
      attackSpeedModifier(other.attackSpeedModifier),
      creakingSound(other.creakingSound),
      breakSound(other.breakSound),
      impactFailSound(other.impactFailSound),
      twoHanded(other.twoHanded),
      damageStates(other.damageStates),
      currentDurability(other.currentDurability),
      handRotation(other.handRotation) {
    // The state in force points into our own copy of the list.
    for (size_t i = 0; i < other.damageStates.size(); ++i)
        if (other.currentDamageState == &other.damageStates[i])
            currentDamageState = &damageStates[i];
    // The attachment point is looked up again in this object's own model rather than copied.
    if (model)
        handAttachPoint = model->getAttachmentPoint(L"hand_atch");
}

void EquipableObject::postLoad() {
    if (model)
        model->buildTextureArrays();
    // Each state holds a separate model, so building only the current one would leave out those
    // that wear brings in later.
    for (auto& state : damageStates)
        if (state.stateModel)
            state.stateModel->buildTextureArrays();
}

void EquipableObject::parseBlock(DataBlock& block) {
    parseKeys(block);
    if (DataBlock* slots = block.findChild(L"Equipment Slots")) {
        slots->lineCallback = [this](const std::wstring& line) { addEquipmentSlot(line); };
        slots->process();
    }
    parseEffectBlocks(block, false);
    parseScriptsBlock(block);
    parseTextureBlocks(block);
    // The states are read after the object's own keys because a state without a model path falls
    // back on loadedModel.
    if (DataBlock* states = block.findChild(L"DamageStates"))
        for (const auto& child : states->children)
            readDamageState(*child);
    // A freshly parsed item starts at full durability, which is known only once its keys are read.
    currentDurability = durability;
    noHeldEffects = true;
    refreshBounds();
}

void EquipableObject::readDamageState(DataBlock& block) {
    DamageState state;
    // The callbacks hold a reference to the local state, so the block has to be processed before
    // this method returns.
    block.stringCallback = [&state](const std::wstring& k, const std::wstring& v) {
        if (k == L"model")
            state.modelPath = v;
        else if (k == L"icon")
            state.iconPath = v;
        else if (k == L"damageEmitter" || k == L"bigDamageEmitter")
            state.emitterNames.push_back(v);
    };
    block.numberCallback = [&state](const std::wstring& k, double v) {
        if (k == L"durabilityThreshold")
            state.durabilityThreshold = float(v);
    };
    block.process();
    // A model is prepared only for a threshold above zero. The state's own path comes first;
    // without one, a static object model is copied, and the textures below go onto that copy.
    if (state.durabilityThreshold > 0.0f) {
        IModelLoader* loader = services ? services->models : nullptr;
        IObjectModel* made = nullptr;
        if (loader) {
            if (!state.modelPath.empty())
                made = loader->loadStaticModel(toNarrow(state.modelPath));
            else if (loadedModel && loadedModel->getModelKind() == eModelKindStatic)
                made = loader->copyModel(*loadedModel);
        }
        if (made) {
            // The state owns the model from here on. The raw pointer made stays valid for the
            // texture callbacks below.
            state.stateModel.reset(made);
            const GameConfig* config = globals ? globals->gameConfig : nullptr;
            for (const wchar_t* textureName : {L"Diffuse", L"Specular", L"Glow", L"Normal"}) {
                DataBlock* texture = block.findChild(textureName);
                if (!texture)
                    continue;
                // Each comparison counts as 0 or 1, so the sum gives Diffuse 0, Specular 1, Glow 2
                // and Normal 3.
                int type = int(std::wstring(textureName) == L"Specular") +
                           2 * int(std::wstring(textureName) == L"Glow") +
                           3 * int(std::wstring(textureName) == L"Normal");
                // The type is captured by value and everything else by reference, which holds
                // because the texture block is processed within the same pass of the loop.
                texture->stringCallback = [&, type](const std::wstring& k, const std::wstring& v) {
                    std::wstring path = config ? config->getAssetPath(v) : v;
                    if (!loadedModel) {
                        DebugOutput::getInstance()->printChannelPriority(
                            eDebugChannelGameObjects, ePriorityError,
                            L"Object %s is trying to specify a texture (%s), but it has no model!\n", name.c_str(),
                            path.c_str());
                        return;
                    }
                    auto* textured = dynamic_cast<IModelTextures*>(made);
                    if (!textured || textured->addTexture(path, type, k) < 0)
                        DebugOutput::getInstance()->printChannelPriority(
                            eDebugChannelGameObjects, ePriorityError,
                            L"Object %s has an invalid texture specified (%s)!\n", name.c_str(), path.c_str());
                };
                texture->process();
            }
        } else if (loader && !state.modelPath.empty()) {
            // A state naming no model keeps the object's own one; if that failed
            // to load it has been reported already.
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                             L"Object %s has an invalid model specified (%s)!\n",
                                                             name.c_str(), state.modelPath.c_str());
        }
    }
    // The state is kept even when it got no model, since its icon and emitters can still apply.
    damageStates.push_back(std::move(state));
}

void EquipableObject::parseString(const std::wstring& key, const std::wstring& value) {
    PlaceableObject::parseString(key, value);
    static const KeyRow<EquipableObject, std::wstring> names[] = {
        {L"creakingSound", &EquipableObject::creakingSound},
        {L"breakSound", &EquipableObject::breakSound},
        {L"impactFailSound", &EquipableObject::impactFailSound},
        {L"placeableName", &EquipableObject::placeableName},
    };
    // The handle type is tested only when the table did not take the key. Exactly "Two" makes the
    // item two-handed; any other value makes it one-handed.
    if (!assignByKey(*this, names, key, value) && key == L"handleType")
        twoHanded = value == L"Two";
}

void EquipableObject::parseNumber(const std::wstring& key, double value) {
    PlaceableObject::parseNumber(key, value);
    static const KeyRow<EquipableObject, float> floats[] = {
        {L"damageToCharacters", &EquipableObject::damageToCharacters},
        {L"damageToObjects", &EquipableObject::damageToObjects},
        {L"durability", &EquipableObject::durability},
        {L"durabilityLossOnCorrect", &EquipableObject::durabilityLossOnCorrect},
        {L"durabilityLossOnIncorrect", &EquipableObject::durabilityLossOnIncorrect},
        {L"durabilityCreakingPoint", &EquipableObject::durabilityCreakingPoint},
        {L"damageOverTime", &EquipableObject::damageOverTime},
        {L"damageOverTimeTickLength", &EquipableObject::damageOverTimeTickLength},
        {L"staminaDamage", &EquipableObject::staminaDamage},
        {L"staminaRegenDelay", &EquipableObject::staminaRegenDelay},
        {L"energyDamage", &EquipableObject::energyDamage},
        {L"knockbackDistance", &EquipableObject::knockbackDistance},
        {L"weaponRange", &EquipableObject::weaponRange},
        {L"movementSpeedModifier", &EquipableObject::movementSpeedModifier},
        {L"attackSpeedModifier", &EquipableObject::attackSpeedModifier},
    };
    // The tick count is an integer and cannot share the float table, so it is converted here: 2.9
    // becomes 2.
    if (!assignByKey(*this, floats, key, value) && key == L"damageOverTimeTickCount")
        damageOverTimeTickCount = truncToInt32(value);
}

void EquipableObject::placeWithoutBody(const glm::dvec3& point, bool silent) {
    PlaceableObject::placeWithoutBody(point, silent);
    IParticleEffects* particles = services ? services->particles : nullptr;
    // Both the item's normal effects and its held ones are handled. Emitters are simply switched
    // on, so repeating that is harmless, unlike registering an attractor.
    for (auto* list : {&emitters, &heldEmitters})
        for (auto& e : *list)
            if (e.emitter)
                e.emitter->setEmitting(true);
    // Only attractors without a slot take one: placing in the hand again
    // must not take a second slot for the same attractor.
    if (particles)
        for (auto* list : {&attractors, &heldAttractors})
            for (auto& a : *list)
                if (a.attractor && a.attractor->getSlot() == -1)
                    particles->registerAttractor(a.attractor);
}

// Picks the state whose threshold is closest above or equal to the current durability. With
// durability 100 and thresholds 50 and 25, a current value of 20 gives differences of 30 and 5, so
// the 25 state wins; at 60 both are negative and the result is null. On a tie the later state
// wins.
const EquipableObject::DamageState* EquipableObject::findDamageState() const {
    const DamageState* best = nullptr;
    // Starting from the full durability also rules out a threshold lying further than that above
    // the current value.
    float bestDifference = durability;
    for (const auto& state : damageStates) {
        float difference = state.durabilityThreshold - currentDurability;
        if (difference >= 0.0f && difference <= bestDifference) {
            best = &state;
            bestDifference = difference;
        }
    }
    return best;
}

// Returns true when the item breaks, so the caller can act on it. With add the value is a change,
// otherwise the new durability. A current 5 changed by -8 gives -3, is held at 0 and breaks the
// item. Outside survival mode nothing wears and the answer is false.
bool EquipableObject::modifyDurability(float value, bool add) {
    if (!survivalMode(globals))
        return false;
    if (add)
        value += currentDurability;
    currentDurability = value < 0.0f ? 0.0f : value;
    if (currentDurability > 0.0f) {
        // Reaching the creaking point exactly already creaks, and so does each further change that
        // leaves the item at or below it.
        if (currentDurability <= durabilityCreakingPoint && !creakingSound.empty())
            playSound(creakingSound, 10.0f, 20.0f, false, false);
        // The new durability must be stored first, because the state is chosen from
        // currentDurability.
        updateDamageState(true);
        return false;
    }
    if (!breakSound.empty())
        playSound(breakSound, 10.0f, 20.0f, false, false);
    spawnMiningEmitter(getPosition(true));
    return true;
}

// Stores the value as given, without the survival test, the lower limit or the sounds of
// modifyDurability. The look is touched only when the state differs from the one in force.
void EquipableObject::setDurability(float value) {
    currentDurability = value;
    const DamageState* found = findDamageState();
    if (found == currentDamageState)
        return;
    currentDamageState = found;
    if (found && found->stateModel) {
        queueStateEmitters();
        takeStateModel();
    }
    // This also runs when no state applies any more, so that the icon can fall back to the
    // object's own.
    refreshHud();
}

// Here forced decides whether the new state's emitters are queued; the model and the icon change
// either way.
void EquipableObject::updateDamageState(bool forced) {
    const DamageState* found = findDamageState();
    if (found == currentDamageState)
        return;
    currentDamageState = found;
    if (!found)
        return;
    if (forced)
        queueStateEmitters();
    if (found->stateModel) {
        if (forced)
            queueStateEmitters();
        takeStateModel();
    }
    refreshHud();
}

void EquipableObject::queueStateEmitters() {
    IParticleEffects* particles = services ? services->particles : nullptr;
    if (!particles || !currentDamageState)
        return;
    for (const auto& emitterName : currentDamageState->emitterNames)
        particles->queueEmitter(emitterName, getPosition(true));
}

void EquipableObject::takeStateModel() {
    // Callers must have checked that a state is in force and has a model, as neither is tested
    // here. The state keeps ownership, and both model pointers only borrow it.
    IObjectModel* stateModel = currentDamageState->stateModel.get();
    setModel(stateModel);
    loadedModel = stateModel;
}

void EquipableObject::refreshHud() {
    IPlayerHud* hud = services ? services->hud : nullptr;
    // With an empty hand slot there is no icon to redraw.
    if (hud && hud->handSlotHasItem())
        hud->refreshHandIcon();
}

std::wstring EquipableObject::getIcon() const {
    // A state without an icon of its own leaves the item's normal icon showing.
    if (currentDamageState && !currentDamageState->iconPath.empty())
        return currentDamageState->iconPath;
    return icon;
}
