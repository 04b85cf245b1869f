#pragma once
#include "core/System.h"
#include "world/terrain/RigidBodyHost.h"
#include "core/ScriptLink.h"
#include <LinearMath/btScalar.h>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

static_assert(sizeof(btScalar) == 8, "Bullet must be the double-precision build");

class btBroadphaseInterface;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btRigidBody;
class btCollisionObject;
class btActionInterface;
class BulletDebugger;
class GameObject;
class ICursorRenderer;
class IDebugLines;

// The one rigid-body simulation, stepped at a fixed 1/60 s, and the aiming
// state: what the camera points at, and for the terrain the cell, voxel and
// the grid positions where a block would be removed or placed.
class PhysicsWorld : public System, public RigidBodyHost {
public:
    // Bodies of game objects carry this user index and the object as their
    // user pointer; anything else (terrain cells) is terrain to the ray.
    static constexpr int kGameObjectBodyTag = 0x474f424a;
    static constexpr double kFixedStep = 1.0 / 60.0;
    static constexpr int kMaxSubSteps = 2;

    // What the aiming ray needs of this frame: the camera's pose, the
    // placement grid, and the player's own body and the objects it carries
    // (null before the player exists), which the ray looks through.
    struct AimInputs {
        glm::dvec3 cameraPosition{0.0};
        glm::vec3 viewDirection{0.0f, 0.0f, -1.0f};
        glm::ivec3 placementGrid{1};
        const btCollisionObject* ownBody = nullptr;
        const GameObject* playerObject = nullptr;
        const GameObject* heldObject = nullptr;
        const GameObject* heldItem = nullptr;
        // Whether the voxel centred on a whole-number point is solid (the
        // terrain's); without it the voxel behind the surface is taken as is.
        std::function<bool(const glm::dvec3&)> solidAt;
    };
    // What the block cursor needs of this frame.
    struct CursorInputs {
        glm::dvec3 cameraPosition{0.0};
        glm::ivec3 placementGrid{1};
        // The playing state wants the terrain cursor (its tool and mode).
        bool terrainCursorWanted = true;
    };

    // The debug lines outlive the world.
    explicit PhysicsWorld(IDebugLines& debugLines);
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld() override;

    void addRigidBody(btRigidBody* body) override;
    void removeRigidBody(btRigidBody* body) override;
    // Characters (ghost objects) and dynamic bodies; a body's box is swept
    // over the substeps one update can run at its velocity.
    void collectMovingBoxes(std::vector<Box>& out) override;
    void addCollisionObject(btCollisionObject* object, int group, int mask);
    void removeCollisionObject(btCollisionObject* object);
    void addAction(btActionInterface* action);
    void removeAction(btActionInterface* action);
    btDiscreteDynamicsWorld* getDynamicsWorld() const { return world.get(); }

    // Once a frame: the Timer's frame time times its time scale.
    void update(const AimInputs& aim);
    // The same with the time and the engine clock given.
    void update(double frameTime, double now, const AimInputs& aim);
    void castAimRay(const AimInputs& aim);
    // Draws the block cursor (the renderer's last step of a frame).
    void drawCursorCube(ICursorRenderer& cursor, const CursorInputs& inputs, void* textureView);
    void toggleRoughVolumes(bool pressed);
    void toggleFineVolumes(bool pressed);

    glm::dvec3 TruncatedCubePosition() const { return removalPosition; }
    glm::dvec3 TruncatedPositionPlacement() const { return placementPosition; }

    // Whoever removes, picks up or breaks the aimed object, and the playing
    // state on leaving, clears the aiming state.
    void clearAim();
    // Called as an object is deleted: the aiming state lets go of it.
    void forgetObject(const GameObject* object);

    // Substeps the last update ran.
    int lastSubSteps = 0;
    bool debugDrawing = true;
    bool cursorShown = true;
    double lastRayTime = 0.0;

    glm::dvec3 hitPoint{0.0};
    glm::vec3 hitNormal{0.0f};
    float hitDistanceSquared = 0.0f;
    GameObject* hitObject = nullptr;
    bool hit = false;
    glm::ivec3 hitCell{0};
    glm::ivec3 hitVoxel{0};
    bool placementValid = false;
    glm::dvec3 removalPosition{0.0};
    glm::dvec3 placementPosition{0.0};
    // Clears the script references to this object when it goes.
    ScriptLink scriptLink;

    BulletDebugger* getDebugger() const { return debugger.get(); }

private:
    // Whether a block of the grid's size at the position would stand in the
    // player's body.
    static bool blockMeetsPlayer(const AimInputs& aim, const glm::dvec3& block, const glm::vec3& grid);

    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btDefaultCollisionConfiguration> collisionConfiguration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btGhostPairCallback> ghostPairCallback;
    IDebugLines& debugLines;
    std::unique_ptr<BulletDebugger> debugger;
};
