/*
 * Declares a world object whose definition is read key by key through the parse methods, which
 * fill names, numbers and effect entries. Placing it, with a rigid body through placeAt or without
 * one through placeWithoutBody, leads to settleInWorld for sound, effects and light. Effects come
 * in two sets, one for the object standing in the world and one for it being held. Entries and
 * bone groups refer to emitters and attractors by raw pointer, while ownedEmitters and
 * ownedAttractors record what has to be released.
 */
#pragma once
#include "gameplay/GameObjectWithPhysics.h"
#include <string>
#include <vector>

// Forward declarations are enough because the class holds these types through pointers and
// references.
class IEmitter;
class IAttractor;
class IPointLight;
class IAnimatedObjectModel;
class DataBlock;

// An object with a rigid body that can stand in the world: furniture,
// lights, stations, tools and placeable materials. It carries sounds, a
// light, particle effects (rigid for a static model, on bones for an
// animated one) and drops.
class PlaceableObject : public GameObjectWithPhysics {
public:
    // Ties an emitter's name to its offset from the object. The pointer starts null, so test it
    // before use.
    struct EmitterEntry {
        std::wstring name;
        glm::vec3 offsetFromOrigin{0.0f};
        IEmitter* emitter = nullptr;
    };
    struct AttractorEntry {
        std::wstring name;
        glm::vec3 offsetFromOrigin{0.0f};
        IAttractor* attractor = nullptr;
        glm::vec3 cameraRelativePosition{0.0f};
    };
    struct DropEntry {
        std::wstring name;
        float dropChance = 0.0f;
        int32_t dropMinAmount = 0;
        int32_t dropMaxAmount = 0;
    };
    // Collects the effects that follow one bone of an animated model. The bone starts at -1, which
    // is no valid index.
    struct BoneEffectGroup {
        int32_t bone = -1;
        std::vector<IEmitter*> emitters;
        std::vector<IAttractor*> attractors;
        std::vector<glm::dvec3> attractorPositions;
    };

    PlaceableObject();
    // A plain member-by-member copy would leave two objects sharing the same raw emitter,
    // attractor and light pointers.
    PlaceableObject(const PlaceableObject& other);
    ~PlaceableObject() override;

    bool update() override;
    void createEffects() override;
    // Derived from the name, so there is no second flag to keep in step with ambientSound.
    bool hasAmbientSound() const override { return !ambientSound.empty(); }
    void stopAmbientSound() override;
    void startAmbientSound() override;
    bool usesAlphaShadows() const override { return useAlphaShadows; }
    bool castsShadows() const override { return castsShadowsFlag; }
    void setPosition(const glm::dvec3& point, bool add = false) override;
    void parseBlock(DataBlock& block) override;
    void parseString(const std::wstring& key, const std::wstring& value) override;
    void parseNumber(const std::wstring& key, double value) override;
    void parseVector3(const std::wstring& key, float x, float y, float z) override;
    void parseVector4(const std::wstring& key, float x, float y, float z, float w) override;
    void placeAt(const glm::dvec3& point, bool silent = false, bool exact = false) override;
    // Player uses this for a tool in the hand, which is positioned from a bone and needs no body
    // of its own.
    void placeWithoutBody(const glm::dvec3& point, bool silent = false) override;
    void destroyRigidBody(bool silent = false) override;

    virtual void parseTexture(const std::wstring& key, const std::wstring& value);
    virtual void setEffectsActive(bool on);
    using GameObject::playPlacementSound;
    using GameObject::playRemovalSound;
    // The using declarations above keep GameObject's overloads visible; these declarations of the
    // same names would otherwise hide them.
    virtual void playPlacementSound(bool atCamera);
    virtual void playRemovalSound(bool atCamera);
    virtual void playStepSound();
    virtual void playAnimation(const std::string& name, bool blend, double time, bool loop);
    // Stores the flag and does nothing else. Player calls setHeld instead when it takes an object
    // in hand.
    virtual void setHeldFlag(bool value) { held = value; }
    virtual bool isHeld() const { return held; }

    void updateTransform();
    void updateRenderVisibility();
    void playLoopedAnimation(const std::wstring& name);
    void spawnMiningEmitter(const glm::dvec3& point);
    void spawnPlacementEmitter(const glm::dvec3& point);
    void setHeld(bool value);
    // The body's mode switches; with record, the activation state is kept.
    void activatePhysics(bool record);
    void deactivatePhysics(bool record);
    // Switches emitters off and destroys them, releases and deletes the
    // attractors, and clears every entry and bone group that named them.
    void releaseEffects();
    IAnimatedObjectModel* animated() const;

    std::wstring getMiningEmitter() const { return miningEmitter; }
    std::wstring getMiningEmitterAlt() const { return miningEmitterAlt; }
    std::wstring getPlaceEmitter() const { return placeEmitter; }
    std::wstring getPlaceEmitterAlt() const { return placeEmitterAlt; }

    // Player plays stepSound when this object carries the material underfoot, in place of its
    // StepStone default.
    std::wstring defaultAnimation, placementSound, removalSound, ambientSound, stepSound;
    float minPlaceSoundDist = 5.0f;
    float maxPlaceSoundDist = 15.0f;
    bool loopPlaceSound = false;
    bool orientsToSurface = false;
    float minScale = 1.0f;
    float maxScale = 1.0f;
    float ambientSoundMinDist = 0.0f;
    float ambientSoundMaxDist = 0.0f;
    bool ambientPlaying = false;
    bool placed = false;
    int32_t ambientVoice = -1;
    bool useAlphaShadows = false;
    bool castsShadowsFlag = true;
    int32_t lastActivationState = 0;
    float healthModifier = 0.0f;
    float staminaModifier = 0.0f;
    float energyModifier = 0.0f;
    bool consumable = false;
    // The identity rotation. quatXYZW takes w last, while glm::quat's own constructor takes it
    // first by default.
    glm::quat survivalRotOffset = quatXYZW(0, 0, 0, 1);
    glm::vec3 survivalPosOffset{0.0f};
    bool emitsLight = false;
    float lightRadius = 0.0f;
    glm::vec3 lightColor{0.0f};
    IPointLight* light = nullptr;
    glm::vec3 lightOffset{0.0f};
    double nextFlickerTime = 0.0;
    bool lightFlickers = false;
    bool held = false;
    bool noHeldEffects = true;
    bool resource = false;
    int32_t vfSizeX = 4, vfSizeY = 4, vfSizeZ = 4;
    // Entries with offsets serve a static model; an animated one uses the name and bone lists
    // instead.
    std::vector<EmitterEntry> emitters;
    std::wstring miningEmitter, miningEmitterAlt, placeEmitter, placeEmitterAlt, craftingEmitter, craftingEmitterAlt;
    std::vector<AttractorEntry> attractors;
    std::vector<EmitterEntry> heldEmitters;
    std::vector<AttractorEntry> heldAttractors;
    // Names and bones are kept in separate lists that go to createBoneEffects together, so add a
    // name and its bone at the same time.
    std::vector<std::wstring> emitterNames, emitterBones, attractorNames, attractorBones;
    std::vector<BoneEffectGroup> boneGroups;
    std::vector<DropEntry> drops;
    std::wstring category;
    // Player lets a swing break tier 0 with anything, even bare hands. Other tiers, including this
    // default, depend on canToolAffectObject.
    int32_t tier = 1;
    std::vector<std::wstring> heldEmitterNames, heldEmitterBones, heldAttractorNames, heldAttractorBones;
    std::vector<BoneEffectGroup> heldBoneGroups;
    IObjectModel* loadedModel = nullptr;
    std::wstring equipableName;

protected:
    // The entry blocks a derived definition reads like a placeable's.
    void parseEffectBlocks(DataBlock& block, bool withHeldAndDrops);
    void parseTextureBlocks(DataBlock& block);
    void takeLight();
    void giveLightBack();

private:
    // Placed, with or without a body: sounds unless silent, effects, light.
    void settleInWorld(bool silent);
    // The object's own sound, or the fallback when it names none.
    void playPlaceSound(const std::wstring& sound, const wchar_t* fallback, bool loop, bool atCamera);
    // One routine serves the world lists and the held lists; heldList tells it which set it was
    // given.
    void createRigidEffects(std::vector<AttractorEntry>& attractorList, std::vector<EmitterEntry>& emitterList,
                            bool heldList);
    void createBoneEffects(const std::vector<std::wstring>& attractorNameList,
                           const std::vector<std::wstring>& attractorBoneList,
                           const std::vector<std::wstring>& emitterNameList,
                           const std::vector<std::wstring>& emitterBoneList, std::vector<BoneEffectGroup>& groups);
    void followEffects();
    void ownEmitter(IEmitter* emitter);
    void ownAttractor(IAttractor* attractor);

    // Parse cursors, null outside parsing.
    EmitterEntry* currentEmitter = nullptr;
    AttractorEntry* currentAttractor = nullptr;
    DropEntry* currentDrop = nullptr;
    DataBlock* currentTextureBlock = nullptr;
    // Every emitter and attractor this object made and still owns.
    std::vector<IEmitter*> ownedEmitters;
    std::vector<IAttractor*> ownedAttractors;
};
