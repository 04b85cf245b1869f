/*
 * Steps a Bullet world and keeps the result of an aiming ray in public fields. update() advances
 * the bodies first and then, if enough time has passed, casts the ray, so the ray meets bodies
 * where the step left them. The hit fields hold their values until the next cast or clearAim(),
 * and drawCursorCube() reads them later in the frame. A tag on the body tells game objects from
 * terrain, and the terrain branch alone works out grid positions. Collision objects still
 * registered when the world is destroyed are taken down with it.
 */
#include "gameplay/PhysicsWorld.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/Timer.h"
#include "gameplay/BulletDebugger.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "render/ICursorRenderer.h"
#include "render/IDebugLines.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btActionInterface.h>
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace {
// floor(v / step) * step per axis; a step that is not positive counts as 1
// so a bad grid size cannot turn positions into NaN.
glm::dvec3 snapToGrid(const glm::dvec3& v, const glm::vec3& step) {
    // Floor rather than a cast keeps negative values on the lower grid line: with step 1, -0.3
    // becomes -1; with step 4, 7.9 becomes 4.
    glm::dvec3 out;
    for (int i = 0; i < 3; ++i) {
        double s = step[i] > 0.0f ? double(step[i]) : 1.0;
        out[i] = std::floor(v[i] / s) * s;
    }
    return out;
}

GameObject* gameObjectOf(const btCollisionObject* object) {
    // The tag is checked before the pointer is cast, since the user pointer of an untagged body
    // need not be a GameObject. Null and untagged bodies give null.
    if (!object || object->getUserIndex() != PhysicsWorld::kGameObjectBodyTag)
        return nullptr;
    return static_cast<GameObject*>(object->getUserPointer());
}
}  // namespace

PhysicsWorld::PhysicsWorld(IDebugLines& debugLines) : debugLines(debugLines) {
    broadphase = std::make_unique<btDbvtBroadphase>();
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    collisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(collisionConfiguration.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      collisionConfiguration.get());
    // Bullet needs this callback for ghost objects to keep their lists of overlapping objects. The
    // pair cache stores a plain pointer, so the callback must outlive the broadphase.
    ghostPairCallback = std::make_unique<btGhostPairCallback>();
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback.get());
    debugger = std::make_unique<BulletDebugger>(debugLines);
    world->setDebugDrawer(debugger.get());
    world->setGravity(btVector3(0, double(-9.8f), 0));
}

PhysicsWorld::~PhysicsWorld() {
    // Runs from the end because removals shrink the array; a forward walk would skip entries.
    for (int i = world->getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* object = world->getCollisionObjectArray()[i];
        // An object still holding its body takes it down itself, so it is
        // not left pointing at a deleted body.
        if (auto* owner = dynamic_cast<GameObjectWithPhysics*>(gameObjectOf(object))) {
            // Compared by address: an object may be the user pointer of a body that is not its
            // current one, and such a body takes the general path below.
            if (owner->rigidBody == object) {
                owner->destroyRigidBody(true);
                continue;
            }
        }
        // The body does not delete its motion state, and after the body is gone the pointer to it
        // is lost.
        if (btRigidBody* body = btRigidBody::upcast(object))
            delete body->getMotionState();
        world->removeCollisionObject(object);
        delete object;
    }
    // The world goes first because it holds plain pointers to the solver, dispatcher and
    // broadphase.
    world->setDebugDrawer(nullptr);
    world.reset();
    solver.reset();
    collisionConfiguration.reset();
    dispatcher.reset();
    broadphase.reset();
    ghostPairCallback.reset();
    debugger.reset();
    // A different world may have been registered meanwhile, so the global is cleared just when it
    // still names this one.
    if (globals && globals->physicsWorld == this)
        globals->physicsWorld = nullptr;
}

void PhysicsWorld::addRigidBody(btRigidBody* body) {
    world->addRigidBody(body);
}
void PhysicsWorld::removeRigidBody(btRigidBody* body) {
    world->removeRigidBody(body);
}
void PhysicsWorld::collectMovingBoxes(std::vector<Box>& out) {
    out.clear();
    // Two steps of 1/60 s, about 0.033 s.
    const double ahead = kMaxSubSteps * kFixedStep;
    const btCollisionObjectArray& objects = world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject* object = objects[i];
        const btRigidBody* body = btRigidBody::upcast(object);
        // Static and kinematic bodies are left out; ghosts pass the next test and keep their
        // unswept box.
        const bool dynamic = body && !body->isStaticOrKinematicObject();
        if (!dynamic && !btGhostObject::upcast(object))
            continue;
        btVector3 lo, hi;
        object->getCollisionShape()->getAabb(object->getWorldTransform(), lo, hi);
        if (dynamic) {
            // The box grows toward the motion and keeps its trailing side: falling at 30 units a
            // second lowers the bottom by 1 and leaves the top.
            const btVector3 travel = body->getLinearVelocity() * ahead;
            lo.setMin(lo + travel);
            hi.setMax(hi + travel);
        }
        out.push_back(Box{{lo.x(), lo.y(), lo.z()}, {hi.x(), hi.y(), hi.z()}});
    }
}

// The destructor deletes what is still registered, so an owner that deletes its object itself must
// remove it first.
void PhysicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    world->addCollisionObject(object, group, mask);
}
void PhysicsWorld::removeCollisionObject(btCollisionObject* object) {
    world->removeCollisionObject(object);
}
// Bullet keeps the plain pointer and calls the action in the substeps. The destructor does not
// delete actions, so their owner removes and frees them.
void PhysicsWorld::addAction(btActionInterface* action) {
    world->addAction(action);
}
void PhysicsWorld::removeAction(btActionInterface* action) {
    world->removeAction(action);
}

void PhysicsWorld::update(const AimInputs& aim) {
    Timer* timer = globals ? globals->timer : nullptr;
    if (!timer)
        throw std::logic_error("PhysicsWorld::update needs the engine Timer");
    // The time scale is applied to the step alone; the clock that paces the ray is passed as the
    // Timer gives it.
    update(double(timer->timeScale) * timer->getDelta(), timer->getTime(), aim);
}

void PhysicsWorld::update(double frameTime, double now, const AimInputs& aim) {
    // The library answers the steps the time called for; it runs at most
    // kMaxSubSteps of them and drops the rest of the time.
    lastSubSteps = std::min(world->stepSimulation(frameTime, kMaxSubSteps, kFixedStep), kMaxSubSteps);
    if (debugDrawing)
        world->debugDrawWorld();
    // Limits the ray to one cast per fixed step: with frames 0.01 s apart, every second frame
    // casts. In between, the hit fields describe the earlier cast.
    if (now > lastRayTime + kFixedStep) {
        lastRayTime = now;
        castAimRay(aim);
    }
}

void PhysicsWorld::clearAim() {
    // A null hitObject also occurs on a terrain hit, so this flag is what tells a miss from
    // terrain.
    hit = false;
    hitPoint = glm::dvec3(0.0);
    hitNormal = glm::vec3(0.0f);
    hitDistanceSquared = 0.0f;
    hitObject = nullptr;
    placementValid = false;
    hitCell = glm::ivec3(0);
    hitVoxel = glm::ivec3(0);
    removalPosition = glm::dvec3(0.0);
}

void PhysicsWorld::forgetObject(const GameObject* object) {
    // Compares addresses without touching the object, so it may be called during destruction. The
    // null test stops a null argument from matching a terrain hit and clearing it.
    if (object && hitObject == object)
        clearAim();
}

// Ends in one of three ways: a miss clears the aim, a game object is recorded and ends the work,
// and terrain goes on to the grid positions.
void PhysicsWorld::castAimRay(const AimInputs& aim) {
    const GameConfig* config = globals ? globals->gameConfig : nullptr;
    // Without a config the longer reach applies.
    const bool survival = config && config->gameMode != 0;
    const double length = survival ? 6.0 : 18.0;

    const glm::dvec3 c = aim.cameraPosition;
    const glm::vec3 d = aim.viewDirection;
    const glm::dvec3 from(float(c.x), float(c.y), float(c.z));
    const glm::dvec3 to(float(c.x + d.x * length), float(c.y + d.y * length), float(c.z + d.z * length));

    btVector3 btFrom(from.x, from.y, from.z), btTo(to.x, to.y, to.z);
    // Collects the hits along the ray instead of the nearest one, because the nearest may be the
    // player's own body or a carried object, which the loop passes over.
    btCollisionWorld::AllHitsRayResultCallback result(btFrom, btTo);
    result.m_collisionFilterGroup = 1;
    result.m_collisionFilterMask = -1;
    world->rayTest(btFrom, btTo, result);

    const btCollisionObject* own = aim.ownBody;
    const GameObject* heldObject = aim.heldObject;
    const GameObject* heldItem = aim.heldItem;

    int best = -1;
    // Distances are compared squared, so the limit is 36 or 324, and a hit must lie strictly
    // inside it.
    float bestDistance = float(length * length);
    for (int i = 0; i < result.m_collisionObjects.size(); ++i) {
        const btCollisionObject* object = result.m_collisionObjects[i];
        if (own && object == own)
            continue;
        GameObject* owner = gameObjectOf(object);
        // The owner is tested for null first; otherwise terrain, which has no owner, would match
        // an empty hand and be skipped.
        if (owner && (owner == heldObject || owner == heldItem))
            continue;
        const btVector3& p = result.m_hitPointWorld[i];
        double dx = p.x() - c.x, dy = p.y() - c.y, dz = p.z() - c.z;
        float distance = float(dx * dx + dy * dy + dz * dz);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best < 0) {
        clearAim();
        return;
    }

    const btVector3& p = result.m_hitPointWorld[best];
    const btVector3& n = result.m_hitNormalWorld[best];
    hit = true;
    hitPoint = glm::dvec3(p.x(), p.y(), p.z());
    hitNormal = glm::vec3(float(n.x()), float(n.y()), float(n.z()));
    hitDistanceSquared = bestDistance;
    hitObject = gameObjectOf(result.m_collisionObjects[best]);
    // The grid fields are not updated for an object, so readers must check hitObject before using
    // them.
    if (hitObject) {
        cursorShown = false;
        return;
    }

    if (!heldObject || survival)
        cursorShown = true;
    glm::vec3 g(aim.placementGrid);
    // Voxels are centred on whole numbers, so adding a half makes the floor round to the nearest
    // one. A hit at (3.2, 10.5, 7.6) on a floor facing up, with grid 1, gives placement (3, 11, 8)
    // and removal (3, 10, 8).
    glm::dvec3 centre = hitPoint + glm::dvec3(0.5);
    // The surface between a solid voxel and the empty one beside it runs
    // anywhere between the two (where the voxel's vertex lies), not only
    // half-way: half a unit along the normal reaches the voxel behind the
    // surface and the one in front of it wherever the surface runs.
    glm::dvec3 nudge = glm::dvec3(hitNormal) * 0.5;
    placementPosition = glm::ceil(snapToGrid(centre + nudge, g));
    removalPosition = glm::ceil(snapToGrid(centre - nudge, g));
    // A contour vertex may stand further out than half a unit (thin snow
    // on a slope): then the voxel there is empty and a dig would take
    // nothing. The first solid voxel behind it, up to two units deeper, is
    // the one the cursor shows and the dig takes.
    if (aim.solidAt && !aim.solidAt(removalPosition))
        for (double depth = 1.0; depth <= 2.0; depth += 1.0) {
            // The probes lie 1.5 and 2.5 units behind the surface. In the example above they test
            // heights 9 and 8; if neither is solid, the first removal position stands.
            const glm::dvec3 deeper = glm::ceil(snapToGrid(centre - nudge * (1.0 + 2.0 * depth), g));
            if (aim.solidAt(deeper)) {
                removalPosition = deeper;
                break;
            }
        }
    for (int i = 0; i < 3; ++i) {
        // Cells are 32 voxels wide. The cell comes from the hit point and the voxel from the
        // removal position: hit 70.4 with removal 70 gives cell 2, voxel 6.
        hitCell[i] = int(hitPoint[i]) / 32;
        hitVoxel[i] = int(removalPosition[i]) % 32;
    }
    hitObject = nullptr;

    // Comes last since it needs the finished placement position, and it can hide the cursor that
    // was switched on above.
    placementValid = !blockMeetsPlayer(aim, placementPosition, g);
    if (!placementValid)
        cursorShown = false;
}

bool PhysicsWorld::blockMeetsPlayer(const AimInputs& aim, const glm::dvec3& block, const glm::vec3& grid) {
    // The block where the cursor draws it: voxels are centred on whole numbers.
    const glm::dvec3 lo = block - glm::dvec3(0.5), hi = lo + glm::dvec3(grid);
    glm::dvec3 bodyLo, bodyHi;
    if (aim.ownBody && aim.ownBody->getCollisionShape()) {
        // The body as it stands: a capsule's centre is half its height
        // above its feet, so a box around any other point misses the legs.
        btVector3 a, b;
        aim.ownBody->getCollisionShape()->getAabb(aim.ownBody->getWorldTransform(), a, b);
        bodyLo = glm::dvec3(a.x(), a.y(), a.z());
        bodyHi = glm::dvec3(b.x(), b.y(), b.z());
    } else if (aim.playerObject) {
        const glm::dvec3 q = aim.playerObject->getPosition(true) + glm::dvec3(0.0, 1.0, 0.0);
        bodyLo = q - glm::dvec3(0.75, 1.5, 0.75);
        bodyHi = q + glm::dvec3(0.75, 1.5, 0.75);
    } else {
        // With no player there is nothing to overlap, so the placement counts as valid.
        return false;
    }
    // The boxes overlap when they do so on all three axes. The comparisons are strict, so touching
    // is allowed: a block from 8.5 to 9.5 may lie under a body starting at 9.5.
    for (int i = 0; i < 3; ++i)
        if (!(lo[i] < bodyHi[i] && bodyLo[i] < hi[i]))
            return false;
    return true;
}

void PhysicsWorld::drawCursorCube(ICursorRenderer& cursor, const CursorInputs& inputs, void* textureView) {
    if (!cursorShown || !inputs.terrainCursorWanted)
        return;
    // Subtracted in double before narrowing to float, which keeps the cube steady far from the
    // origin. The half unit then moves from the voxel's centre to its lower corner.
    glm::dvec3 relative = removalPosition - inputs.cameraPosition;
    glm::vec3 offset = glm::vec3(float(relative.x), float(relative.y), float(relative.z)) - glm::vec3(0.5f);
    CursorCubeParams params;
    params.translation = glm::translate(glm::mat4(1.0f), offset);
    params.size = glm::vec3(inputs.placementGrid);
    params.color = glm::vec3(1.0f);
    // Passed squared, as the ray stored it.
    params.distance = hitDistanceSquared;
    cursor.drawCube(params, textureView);
}

void PhysicsWorld::toggleRoughVolumes(bool pressed) {
    // Key releases are ignored, so one press and release toggles once.
    if (!pressed)
        return;
    int mode = debugger->getDebugMode();
    if (mode & btIDebugDraw::DBG_DrawAabb) {
        mode &= ~btIDebugDraw::DBG_DrawAabb;
        // Both toggles share the debugger's mode, so drawing stops when no mode bit is left:
        // switching boxes off with wireframe on keeps it running.
        if (mode == 0)
            debugDrawing = false;
    } else {
        mode |= btIDebugDraw::DBG_DrawAabb;
        debugDrawing = true;
    }
    debugger->setDebugMode(mode);
}

void PhysicsWorld::toggleFineVolumes(bool pressed) {
    if (!pressed)
        return;
    int mode = debugger->getDebugMode();
    if (mode & btIDebugDraw::DBG_DrawWireframe) {
        // Unlike the box toggle, this one also changes the line distance, 15 while wireframe is
        // on, and must set it on both branches.
        debugLines.setMaxLineDistance(0.0f);
        mode &= ~btIDebugDraw::DBG_DrawWireframe;
        if (mode == 0)
            debugDrawing = false;
    } else {
        debugLines.setMaxLineDistance(15.0f);
        mode |= btIDebugDraw::DBG_DrawWireframe;
        debugDrawing = true;
    }
    debugger->setDebugMode(mode);
}
