#pragma once
#include "Fakes.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/PhysicsWorld.h"
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <btBulletDynamicsCommon.h>

// A real Bullet world published in the engine record.
class PhysicsFixture : public GameplayFixture {
protected:
    PhysicsFixture() {
        physics = std::make_unique<PhysicsWorld>(debugLines);
        globals->physicsWorld = physics.get();
        services.physics = physics.get();
    }
    ~PhysicsFixture() override { physics.reset(); }
    // This frame's aiming inputs as the playing state would hand them over.
    PhysicsWorld::AimInputs aimInputs() const {
        PhysicsWorld::AimInputs in;
        in.cameraPosition = camera.position;
        in.viewDirection = camera.direction;
        in.placementGrid = playingState.grid;
        in.ownBody = player.collisionObject;
        in.playerObject = player.player;
        in.heldObject = player.heldObject;
        in.heldItem = player.heldItem;
        return in;
    }
    PhysicsWorld::CursorInputs cursorInputs() const {
        return {camera.position, playingState.grid, playingState.showCursor};
    }
    int bodiesInWorld() const { return physics->getDynamicsWorld()->getNumCollisionObjects(); }
    // A box the ray sees as terrain (no game-object tag).
    btRigidBody* addGround(glm::dvec3 center, glm::dvec3 half) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(center.x, center.y, center.z));
        btRigidBody::btRigidBodyConstructionInfo info(0, new btDefaultMotionState(t), shapes.back().get());
        auto* body = new btRigidBody(info);
        physics->addRigidBody(body);
        return body;  // the world deletes it with its motion state
    }

    std::unique_ptr<PhysicsWorld> physics;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
};
