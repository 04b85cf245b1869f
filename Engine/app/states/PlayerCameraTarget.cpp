/*
 * Reads the player through a reference on each call, so the cameras follow without any copying;
 * the player must outlive this object.
 */
#include "app/states/PlayerCameraTarget.h"

#include "gameplay/Player.h"

glm::dvec3 PlayerCameraTarget::getPosition() const {
    return player.getPosition(true);
}

float PlayerCameraTarget::getEyeHeight() const {
    return player.capsuleHeight * 0.5f + player.capsuleRadius * 0.5f;
}

float PlayerCameraTarget::getLookPitch() const {
    return player.pitch;
}

float PlayerCameraTarget::getLookYaw() const {
    return player.yaw;
}
