/*
 * Holds three cameras side by side and decides which one the playing state looks through. The
 * current kind is a single value that active() turns into a reference, so a switch leaves the
 * cameras' own positions alone. The static functions further down are key handlers: they work on
 * the scope they are handed, check its pointers before use, and ask the seat to switch cameras
 * instead of calling use() themselves. A handler that switches and then works on active() depends
 * on that order.
 */
#include "app/states/PlayingCameras.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlayingActions.h"
#include "app/session/PlayingSession.h"
#include "app/states/WalkCamera.h"
#include "core/DebugOutput.h"
#include "gameplay/Player.h"

#include <algorithm>

PlayingCameras::PlayingCameras() {
    thirdPerson.distance = kThirdPersonDistance;
    free.speed = kFreeSpeed;
    free.moveVelocity = glm::vec3(0.0f);
}

void PlayingCameras::follow(const ICameraTarget* target) {
    firstPerson.setTarget(target);
    thirdPerson.setTarget(target);
}

void PlayingCameras::use(Kind kind) {
    current = kind;
}

// A kind outside the enum falls back to the first-person camera, so callers can use the reference
// without a check.
BaseCamera& PlayingCameras::active() {
    switch (current) {
        case Kind::ThirdPerson:
            return thirdPerson;
        case Kind::Free:
            return free;
        case Kind::FirstPerson:
        default:
            return firstPerson;
    }
}

// The cast lets both overloads share one switch; picking a reference changes nothing, and the
// caller gets it back as const.
const BaseCamera& PlayingCameras::active() const {
    return const_cast<PlayingCameras*>(this)->active();
}

void PlayingCameras::snapToPlayer() {
    BaseCamera& to = active();
    // In first person the source and the target are the same camera, so there is nothing to copy.
    if (&to == &firstPerson)
        return;
    to.position = firstPerson.position;
    // Both positions are set alike, so the jump leaves no gap between the previous and the present
    // one.
    to.previousPosition = to.position;
    to.pitch = std::clamp(firstPerson.pitch, -BaseCamera::kPitchLimit, BaseCamera::kPitchLimit);
    to.setYaw(firstPerson.yaw);
}

// ---- action rows

template <int Key>
void PlayingCameras::moveBody(PlayingActionScope& s, bool pressed) {
    // The first four BodyKey values double as indexes into kWalk, so their order must match the
    // table. The walking camera gets the key before the body is looked for, so it hears the
    // release even if a body appeared in between. The constexpr test keeps the later keys, 4 to 7,
    // from indexing past the table's four entries.
    if constexpr (Key <= Right) {
        constexpr WalkCamera::Move kWalk[] = {WalkCamera::Forward, WalkCamera::Backward, WalkCamera::Left,
                                              WalkCamera::Right};
        s.walker.setKey(kWalk[Key], pressed);
    }
    Player* body = s.body;
    if (!body)
        return;
    switch (Key) {
        case Forward:
            body->moveForwardKey(pressed);
            break;
        case Backward:
            body->moveBackwardKey(pressed);
            break;
        case Left:
            body->moveLeft(pressed);
            break;
        case Right:
            body->moveRight(pressed);
            break;
        case Up:
            body->moveUp(pressed);
            break;
        case Down:
            body->moveDown(pressed);
            break;
        case Jump:
            body->jumpKey(pressed);
            break;
        case Crouch:
            body->crouchKey(pressed);
            break;
        default:
            break;
    }
}
// The template bodies live here, so a handler named in another source file needs its instantiation
// in these lists; without it the program does not link.
template void PlayingCameras::moveBody<PlayingCameras::Forward>(PlayingActionScope&, bool);
template void PlayingCameras::moveBody<PlayingCameras::Backward>(PlayingActionScope&, bool);
template void PlayingCameras::moveBody<PlayingCameras::Left>(PlayingActionScope&, bool);
template void PlayingCameras::moveBody<PlayingCameras::Right>(PlayingActionScope&, bool);
template void PlayingCameras::moveBody<PlayingCameras::Up>(PlayingActionScope&, bool);
template void PlayingCameras::moveBody<PlayingCameras::Down>(PlayingActionScope&, bool);
template void PlayingCameras::moveBody<PlayingCameras::Jump>(PlayingActionScope&, bool);
template void PlayingCameras::moveBody<PlayingCameras::Crouch>(PlayingActionScope&, bool);

// Passes the key on whichever camera is current, so a release is heard even after a switch away.
template <void (FreeCamera::*Move)(bool)>
void PlayingCameras::flyFree(PlayingActionScope& s, bool pressed) {
    (s.cameras.free.*Move)(pressed);
}
template void PlayingCameras::flyFree<&FreeCamera::moveForward>(PlayingActionScope&, bool);
template void PlayingCameras::flyFree<&FreeCamera::moveBackward>(PlayingActionScope&, bool);
template void PlayingCameras::flyFree<&FreeCamera::strafeLeft>(PlayingActionScope&, bool);
template void PlayingCameras::flyFree<&FreeCamera::strafeRight>(PlayingActionScope&, bool);
template void PlayingCameras::flyFree<&FreeCamera::moveUp>(PlayingActionScope&, bool);
template void PlayingCameras::flyFree<&FreeCamera::moveDown>(PlayingActionScope&, bool);

void PlayingCameras::holdThirdPersonRotation(PlayingActionScope& s, bool pressed) {
    s.cameras.rotateThirdPerson = pressed;
}

void PlayingCameras::accelerateFree(PlayingActionScope& s, bool) {
    if (s.cameras.freeActive())
        s.cameras.free.speed += 50.0f;
}

void PlayingCameras::slowFree(PlayingActionScope& s, bool) {
    float& speed = s.cameras.free.speed;
    // From 100 up a fixed 50 comes off; below that a quarter does, so no step goes past zero: 125
    // gives 75, then 56.25.
    if (s.cameras.freeActive())
        speed = speed >= 100.0f ? speed - 50.0f : speed * 0.75f;
}

template <int Speed>
void PlayingCameras::setFreeSpeed(PlayingActionScope& s, bool) {
    if (s.cameras.freeActive())
        s.cameras.free.speed = float(Speed);
}
template void PlayingCameras::setFreeSpeed<10>(PlayingActionScope&, bool);
template void PlayingCameras::setFreeSpeed<50>(PlayingActionScope&, bool);
template void PlayingCameras::setFreeSpeed<600>(PlayingActionScope&, bool);
template void PlayingCameras::setFreeSpeed<3000>(PlayingActionScope&, bool);

void PlayingCameras::testPlacement(PlayingActionScope& s, bool) {
    s.seat.useCamera(Kind::ThirdPerson);
    s.cameras.active().update();
    if (s.player)
        s.player->becomeWisp();
}

void PlayingCameras::useFree(PlayingActionScope& s, bool) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelPlayer, ePriorityInfo,
                                                     L"*** Using Free Camera ***\n");
    // The switch comes first because snapToPlayer writes into the current camera and returns at
    // once while that is the first-person one.
    s.seat.useCamera(Kind::Free);
    if (s.cameras.snapOnUse)
        s.cameras.snapToPlayer();
}

void PlayingCameras::useFirstPerson(PlayingActionScope& s, bool) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelPlayer, ePriorityInfo,
                                                     L"*** Using First Person Camera ***\n");
    s.seat.useCamera(Kind::FirstPerson);
}

void PlayingCameras::snapFreeToPlayer(PlayingActionScope& s, bool) {
    s.cameras.snapToPlayer();
}

void PlayingCameras::snapPlayerToFree(PlayingActionScope& s, bool) {
    if (s.body)
        s.body->setPosition(s.cameras.free.position);
}

void PlayingCameras::togglePerspective(PlayingActionScope& s, bool) {
    PlayingCameras& c = s.cameras;
    // With a player, the camera the player holds decides, otherwise the current kind. In free
    // flight without a player the answer is no, so the key leads back to first person.
    const bool firstNow = s.player ? s.player->activeCamera == &c.firstPerson : c.kind() == Kind::FirstPerson;
    s.seat.useCamera(firstNow ? Kind::ThirdPerson : Kind::FirstPerson);
    c.active().update();
}

void PlayingCameras::teleportToSpawn(PlayingActionScope& s, bool) {
    if (!s.session)
        return;
    const auto& spawn = s.session->getSpawnPosition();
    if (s.body)
        s.body->setPosition(glm::dvec3(spawn.x, spawn.y + 32.0, spawn.z));
    else
        s.cameras.firstPerson.position = {spawn.x, spawn.y + 32.0, spawn.z};
}

void PlayingCameras::placeEye(const glm::dvec3& at, float pitch, float yaw) {
    firstPerson.position = at;
    firstPerson.previousPosition = at;
    firstPerson.velocity = glm::vec3(0.0f);
    firstPerson.pitch = std::clamp(pitch, -1.5697963f, 1.5697963f);
    firstPerson.setYaw(yaw);
    firstPerson.update();
}
