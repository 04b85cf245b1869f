#pragma once
#include "core/System.h"
#include <array>
#include <glm/vec3.hpp>
#include <string>
#include <unordered_map>
#include <vector>

class GameObject;
struct ShadowPassParams;
struct GameplayServices;

// An ordered list of game objects, with the objects that have a model also
// grouped by model kind and model path so each model's instances reach its
// renderer as one batch. It deletes objects only when asked.
class GameObjectContainer : public System {
public:
    using ObjectList = std::vector<GameObject*>;
    using ModelGroup = std::unordered_map<std::wstring, ObjectList>;

    // The services outlive the list.
    explicit GameObjectContainer(const GameplayServices& services) : services(services) {}
    GameObjectContainer(const GameObjectContainer&) = delete;
    GameObjectContainer& operator=(const GameObjectContainer&) = delete;
    ~GameObjectContainer() override = default;

    // In the list with a stack count other than 0.
    bool isListed(const GameObject* object) const;

    void addGameObject(GameObject* object);
    void removeGameObject(GameObject* object, bool deleteObject);
    void clear(bool deleteObjects, bool releaseModels);
    void refileObject(GameObject* object);

    // Updates every object with shouldProcess; those whose update answers
    // false leave their terrain cell (announced) after the walk.
    void updateObjects();
    void draw();
    void drawShadow(const ShadowPassParams* params);

    GameObject* findByName(const std::wstring& name) const;
    int getStackCountByName(const std::wstring& name) const;
    bool hasObjectAt(const glm::dvec3& point) const;
    // The local object a received placement record concerns: same template
    // name (through the network's portability map) and the same key or
    // position, compared exactly.
    GameObject* findByPlacementKey(double placementKey, int typeId) const;
    GameObject* findByPosition(const glm::dvec3& position, int typeId) const;
    // The same with the type name already looked up.
    GameObject* findByPlacementKey(double placementKey, const std::wstring& typeName) const;
    GameObject* findByPosition(const glm::dvec3& position, const std::wstring& typeName) const;
    void findObjectsInRadius(ObjectList& result, const glm::dvec3& point, float radius) const;
    void findCharactersInRange(ObjectList& result, const glm::dvec3& point, float radius) const;

    const ObjectList& getObjects() const { return objects; }
    const ModelGroup& getModelGroup(int kind) const { return groups.at(kind); }
    size_t size() const { return objects.size(); }

    bool heldMode = false;

private:
    void fileInGroup(GameObject* object);
    void removeFromGroups(GameObject* object);
    std::wstring portabilityName(int typeId) const;

    const GameplayServices& services;
    ObjectList objects;
    std::array<ModelGroup, 3> groups;
    // Indexes, so membership and group removal do not walk every object.
    struct Filing {
        int kind;
        std::wstring path;
    };
    std::unordered_map<const GameObject*, int> occurrences;
    std::unordered_multimap<const GameObject*, Filing> filings;
};
