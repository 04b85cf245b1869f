#pragma once
#include "gameplay/GameObjectNoPhysics.h"
#include "gameplay/IBoneEffects.h"
#include "network/common/CharacterGearState.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

class btPairCachingGhostObject;
class btCapsuleShape;
class CharacterController;
class EquipableObject;
class IAnimatedObjectModel;
class IEmitter;
namespace Pallidor::Common {
struct GenericPacket;
}

// The walking creature of the world: a ghost moved by a kinematic
// controller, vital values, equipment with an item at the tool bone, a set
// of morph models and the body parts its gear state shows.
class Character : public GameObjectNoPhysics {
public:
    // Movement states.
    enum : int32_t {
        eStateWalking = 0,
        eStateRunning = 1,
        eStateStanding = 2,
        eStateInAir = 4,
        eStateCrouching = 11,
        eStateSneaking = 12,
        eStateSneakingFast = 13
    };
    enum : int32_t { eFlagAlive = 1, eFlagDead = 2, eFlagStarving = 4, eFlagDamageOverTime = 8, eFlagKnockedBack = 16 };

    Character();
    Character(const Character& other);
    ~Character() override;

    bool update() override;
    void reset() override;
    void postLoad() override;
    void releaseModel() override;
    void setModel(IObjectModel* newModel) override;
    glm::dvec3 getPosition(bool fromBody = false) const override;
    void setPosition(const glm::dvec3& point, bool add = false) override;
    void moveTo(const glm::dvec3&) override {}
    void rotateBy(const glm::vec3&, float) override {}
    void parseBlock(DataBlock& block) override;
    void parseString(const std::wstring& key, const std::wstring& value) override;
    void parseNumber(const std::wstring& key, double value) override;
    void parseVector3(const std::wstring&, float, float, float) override {}

    virtual void regenerateHealth();
    virtual void updateStamina();
    virtual void regenerateEnergy() {}
    // A bare line of a texture block ("Diffuse", "Specular", "Glow",
    // "Normal"): the texture it names is loaded for the animated model.
    virtual void parseTextureLine(const std::wstring& line);
    virtual void parseEquipmentSlot(const std::wstring& line);
    virtual void spawn(const glm::dvec3& point);
    virtual void despawn();
    virtual int32_t getFlags() const { return flags; }
    virtual void setFlags(int32_t value) { flags = value; }
    virtual void moveForward();
    virtual void moveBackward();
    virtual void moveLeft(bool pressed);
    virtual void moveRight(bool pressed);
    virtual void moveUp(bool) {}
    virtual void moveDown(bool pressed);
    virtual bool jump();
    virtual void swingEquippedItem() {}
    virtual void playStepSound();
    virtual bool modifyHealth(float change, Character* attacker);
    virtual bool setHealth(float newHealth, Character* attacker, float change);
    virtual void becomeWisp();
    virtual void modifyEnergy(float change);
    virtual void modifyStamina(float change, bool applyDelay, double delay);
    virtual void knockBack(float strength, const glm::vec3& direction);
    virtual void attachHeldItem(EquipableObject* item);
    virtual void equipItem(EquipableObject* item);
    virtual EquipableObject* equipItemByName(const std::wstring& itemName);
    virtual void unequipItem(GameObject* item);
    virtual void clearHeldItem(bool deleteItem);
    virtual bool getBoneTransform(int bone, glm::dvec3& position, glm::quat& rotation, float& scale);
    virtual double toFootPosition(glm::dvec3& position);
    virtual void playAction(const Pallidor::Common::GenericPacket& packet);
    virtual void kill(Character* attacker);
    virtual void updateAnimationState();

    void applyGearState(const CharacterGearState& state);
    void refreshBodyParts();
    void setSubmeshVariant(const std::wstring& part, int index);
    void setPaletteBlend(float value);
    bool isFacing(GameObject* other) const;
    void sendAction(const std::wstring& action);
    // The hit effects of the attacker's item on this character; true.
    static bool applyEquipableHitEffects(Character* target, EquipableObject* item, Character* attacker);
    // The body's turn for a heading: the model faces +z, the look of a yaw is
    // (sin yaw, 0, -cos yaw), so a half turn plus the yaw about y. Local and
    // remote bodies share it, or the animation's facing comes out mirrored.
    static glm::quat bodyRotationFor(float yaw);
    bool isAlive() const { return health > 0.0f; }
    // The name messages use: the display name, else the object's name.
    std::wstring messageName() const { return displayName.empty() ? name : displayName; }
    // The model offset for the current capsule: feet 0.04 above its bottom.
    glm::vec3 standingModelOffset() const;
    CharacterController* getController() const { return controller; }
    btPairCachingGhostObject* getGhost() const { return ghostObject; }
    IAnimatedObjectModel* getAnimatedModel() const { return animatedModel; }

    // Movement and physics.
    btPairCachingGhostObject* ghostObject = nullptr;
    btCapsuleShape* capsuleShape = nullptr;
    CharacterController* controller = nullptr;
    glm::dvec3 spawnPosition{0.0};
    float pitch = 0.0f;
    float yaw = 0.0f;
    float capsuleHeight = 2.0f;
    float capsuleRadius = 0.6f;
    float currentSpeed = 0.0f;
    float movementSpeed = 0.0f;
    glm::vec3 moveRequest{0.0f};
    glm::vec3 motion{0.0f};
    std::wstring defaultAnimation;
    std::wstring displayName;
    double nextStepTime = 0.0;
    const void* lastStepSound = nullptr;
    int32_t flags = eFlagAlive;
    int32_t playerState = eStateStanding;

    // Health, equipment and body.
    IAnimatedObjectModel* animatedModel = nullptr;
    std::wstring currentModelName;
    EquipableObject* heldItem = nullptr;
    int32_t toolBoneId = -1;
    float healthRegenPerSecond = 0.0f;
    double healthRegenElapsed = 0.0;
    double healthRegenInterval = 1.0;
    float health = 0.0f, maxHealth = 0.0f;
    float energy = 0.0f, maxEnergy = 0.0f;
    float energyRegenElapsed = 0.0f;
    float energyRegenPerSecond = 0.0f;
    float dotElapsed = 0.0f;
    float dotTickLength = 0.0f;
    int32_t dotTicksLeft = 0;
    float dotDamagePerTick = 0.0f;
    float maxStamina = 64.0f, stamina = 64.0f;
    float staminaDrainRunning = 0.0f;
    float staminaDrainFastCrawl = 0.0f;
    float staminaRegenerationRate = 6.4f;
    double staminaElapsed = 0.0;
    double staminaRegenDelay = 0.0;
    float staminaDrainSwinging = 0.0f;
    uint8_t exhausted = 0;
    uint8_t isWisp = 0;
    CharacterGearState gearState;
    // The character owns its models; releaseModel never frees one of them.
    std::map<std::wstring, std::unique_ptr<IObjectModel>> models;
    // What each model carries on its bones (copied into every instance) and
    // the effects made from it; the current model's are switched on.
    std::map<std::wstring, IBoneEffects::Definition> modelEffectDefinitions;
    std::map<std::wstring, std::unique_ptr<IBoneEffects>> modelEmitters;
    IBoneEffects* currentEmitters = nullptr;
    std::map<std::wstring, int32_t> equipmentSlotIndex;
    std::vector<EquipableObject*> equipment;
    IEmitter* healthHitEmitter = nullptr;
    std::wstring healthHitEmitterName;
    glm::vec3 hitEmitterOffset{0.0f};
    IEmitter* staminaHitEmitter = nullptr;
    std::wstring staminaHitEmitterName;

    static const wchar_t* const kUpperTorsoSlot;
    static const wchar_t* const kFullBodySlot;
    static const wchar_t* const kRightArmSlot;

protected:
    double frameDelta() const;
    double clockNow() const;
    bool survival() const;
    // The seed model's blend tree, when it has the slot.
    IAnimatedObjectModel* slotModel(const wchar_t* slot) const;
    void playOnceOnUpperTorso(const std::wstring& clip);
    void placeHeldItemAtBone();
    void startHitEmitter(IEmitter* emitter);
    // Picks a variant unlike the last (five more tries) and plays it.
    bool playStepVariant(const std::wstring& soundName, bool positional);

private:
    // Regeneration pause, death, hit effect and log line after health moved
    // by change; true when the character died.
    bool afterHealthChange(float change, Character* attacker);
    void readModels(DataBlock& block);
    void makeBoneEffects(const std::wstring& modelName, const IBoneEffects::Definition& definition);
    // The bone effects of the current model where its bones stand now.
    void updateBoneEffects();
    void findBlendSlots();
};
