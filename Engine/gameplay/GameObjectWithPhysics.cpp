/*
 * Keeps an object's position, rotation and scale in step with a Bullet rigid body. placeAt builds
 * the shapes, motion state and body from the model's hull, and destroyRigidBody takes them apart.
 * In between the pose travels both ways: syncBodyTransform pushes the object's values into the
 * body, and the motion state writes the body's movement back. centerOfMassOffset converts between
 * the two origins. makeStatic and switchToDynamic change the mass and collision shape of the same
 * body.
 */
#include "gameplay/GameObjectWithPhysics.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/KeyTable.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IObjectModel.h"
#include "world/terrain/ITerrainLink.h"
#include "gameplay/PhysicsWorld.h"
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <cmath>

namespace {
// The body's orientation is the object's rotation with w negated, both ways.
btQuaternion toBodyRotation(const glm::quat& q) {
    // This is the inverse rotation: a quarter turn about z, (0, 0, 0.707, 0.707), becomes (0, 0,
    // 0.707, -0.707), a quarter turn the other way.
    return btQuaternion(q.x, q.y, q.z, -q.w);
}
btVector3 toBt(const glm::vec3& v) {
    return btVector3(v.x, v.y, v.z);
}

}  // namespace

GameObjectWithPhysics::GameObjectMotionState::GameObjectMotionState(GameObjectWithPhysics* owner,
                                                                    const btTransform& startTransform,
                                                                    const glm::vec3& offset)
    : owner(owner), startTransform(startTransform), offset(offset) {}

void GameObjectWithPhysics::GameObjectMotionState::getWorldTransform(btTransform& out) const {
    out = startTransform;
    out.setOrigin(startTransform.getOrigin() - toBt(offset));
}

void GameObjectWithPhysics::GameObjectMotionState::setWorldTransform(const btTransform& t) {
    if (!owner)
        return;
    btQuaternion q = t.getRotation();
    owner->setRotation(quatXYZW(float(q.x()), float(q.y()), float(q.z()), float(-q.w())));
    // Undoes bodyTransformFor: without rotation, a body origin of (10, 0, 0) and an offset of (0,
    // -1, 0) put the object at (10, -1, 0), and that position leads back to the same origin.
    btVector3 p = t.getOrigin() + t.getBasis() * toBt(offset);
    owner->setPosition(glm::dvec3(p.x(), p.y(), p.z()), false);
}

// The body, its shapes and its world are left out, so a copy does not share them with its source;
// placeAt builds its own.
GameObjectWithPhysics::GameObjectWithPhysics(const GameObjectWithPhysics& other)
    : GameObject(other),
      position(other.position),
      rotation(other.rotation),
      worldMatrix(1.0f),
      scaleFactor(other.scaleFactor),
      boundsCenter(other.boundsCenter),
      boundsRadius(other.boundsRadius),
      mass(other.mass),
      centerOfMassOffset(other.centerOfMassOffset),
      friction(other.friction),
      activePhysics(other.activePhysics) {}

GameObjectWithPhysics::~GameObjectWithPhysics() {
    // The body's world must still exist here, because the body is removed from it.
    destroyRigidBody(true);
}

void GameObjectWithPhysics::enableCollision() {
    if (rigidBody)
        rigidBody->setCollisionFlags(0);
}

void GameObjectWithPhysics::disableCollision() {
    if (rigidBody)
        rigidBody->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

glm::vec4 GameObjectWithPhysics::getBoundingSphere() {
    refreshBounds();
    return glm::vec4(boundsCenter, boundsRadius);
}

void GameObjectWithPhysics::setPosition(const glm::dvec3& point, bool add) {
    position = add ? position + point : point;
}

btTransform GameObjectWithPhysics::bodyTransformFor(const glm::dvec3& objectPosition) const {
    btTransform t;
    t.setIdentity();
    t.setRotation(toBodyRotation(rotation));
    // Keep position == origin + R * o, so reading the body back through the
    // motion state gives the object the position it was given.
    btVector3 origin =
        btVector3(objectPosition.x, objectPosition.y, objectPosition.z) - t.getBasis() * toBt(centerOfMassOffset);
    t.setOrigin(origin);
    return t;
}

void GameObjectWithPhysics::moveTo(const glm::dvec3& point) {
    setPosition(point);
    syncBodyTransform();
}

void GameObjectWithPhysics::syncBodyTransform() {
    if (!rigidBody)
        return;
    btTransform t = bodyTransformFor(position);
    rigidBody->setWorldTransform(t);
    if (motionState)
        motionState->setWorldTransform(t);
}

void GameObjectWithPhysics::rotateBy(const glm::vec3& axisIn, float angle) {
    // A zero axis has no direction, and dividing by its length would fill the rotation with NaN.
    if (axisIn.x == 0.0f && axisIn.y == 0.0f && axisIn.z == 0.0f)
        return;
    // The two factors cancel, so angle is in radians: 1.5708 gives a half angle of about 0.7854.
    float half = angle * 57.29578f * 0.017453292f * 0.5f;
    glm::vec3 axis = axisIn;
    float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (std::fabs(length - 1.0f) > 0.001f)
        axis /= length;
    float s = std::sin(half);
    glm::quat delta = quatXYZW(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    rotation = rotation * delta;
    syncBodyTransform();
}

void GameObjectWithPhysics::scale(float value, bool multiply) {
    scaleFactor = multiply ? value * scaleFactor : value;
    // The scale is stored all the same, but the body's shapes took theirs in placeAt and keep it.
    if (rigidBody) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                         L"ERROR! Scale set with a valid rigid body already!\n");
    }
    refreshBounds();
}

void GameObjectWithPhysics::parseNumber(const std::wstring& key, double value) {
    GameObject::parseNumber(key, value);
    static const KeyRow<GameObjectWithPhysics, float> body[] = {
        {L"mass", &GameObjectWithPhysics::mass},
        {L"friction", &GameObjectWithPhysics::friction},
    };
    // The fraction is cut off before the test, so 0.5 gives false and 1 gives true.
    if (!assignByKey(*this, body, key, value) && key == L"activePhysics")
        activePhysics = std::trunc(value) != 0.0;
}

void GameObjectWithPhysics::parseVector3(const std::wstring& key, float x, float y, float z) {
    GameObject::parseVector3(key, x, y, z);
    // The sign is turned because the offset leads from the centre of mass to the object's origin:
    // (0, 1, 0) becomes (0, -1, 0).
    if (key == L"centerOfMass")
        centerOfMassOffset = glm::vec3(-x, -y, -z);
}

glm::dquat GameObjectWithPhysics::getBodyRotation() const {
    if (!rigidBody)
        return glm::dquat(1.0, 0.0, 0.0, 0.0);
    btQuaternion q;
    rigidBody->getWorldTransform().getBasis().getRotation(q);
    return glm::dquat(q.w(), q.x(), q.y(), q.z());
}

bool GameObjectWithPhysics::getBodyBounds(glm::dvec3& low, glm::dvec3& high) const {
    if (!rigidBody)
        return false;
    btVector3 a, b;
    rigidBody->getAabb(a, b);
    low = glm::dvec3(a.x(), a.y(), a.z());
    high = glm::dvec3(b.x(), b.y(), b.z());
    return true;
}

void GameObjectWithPhysics::refreshBounds() {
    if (!model)
        return;
    ModelBounds b = model->getBounds();
    boundsCenter = b.center;
    boundsRadius = b.radius * scaleFactor;
}

void GameObjectWithPhysics::placeAt(const glm::dvec3& point, bool silent, bool exact) {
    btConvexHullShape* modelHull = model ? model->getCollisionHull() : nullptr;
    btDiscreteDynamicsWorld* world = getServices().getPhysics().getDynamicsWorld();
    // With no hull or no world only the pose is stored, and a second body is not built over an
    // existing one.
    if (!modelHull || rigidBody || !world) {
        setRotation(rotation);
        setPosition(point - glm::dvec3(centerOfMassOffset), false);
        return;
    }

    const btScalar s = scaleFactor;
    // The object gets a hull of its own, so that its scale does not reach other users of the
    // model's hull.
    hull = new btConvexHullShape(reinterpret_cast<const btScalar*>(modelHull->getUnscaledPoints()),
                                 modelHull->getNumPoints(), sizeof(btVector3));
    hull->setLocalScaling(btVector3(s, s, s));

    btVector3 center;
    btScalar radius;
    hull->getBoundingSphere(center, radius);
    // Shifts the hull so that its centre lies on the body's origin, which Bullet treats as the
    // centre of mass: a centre of (0, 2, 0) and an offset of 0 give (0, -2, 0). The centre is
    // measured on the scaled hull, so the scaling has to come first.
    if (!exact) {
        centerOfMassOffset = glm::vec3(float(-center.x()), float(-center.y()), float(-center.z())) - centerOfMassOffset;
    }

    compound = new btCompoundShape(true);
    btTransform child;
    child.setIdentity();
    child.setOrigin(toBt(centerOfMassOffset));
    compound->addChildShape(child, hull);
    // The mesh is optional and not yet in use: setCompoundChild puts it in place of the hull when
    // the body turns static.
    if (btBvhTriangleMeshShape* modelMesh = model->getCollisionMesh())
        mesh = new btScaledBvhTriangleMeshShape(modelMesh, btVector3(s, s, s));

    btTransform start;
    start.setIdentity();
    start.setRotation(toBodyRotation(rotation));
    start.setOrigin(btVector3(point.x, point.y, point.z));
    // Has to exist before the body, whose constructor reads its first transform from it.
    motionState = new GameObjectMotionState(this, start, centerOfMassOffset);

    btVector3 inertia(0, 0, 0);
    hull->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, compound, inertia);
    info.m_friction = friction;
    info.m_additionalDamping = true;
    rigidBody = new btRigidBody(info);
    rigidBody->setUserPointer(static_cast<GameObject*>(this));
    rigidBody->setUserIndex(PhysicsWorld::kGameObjectBodyTag);
    world->addRigidBody(rigidBody);
    bodyWorld = world;

    if (exact)
        setPosition(point, false);
    else
        moveTo(point);

    // Both switches act only from the other state, so put the flag there first.
    // A new object is in no terrain cell yet: becoming dynamic here must not
    // announce the removal of an object that was never added.
    if (activePhysics) {
        activePhysics = false;
        switchToDynamic(false);
    } else {
        activePhysics = true;
        makeStatic();
    }
}

void GameObjectWithPhysics::placeWithoutBody(const glm::dvec3& point, bool silent) {
    setPosition(point, false);
    refreshBounds();
}

void GameObjectWithPhysics::destroyRigidBody(bool silent) {
    if (!rigidBody)
        return;
    // The world points to the body and the body to its shape, so they go in that order. The
    // compound does not own its children, so hull and mesh are deleted separately. Clearing the
    // pointers makes a second call, such as the destructor's, do nothing.
    if (bodyWorld)
        bodyWorld->removeRigidBody(rigidBody);
    bodyWorld = nullptr;
    delete rigidBody;
    delete hull;
    delete mesh;
    delete compound;
    delete motionState;
    rigidBody = nullptr;
    hull = nullptr;
    mesh = nullptr;
    compound = nullptr;
    motionState = nullptr;
}

// Exchanges the child but keeps the compound, so the body's shape pointer stays valid. Bullet's
// triangle meshes are meant for bodies that do not move, so a dynamic body gets the hull. The body
// has to be out of the world meanwhile, which both callers see to.
void GameObjectWithPhysics::setCompoundChild(bool dynamic) {
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(0);
    btTransform child;
    child.setIdentity();
    child.setOrigin(toBt(centerOfMassOffset));
    btCollisionShape* shape = (dynamic || !mesh) ? static_cast<btCollisionShape*>(hull) : mesh;
    compound->addChildShape(child, shape);
}

void GameObjectWithPhysics::makeDynamic() {
    switchToDynamic(true);
}

void GameObjectWithPhysics::switchToDynamic(bool leaveTerrain) {
    if (activePhysics)
        return;
    if (rigidBody) {
        btDiscreteDynamicsWorld* world = bodyWorld;
        // Bullet sorts a body into static or moving when it is added, so it has to leave the world
        // and come back around the change of mass.
        if (world)
            world->removeRigidBody(rigidBody);
        btVector3 inertia(0, 0, 0);
        hull->calculateLocalInertia(mass, inertia);
        rigidBody->setMassProps(mass, inertia);
        rigidBody->updateInertiaTensor();
        // Has to follow setMassProps, because activate passes over a body still marked static.
        rigidBody->activate();
        setCompoundChild(true);
        if (world)
            world->addRigidBody(rigidBody);
        if (leaveTerrain) {
            getServices().getTerrain().removePlacedObject(this, true);
        }
    }
    activePhysics = true;
}

void GameObjectWithPhysics::makeStatic() {
    if (!activePhysics)
        return;
    if (rigidBody) {
        btDiscreteDynamicsWorld* world = bodyWorld;
        if (world)
            world->removeRigidBody(rigidBody);
        // Mass 0 makes a body immovable in Bullet. The mass member keeps its value, which
        // switchToDynamic puts back.
        rigidBody->setMassProps(0, btVector3(0, 0, 0));
        rigidBody->updateInertiaTensor();
        setCompoundChild(false);
        if (world)
            world->addRigidBody(rigidBody);
    }
    activePhysics = false;
}
