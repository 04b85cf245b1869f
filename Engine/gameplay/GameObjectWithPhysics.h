#pragma once
#include "gameplay/GameObject.h"
#include <LinearMath/btMotionState.h>
#include <LinearMath/btTransform.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

static_assert(sizeof(btScalar) == 8, "Bullet must be the double-precision build");

class btRigidBody;
class btCompoundShape;
class btConvexHullShape;
class btScaledBvhTriangleMeshShape;
class btDiscreteDynamicsWorld;

// An object that can own a rigid body in the physics world, built from its
// model's collision shapes: a hull child while dynamic, the triangle mesh
// while static. The body's origin sits at position - R * o, where o is the
// centre-of-mass offset and R the body's rotation.
class GameObjectWithPhysics : public GameObject {
public:
    // Links a body to its object: the library moves the object through it.
    class GameObjectMotionState : public btMotionState {
    public:
        GameObjectMotionState(GameObjectWithPhysics* owner, const btTransform& startTransform, const glm::vec3& offset);
        void getWorldTransform(btTransform& out) const override;
        void setWorldTransform(const btTransform& t) override;

        GameObjectWithPhysics* owner;
        btTransform startTransform;
        glm::vec3 offset;
    };

    GameObjectWithPhysics() = default;
    GameObjectWithPhysics(const GameObjectWithPhysics& other);
    ~GameObjectWithPhysics() override;

    void enableCollision() override;
    void disableCollision() override;
    glm::vec3 getCenterOfMass() const override { return centerOfMassOffset; }
    glm::dvec3 getPosition(bool fromBody = false) const override { return position; }
    glm::quat getRotation() const override { return rotation; }
    float getScale() const override { return scaleFactor; }
    glm::vec4 getBoundingSphere() override;
    // Stores the point, or adds it with the flag; the body is not touched.
    void setPosition(const glm::dvec3& point, bool add = false) override;
    void moveTo(const glm::dvec3& point) override;
    void rotateBy(const glm::vec3& axis, float angle) override;
    void setRotation(const glm::quat& q) override { rotation = q; }
    void scale(float value, bool multiply) override;
    void parseNumber(const std::wstring& key, double value) override;
    void parseVector3(const std::wstring& key, float x, float y, float z) override;

    // Operations of the physics objects, in order.
    virtual glm::mat4 getWorldMatrix() const { return worldMatrix; }
    // Asked only of objects that have a body.
    virtual glm::dquat getBodyRotation() const;
    // silent: for subclasses (no placement sound); exact: keep the offset as
    // the definition gave it and put the object at the point as it stands.
    virtual void placeAt(const glm::dvec3& point, bool silent = false, bool exact = false);
    // Items put into a hand: positioned, no body.
    virtual void placeWithoutBody(const glm::dvec3& point, bool silent = false);
    virtual void destroyRigidBody(bool silent = false);
    virtual void makeDynamic();
    virtual void makeStatic();

    // The body's world bounding box as the library computes it; false
    // without a body.
    bool getBodyBounds(glm::dvec3& low, glm::dvec3& high) const;
    void refreshBounds();
    void syncBodyTransform();
    bool hasBody() const { return rigidBody != nullptr; }

    glm::dvec3 position{0.0};
    glm::quat rotation = quatXYZW(0, 0, 0, 1);
    glm::mat4 worldMatrix{1.0f};
    float scaleFactor = 1.0f;
    glm::vec3 boundsCenter{0.0f};
    float boundsRadius = 0.0f;
    float mass = 100.0f;
    glm::vec3 centerOfMassOffset{0.0f};
    float friction = 5.0f;
    bool activePhysics = false;

    btRigidBody* rigidBody = nullptr;
    btCompoundShape* compound = nullptr;
    btConvexHullShape* hull = nullptr;
    btScaledBvhTriangleMeshShape* mesh = nullptr;
    GameObjectMotionState* motionState = nullptr;

private:
    // The world the body was added to: the body always leaves that one.
    btDiscreteDynamicsWorld* bodyWorld = nullptr;
    btTransform bodyTransformFor(const glm::dvec3& objectPosition) const;
    void switchToDynamic(bool leaveTerrain);
    void setCompoundChild(bool dynamic);
};
