#pragma once
#include "core/System.h"
#include "core/ScriptLink.h"
#include "gameplay/ObjectType.h"
#include "ui/IInventoryItem.h"
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

class DataBlock;
class IObjectModel;
class CaldrithFunction;
struct ShadowPassParams;

// Quaternions of game objects are given in the order x, y, z, w.
inline glm::quat quatXYZW(float x, float y, float z, float w) {
    return glm::quat(w, x, y, z);
}

// Base of every object in the world. Templates are built with the default
// constructor and a definition block; every instance is a copy of one.
struct GameplayServices;

class GameObject : public System, public IInventoryItem {
public:
    GameObject();
    GameObject(const GameObject& other);
    GameObject& operator=(const GameObject&) = delete;

    // The virtual operations, in their fixed order.
    ~GameObject() override;
    virtual void draw() {}
    virtual void drawShadow(const ShadowPassParams* params) {}
    virtual bool update();
    virtual void reset();
    virtual void onDefinitionLoaded() {}
    virtual void postLoad();
    virtual void createEffects() {}
    virtual bool hasAmbientSound() const { return false; }
    virtual void stopAmbientSound() {}
    virtual void startAmbientSound() {}
    virtual void releaseModel();
    virtual void enableCollision() {}
    virtual void disableCollision() {}
    virtual bool usesAlphaShadows() const { return false; }
    virtual bool castsShadows() const { return true; }
    virtual glm::vec3 getCenterOfMass() const { return glm::vec3(0.0f); }
    virtual void setModel(IObjectModel* newModel);
    // fromBody: a character answers with its live physics position.
    virtual glm::dvec3 getPosition(bool fromBody = false) const { return glm::dvec3(0.0); }
    virtual glm::quat getRotation() const { return quatXYZW(0, 0, 0, 1); }
    virtual float getScale() const { return 1.0f; }
    virtual glm::vec3 getModelOffset() const { return glm::vec3(0.0f); }
    // Centre (x, y, z) and radius (w).
    virtual glm::vec4 getBoundingSphere() { return glm::vec4(0.0f); }
    virtual void setPosition(const glm::dvec3& point, bool add = false) {}
    virtual void moveTo(const glm::dvec3& point) {}
    // Axis and angle in radians.
    virtual void rotateBy(const glm::vec3& axis, float angle) {}
    virtual void setRotation(const glm::quat& q) {}
    virtual void scale(float value, bool multiply) {}
    virtual void parseBlock(DataBlock& block);
    virtual void parseString(const std::wstring& key, const std::wstring& value);
    virtual void parseNumber(const std::wstring& key, double value);
    virtual void parseVector3(const std::wstring& key, float x, float y, float z) {}
    virtual void parseVector4(const std::wstring& key, float x, float y, float z, float w) {}
    virtual void parseLine(const std::wstring& line) {}
    virtual void parseScriptEntry(const std::wstring& key, const std::wstring& value);

    void playSound(const std::wstring& soundName, float minDistance, float maxDistance, bool looping, bool atCamera);
    // World transform of a named attachment point of the model; false (and
    // the outputs untouched) without a model.
    bool getAttachmentTransform(const std::wstring& attachmentName, glm::dvec3& positionOut, glm::quat& rotationOut);

    // ---- IInventoryItem: what the HUD's slots show of this object
    std::wstring itemName() const override { return name; }
    int itemType() const override { return objectType; }
    std::wstring itemIconPath() const override;
    float durability() const override;
    float maxDurability() const override;
    bool isPlaceableObject() const override;
    void playPlacementSound() override;
    void playRemovalSound() override;

    // The factory's services; throws for an object no factory made.
    const GameplayServices& getServices() const;

    IObjectModel* model = nullptr;
    std::wstring modelPath;
    uint64_t homeCellKey = 0;
    CaldrithFunction* primaryAction = nullptr;  // not owned; copies share it
    // Set by the factory on each template; copies share it.
    const GameplayServices* services = nullptr;
    std::wstring name;
    eObjectType objectType = eObjectTypeInvalid;
    int32_t stackCount = 1;
    bool isOnGround = false;
    bool shouldRender = true;
    bool shouldProcess = true;
    bool canBeStacked = true;
    // The player's placement object is shown and is what the tools place.
    bool placementActive = false;
    GameObject* parent = nullptr;
    double placementKey = 0.0;
    std::vector<GameObject*> effects;
    int32_t gridSizeX = 0;
    int32_t gridSizeY = 0;
    std::wstring icon;
    // Clears the script references to this object when it goes.
    ScriptLink scriptLink;

    // Hands every key of the block to this object's parse methods.
    void parseKeys(DataBlock& block);
    // Reads the optional "Scripts" child into script entries.
    void parseScriptsBlock(DataBlock& block);

private:
    void resetBaseFields();
};
