/*
 * Takes the target's eye position and look angles, when there is a target, before the base
 * camera's update runs.
 */
#include "render/FirstPersonCamera.h"

#include "render/ICameraTarget.h"

void FirstPersonCamera::update() {
    if (target) {
        position = target->getPosition();
        position.y += target->getEyeHeight();
        changed = true;
        pitch = clampPitch(target->getLookPitch());
        setYaw(target->getLookYaw());
    }
    BaseCamera::update();
}
