/*
 * Turns a player's first update into a spawned, idle character and wraps it for the caller. Only
 * the packet's position is used here; RemotePlayers::apply sets name, gear and flags afterwards.
 */
#include "app/session/RemoteCharacterFactory.h"
#include "app/session/RemoteCharacter.h"
#include "gameplay/Character.h"
#include "gameplay/CharacterController.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/IAnimatedObjectModel.h"

std::unique_ptr<IRemoteCharacter> RemoteCharacterFactory::create(const Pallidor::Common::UDPPlayerUpdatePacket& first) {
    auto* body = objects.createGameObjectAs<Character>(kTemplate);
    if (!body)
        return nullptr;
    body->spawn(glm::dvec3(first.position.x, first.position.y, first.position.z));
    body->setRotation(quatXYZW(0.0f, 0.0f, 0.0f, 1.0f));
    if (IAnimatedObjectModel* rig = body->getAnimatedModel())
        rig->playAnimation(L"Idle");
    if (CharacterController* controller = body->getController())
        controller->setGravityAmount(0.0);
    // The wrapper keeps a reference to the object system, which must outlive it.
    return std::make_unique<RemoteCharacter>(objects, *body);
}
