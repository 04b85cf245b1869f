#include "app/session/ObjectDrops.h"
#include "gameplay/Character.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/PlaceableObject.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

int ObjectDrops::spawn(GameObjectSystem& objects, std::mt19937& random, const GameObject* source,
                       const glm::dvec3& position) {
    const auto* placeable = dynamic_cast<const PlaceableObject*>(source);
    if (!placeable)
        return 0;
    std::uniform_real_distribution<double> unit(0.0, 1.0), spread(-1.0, 1.0);
    int made = 0;
    // A copy: making objects must not disturb the list walked (the source
    // may be a template the factory holds).
    const std::vector<PlaceableObject::DropEntry> drops = placeable->drops;
    for (const PlaceableObject::DropEntry& entry : drops) {
        for (int32_t j = 0; j < entry.dropMaxAmount; ++j) {
            if (j >= entry.dropMinAmount && !(unit(random) <= double(entry.dropChance)))
                continue;
            GameObject* object = objects.createGameObject(entry.name, true);
            if (!object)
                continue;
            ++made;
            object->scale(1.0f, false);
            auto* body = dynamic_cast<GameObjectWithPhysics*>(object);
            if (body) {
                // Thrown, so simulated: dynamic from the start, never filed
                // in a cell.
                body->activePhysics = true;
                body->placeAt(position, true, false);
            } else {
                object->setPosition(position);
            }
            objects.addToWorld(object, false, false);
            if (!body || !body->rigidBody)
                return made;
            const double x = spread(random), z = spread(random);
            body->rigidBody->setLinearVelocity(btVector3(x, 3.0, z));
            const double ax = spread(random), ay = spread(random), az = spread(random);
            body->rigidBody->setAngularVelocity(btVector3(ax, ay, az));
        }
    }
    return made;
}

GameObject* ObjectDrops::place(GameObjectSystem& objects, const std::wstring& name, const glm::dvec3& at) {
    GameObject* object = objects.createGameObject(name, true);
    if (!object)
        return nullptr;
    if (auto* creature = dynamic_cast<Character*>(object)) {
        // A creature keeps the size of its definition and stands on its
        // own feet: its capsule goes into the physics world above the point.
        creature->spawn(at);
    } else {
        object->scale(1.0f, false);
        if (auto* body = dynamic_cast<GameObjectWithPhysics*>(object))
            body->placeAt(at, true, false);
        else
            object->setPosition(at);
    }
    // A dynamic object: into the placed list (and the ambient sounds), not
    // filed in a cell.
    objects.addToWorld(object, false, false);
    return object;
}
