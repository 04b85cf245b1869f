/*
 * Carries another player's network updates over to one game character through a single pointer.
 * The setters convert the network's vectors and pass values on, and the getters read the character
 * back. Once despawn clears the pointer, setters do nothing and getters answer zero, empty or
 * false, so a holder may go on calling.
 */
#include "app/session/RemoteCharacter.h"
#include "gameplay/Character.h"
#include "gameplay/GameObjectSystem.h"
#include <cmath>

using Pallidor::Common::Vector3d;

void RemoteCharacter::setPosition(const Vector3d& p) {
    if (body)
        body->setPosition(glm::dvec3(p.x, p.y, p.z));
}

Vector3d RemoteCharacter::getPosition() const {
    if (!body)
        return {};
    const glm::dvec3 p = body->getPosition(true);
    return {p.x, p.y, p.z};
}

void RemoteCharacter::setMotion(const Vector3d& m) {
    if (body)
        body->motion = glm::vec3(float(m.x), float(m.y), float(m.z));
}

void RemoteCharacter::setYaw(float yaw) {
    if (!body)
        return;
    // The yaw and the rotation derived from it are set together, so that neither lags behind the
    // other.
    body->yaw = yaw;
    body->setRotation(Character::bodyRotationFor(yaw));
}

void RemoteCharacter::setFlags(int32_t flags) {
    if (body)
        body->setFlags(flags);
}

int32_t RemoteCharacter::getFlags() const {
    return body ? body->getFlags() : 0;
}

void RemoteCharacter::setPlayerState(uint8_t state) {
    if (!body)
        return;
    // The state is stored first, because the animation refresh takes no argument.
    body->playerState = state;
    body->updateAnimationState();
}

void RemoteCharacter::applyGearState(const CharacterGearState& gear) {
    if (body)
        body->applyGearState(gear);
}

const CharacterGearState& RemoteCharacter::getGearState() const {
    // A reference is returned, so the fallback is a member; a temporary would dangle.
    return body ? body->gearState : noGear;
}

void RemoteCharacter::becomeWisp() {
    if (body)
        body->becomeWisp();
}

bool RemoteCharacter::isWisp() const {
    return body && body->isWisp;
}

void RemoteCharacter::setDisplayName(const std::wstring& name) {
    if (body)
        body->displayName = name;
}

const std::wstring& RemoteCharacter::getDisplayName() const {
    return body ? body->displayName : noName;
}

void RemoteCharacter::despawn() {
    if (!body)
        return;
    // The pointer is cleared before anything is torn down, so a second despawn returns at the
    // check above and nothing reaches the deleted character through this object.
    Character* leaving = body;
    body = nullptr;
    leaving->despawn();
    // A body without a model never left the unplaced list.
    if (objects.worldObjects().isListed(leaving))
        objects.removeFromWorld(leaving, true, false, false);
    else
        objects.unplacedObjects().removeGameObject(leaving, true);
}

bool RemoteCharacter::drawsModel() const {
    return body && body->model && body->shouldRender && objects.worldObjects().isListed(body);
}
