#pragma once
#include "gameplay/PlaceableObject.h"
#include <memory>

// A tool or weapon a character holds: the slots it fits, what a hit does,
// durability with damage states that swap its model, icon and effects.
class EquipableObject : public PlaceableObject {
public:
    struct DamageState {
        float durabilityThreshold = 0.0f;
        std::wstring modelPath;
        std::wstring iconPath;
        std::vector<std::wstring> emitterNames;
        // Made for the template and shared by its items.
        std::shared_ptr<IObjectModel> stateModel;
    };

    EquipableObject();
    EquipableObject(const EquipableObject& other);
    ~EquipableObject() override = default;

    void postLoad() override;
    void parseBlock(DataBlock& block) override;
    void parseString(const std::wstring& key, const std::wstring& value) override;
    void parseNumber(const std::wstring& key, double value) override;
    void placeWithoutBody(const glm::dvec3& point, bool silent = false) override;
    virtual void addEquipmentSlot(const std::wstring& line) { equipmentSlots.push_back(line); }

    // Survival only; true when the item broke (durability reached 0).
    bool modifyDurability(float value, bool add);
    void setDurability(float value);
    const DamageState* findDamageState() const;
    // The current damage state's icon when it has one, else the object's.
    std::wstring getIcon() const;
    // The blend-tree weapon state: 1 one-handed, 2 two-handed.
    int getHandleType() const { return twoHanded ? 1 : 0; }

    std::vector<std::wstring> equipmentSlots;
    float damageToCharacters = 0.0f;
    float damageToObjects = 0.0f;
    float durability = 0.0f;
    float durabilityLossOnCorrect = 0.0f;
    float durabilityLossOnIncorrect = 0.0f;
    float durabilityCreakingPoint = 0.0f;
    float damageOverTime = 0.0f;
    float damageOverTimeTickLength = 0.0f;
    int32_t damageOverTimeTickCount = 0;
    float staminaDamage = 0.0f;
    float staminaRegenDelay = 0.0f;
    float energyDamage = 0.0f;
    float knockbackDistance = 0.0f;
    float weaponRange = 5.0f;
    float movementSpeedModifier = 1.0f;
    float attackSpeedModifier = 1.0f;
    std::wstring creakingSound, breakSound, impactFailSound, placeableName;
    bool twoHanded = false;
    std::vector<DamageState> damageStates;
    float currentDurability = 0.0f;
    const DamageState* currentDamageState = nullptr;
    glm::quat handRotation;
    glm::vec3 handAttachPoint{0.0f};

private:
    void readDamageState(DataBlock& block);
    void updateDamageState(bool forced);
    void queueStateEmitters();
    void takeStateModel();
    void refreshHud();
};
