#pragma once
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <string>

class BaseCamera;
class GameObject;
class GameObjectSystem;
class IScriptHost;
class PhysicsWorld;
class PlacementObject;
class Player;
class PlayingHud;
struct PlayingActionScope;

// What the player's hands do in the playing state: the primary, secondary,
// generic and tertiary actions in both game modes, placing copies of the
// placement object, picking placed objects and resources up, deleting,
// throwing and dropping objects, eating, and the tool-against-material and
// tool-against-object rules. The world it acts on is asked of the host at
// each action (a world may end between two); without a world or a player
// nothing happens. Main thread only.
class HandActions {
public:
    struct World {
        GameObjectSystem* objects = nullptr;
        PhysicsWorld* physics = nullptr;
        Player* player = nullptr;
        PlayingHud* hud = nullptr;  // built
        const BaseCamera* camera = nullptr;
        IScriptHost* scripts = nullptr;
        bool survival = false;
        bool showUI = true;
    };
    // The playing state's side; an unset entry does nothing (or gives 0).
    struct Host {
        std::function<World()> world;
        std::function<int32_t()> controlTool;
        std::function<void(int32_t)> setControlTool;
        std::function<void()> refreshHotbarItem;
        std::function<void()> refreshEquippedItem;
        // The block edits through the scripts' removeBlock and placeBlock.
        std::function<bool()> removeAimedBlock;
        std::function<bool(int32_t)> placeAimedBlock;
        // Survival: the hand's material placed (used up only when placed).
        std::function<bool()> placeFromHand;
        // Creative with an empty hot bar: the material the wheel chose.
        std::function<int32_t()> fallbackMaterial;
        std::function<int(const glm::dvec3& hit, const glm::vec3& normal)> materialAtHit;
        std::function<void(GameObject*, const glm::dvec3&)> spawnDrops;
        // A health change of the local player, through the server.
        std::function<void(double)> sendHealthChange;
        std::function<void(const std::wstring&)> uiSound;
        std::function<void(const glm::dvec3&)> setWorldCentre;
    };

    static constexpr float kThrowSpeed = 16.0f;
    static constexpr double kDropDistance = 3.5;

    HandActions(Host host, PlacementObject& placement) : host(std::move(host)), placement(placement) {}

    void primaryAction();
    void secondaryAction();
    void genericAction();
    void tertiaryAction();
    void throwHeldObject();
    void pickBlock();
    void togglePhysics();
    void togglePlacementMode();
    void pickUpPlacedObject(GameObject* object);
    void dropItem(const std::wstring& name, float durability);
    // A static object becomes dynamic and flies along the direction, slower
    // the heavier it is, spinning about the camera's right axis.
    static void throwObject(GameObject* object, const glm::vec3& direction, float speed, const glm::vec3& cameraRight);
    bool canToolAffectMaterial(int material);
    bool canToolAffectObject(GameObject* object);
    bool shouldShowTerrainCursor();

    // ---- action rows. A click on a window over the world (the pointer is
    // free) is the window's: the four hand actions leave it.
    static void primaryRow(PlayingActionScope& scope, bool pressed);
    static void secondaryRow(PlayingActionScope& scope, bool pressed);
    static void genericRow(PlayingActionScope& scope, bool pressed);
    static void tertiaryRow(PlayingActionScope& scope, bool pressed);
    static void throwRow(PlayingActionScope& scope, bool pressed);
    static void togglePhysicsRow(PlayingActionScope& scope, bool pressed);
    static void togglePlacementModeRow(PlayingActionScope& scope, bool pressed);
    static void pickBlockRow(PlayingActionScope& scope, bool pressed);
    // "Use": crafts what lies around.
    static void useRow(PlayingActionScope& scope, bool pressed);

private:
    World world() const;
    bool canAct(const World& w) const;
    int32_t tool() const;
    void creativePrimary(const World& w);
    void survivalPrimary(const World& w);
    void survivalSecondary(const World& w);
    void deleteAimed(const World& w);
    void placeCopy(const World& w);
    // The hand item is used up; the next of its name comes from the backpack.
    void useUpHandItem(const World& w);

    Host host;
    PlacementObject& placement;
};
