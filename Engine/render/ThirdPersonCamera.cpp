/*
 * Trails its target: each update copies pitch and yaw, backs off along the forward vector, then
 * runs the base update.
 */
#include "render/ThirdPersonCamera.h"

#include "render/ICameraTarget.h"

void ThirdPersonCamera::update() {
    if (target) {
        changed = true;
        pitch = clampPitch(target->getLookPitch());
        setYaw(target->getLookYaw());
        // The forward vector is the previous update's.
        position = target->getPosition() - distance * glm::dvec3(forward);
        position.y += double(target->getEyeHeight()) * 1.5;
    }
    BaseCamera::update();
}
