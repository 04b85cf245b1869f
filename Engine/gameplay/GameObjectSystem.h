#pragma once
#include "core/System.h"
#include "gameplay/GameObjectContainer.h"
#include "gameplay/ObjectType.h"
#include "world/terrain/CellObjects.h"
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

class DataFile;
class GameObject;
class GameConfig;
class PhysicsWorld;
struct ShadowPassParams;
struct GameplayServices;

// The registry of object templates read from the definition folders, the
// factory that copies them, and the lists that own the live objects. It
// keeps the objects of the terrain's cells (CellObjects) in those lists and
// clears the aim of the physics world its services name.
class GameObjectSystem : public System, public CellObjects {
public:
    // How one object type is built: a template from nothing, an instance
    // from a template. Each object class registers its pair.
    struct ObjectClass {
        std::function<GameObject*()> create;
        std::function<GameObject*(const GameObject& templateObject)> copy;
    };
    template <class T>
    static ObjectClass objectClassOf() {
        return {[] { return static_cast<GameObject*>(new T()); },
                [](const GameObject& t) { return static_cast<GameObject*>(new T(static_cast<const T&>(t))); }};
    }

    // The services are passed on to the lists and to every template (and so
    // to every copy); they outlive the system.
    explicit GameObjectSystem(const GameplayServices& services);
    GameObjectSystem(const GameObjectSystem&) = delete;

    // A copy of the named template as class T, or none: a copy of another
    // class is deleted again.
    template <class T>
    T* createGameObjectAs(const std::wstring& name) {
        GameObject* made = createGameObject(name, true);
        if (T* typed = dynamic_cast<T*>(made))
            return typed;
        if (made)
            unplacedList.removeGameObject(made, true);
        return nullptr;
    }
    GameObjectSystem& operator=(const GameObjectSystem&) = delete;
    ~GameObjectSystem() override;

    void registerObjectClass(eObjectType type, ObjectClass objectClass);

    void loadGameObjects();
    // Reads every definition again in place of the templates there are; when
    // a file does not parse, or nothing is read, the templates stay as they
    // were and the answer is false.
    bool reloadGameObjects();
    void loadManifest();
    // folder ends in "/", e.g. "Data/GameObjects/PlaceableObjects/". False
    // when a definition file in it did not parse.
    bool loadFolder(const std::wstring& folder);
    void loadDefinitions(DataFile& file);
    void finishLoading();

    GameObject* createBaseGameObject(int type);
    void registerTemplate(GameObject* object);
    GameObject* createGameObject(const std::wstring& name, bool addToUnplaced);
    GameObject* findTemplate(const std::wstring& name) const;
    int getTemplateStackCount(const std::wstring& name) const;
    GameObject* findPlaceableMaterialByMaterial(uint8_t materialIndex) const;

    void addToWorld(GameObject* object, bool addToTerrain, bool announce);
    void removeFromWorld(GameObject* object, bool deleteObject, bool removeFromTerrain, bool announce);

    void draw();
    void drawShadow(const ShadowPassParams* params);

    // ---- CellObjects
    GameObject* createGameObject(const std::wstring& name) override;
    bool hasModel(GameObject* object) override;
    void getScaleRange(GameObject* object, float& minScale, float& maxScale) override;
    bool getBodyBounds(GameObject* object, Box& box) override;
    void setScale(GameObject* object, float scale) override;
    void rotateBy(GameObject* object, const float axis[3], float angle) override;
    void placeAt(GameObject* object, const double position[3]) override;
    void deactivatePhysics(GameObject* object) override;
    void discardUnplaced(GameObject* object) override;
    void fileInWorld(GameObject* object, cellKey key) override;
    GameObject* createFromRecord(const std::wstring& typeName, const Pallidor::Common::AddedGameObject& record,
                                 Arrival arrival) override;
    bool hasObjectAt(const double position[3]) override;
    GameObject* findByPlacementKey(double placementKey, const std::wstring& typeName) override;
    GameObject* findByPosition(const double position[3], const std::wstring& typeName) override;
    void destroyObject(GameObject* object, bool silent) override;
    void clearAimingHit() override;
    std::wstring getName(GameObject* object) override;
    cellKey getCellKey(GameObject* object) override;
    void setCellKey(GameObject* object, cellKey key) override;
    void describe(GameObject* object, Pallidor::Common::AddedGameObject& record) override;
    double computePlacementKey(GameObject* object) override;

    // The type of a definition's top block name, -1 when it names none.
    int typeFromBlockName(const std::wstring& blockName) const;

    GameObjectContainer& templates() { return templateList; }
    GameObjectContainer& unplacedObjects() { return unplacedList; }
    GameObjectContainer& worldObjects() { return worldList; }
    GameObjectContainer& heldObjects() { return heldList; }
    GameObjectContainer& ambientSoundObjects() { return ambientSoundList; }
    const std::set<std::wstring>& getManifest() const { return manifest; }

    // The object definition folders, in load order.
    static const std::array<const wchar_t*, 6> kDefinitionFolders;

private:
    void registerTypeNames();
    const GameConfig* config() const;
    bool usesManifest() const;
    bool readDefinitions();

    const GameplayServices& services;
    GameObjectContainer templateList;
    // Templates replaced by a reload: objects made from them still share
    // their models, so they live as long as the system.
    GameObjectContainer retiredTemplateList;
    GameObjectContainer unplacedList;
    GameObjectContainer worldList;
    GameObjectContainer heldList;
    GameObjectContainer ambientSoundList;
    std::map<int, std::wstring> typeNames;
    std::array<ObjectClass, eObjectTypeMax> classes;
    std::set<std::wstring> manifest;
};

// x - z + y - qx - qy + qz - qw of the object's position and rotation, in
// double, left to right; 0 for no object. Identifies a placed object in
// the records that travel between client and server.
double computePlacementKey(GameObject* object);
