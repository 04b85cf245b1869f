#include "app/states/PlayingCameras.h"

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

const BaseCamera& PlayingCameras::active() const {
    return const_cast<PlayingCameras*>(this)->active();
}

void PlayingCameras::snapToPlayer() {
    BaseCamera& to = active();
    if (&to == &firstPerson)
        return;
    to.position = firstPerson.position;
    to.previousPosition = to.position;
    to.pitch = std::clamp(firstPerson.pitch, -BaseCamera::kPitchLimit, BaseCamera::kPitchLimit);
    to.setYaw(firstPerson.yaw);
}
