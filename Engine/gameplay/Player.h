#pragma once
#include "gameplay/Character.h"
#include "gameplay/GameObjectContainer.h"
#include <cstdint>
#include <memory>
#include <vector>

class FirstPersonHands;
class ICameraView;

// The local player: a character steered by this client's keys and mouse,
// with its inventory, the object held for placing, the tool at the tool
// bone of its hands or body, swinging and hitting.
class Player : public Character {
public:
    // A player update carries at most this many inventory ids (512 bytes).
    static constexpr size_t kMaxInventoryIds = 81;
    static constexpr double kFallDeathDrop = 265.0;
    static constexpr double kSwingHitTime = 0.11666;

    Player();
    Player(const Player& other);
    ~Player() override;

    bool update() override;
    void reset() override;
    void parseString(const std::wstring& key, const std::wstring& value) override;
    void parseNumber(const std::wstring& key, double value) override;
    void regenerateHealth() override;
    void regenerateEnergy() override;
    void spawn(const glm::dvec3& point) override;
    void moveLeft(bool pressed) override;
    void moveRight(bool pressed) override;
    void swingEquippedItem() override;
    void playStepSound() override;
    bool modifyHealth(float change, Character* attacker) override;
    bool setHealth(float newHealth, Character* attacker, float change) override;
    void becomeWisp() override;
    void attachHeldItem(EquipableObject* item) override;
    void equipItem(EquipableObject* item) override;
    void clearHeldItem(bool deleteItem) override;
    bool getBoneTransform(int bone, glm::dvec3& position, glm::quat& rotation, float& scale) override;
    double toFootPosition(glm::dvec3& position) override;
    void kill(Character* attacker) override;
    void updateAnimationState() override;

    virtual void moveForwardKey(bool pressed);
    virtual void moveBackwardKey(bool pressed);
    virtual void jumpKey(bool pressed);
    virtual void crouchKey(bool pressed);
    virtual void playSwingAction(bool useDurability);

    void selectSpeed();
    void chooseMovementState();
    void refreshGearOnSpawn();
    void createHands();
    void setCamera(ICameraView* camera);
    void rotateView(float dx, float dy);

    void addToInventory(GameObject* object);
    void removeFromInventory(GameObject* object);
    // The inventory's network type ids, in list order, without -1, at most
    // kMaxInventoryIds (the first ones; a bigger inventory is logged once).
    void collectInventoryIds(std::vector<int32_t>& ids);
    void setHeldItem(const std::wstring& objectName);
    void playHandsAction(const std::wstring& clip);
    void playPlaceAction();
    void playPickupAction();
    // The swing's hit test, run at kSwingHitTime into a hands clip.
    bool onSwingHit(const std::wstring& clip);
    GameObjectContainer& getInventory();
    bool crouchedShapeApplied() const { return crouchedShape; }

    float objectRotationIncrement = 30.0f;
    GameObject* heldObject = nullptr;
    int32_t thirdPersonToolBoneId = -1;
    uint8_t flying = 0;
    uint8_t moving = 0;
    uint8_t jumped = 0;
    uint8_t spawned = 0;
    float normalSpeed = 0.2f;
    float sprintSpeed = 0.3f;
    float sneakFastSpeed = 0.2f;
    float sneakSpeed = 0.1f;
    double fallCheckHeight = 0.0;
    double nextFallCheck = 0.0;
    double jumpTapTimer = 0.0;
    double crouchTimer = 0.0;
    uint8_t crouchKeyHeld = 0;
    double airTime = 0.0;
    double respawnFreeze = 0.0;
    ICameraView* activeCamera = nullptr;
    ICameraView* firstPersonCamera = nullptr;
    ICameraView* thirdPersonCamera = nullptr;
    FirstPersonHands* firstPersonHands = nullptr;
    std::wstring firstPersonHandsName;

    static const wchar_t* const kHandsSlot;

private:
    void cancelCraftFromKey();
    void sendHealthChange(double value);
    void applyDamageOverTime();
    void loseDurability(float amount);
    void reportDamage(float change);
    bool shiftDown() const;

    std::unique_ptr<GameObjectContainer> inventory;
    bool crouchedShape = false;
    bool inventoryCapLogged = false;
};
