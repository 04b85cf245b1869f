/*
 * Turns position, yaw and pitch into the matrices, axes, frustum and velocity of a frame. A
 * derived camera moves first and then calls update, which measures the step since the last call.
 * mouseLook and setYaw change only the angles, so the axes and view matrix lag behind them until
 * the next update.
 */
#include "render/BaseCamera.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/Timer.h"

BaseCamera::BaseCamera() = default;
BaseCamera::~BaseCamera() = default;

double BaseCamera::frameTime() const {
    const Timer* timer = globals->timer;
    return timer ? timer->getDelta() * double(timer->timeScale) : 0.0;
}

float BaseCamera::clampPitch(float p) {
    return std::clamp(p, -kPitchLimit, kPitchLimit);
}

void BaseCamera::update() {
    const double dt = frameTime();
    // A frame of no time (the first one, time scale 0) keeps the last
    // velocity: the sound listener must never see inf or NaN.
    if (dt > 0.0 && std::isfinite(dt)) {
        const glm::dvec3 v = (previousPosition - position) / dt;
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
            velocity = glm::vec3(v);
    }
    previousPosition = position;

    // glm's rotate takes radians.
    viewMatrix =
        glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0)) * glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 1, 0));

    // The horizontal part has length 1, so the tangent is the slope: yaw 0 and pitch 0 give (0, 0,
    // -1), and a positive pitch looks down. The tangent grows without bound towards a quarter
    // turn, which is why pitch has a limit.
    forward = glm::normalize(glm::vec3(std::sin(yaw), -std::tan(pitch), -std::cos(yaw)));
    right = glm::normalize(glm::vec3(-forward.z, 0.0f, forward.x));
    up = glm::normalize(glm::cross(right, forward));

    // The view matrix holds no translation, so the frustum sits at the origin and must be tested
    // with camera-relative positions.
    frustum.setFromMatrix(projectionMatrix * viewMatrix);
}

void BaseCamera::storeOrientation() {
    storedYaw = yaw;
    storedPitch = pitch;
}

void BaseCamera::checkOrientationChanged() {
    // Overwrites the flag that setYaw or mouseLook raised: only a difference from the stored
    // angles counts.
    changed = yaw != storedYaw || pitch != storedPitch;
    previousYaw = yaw;
}

void BaseCamera::setYaw(float angle) {
    previousYaw = yaw;
    changed = true;
    yaw = std::fmod(angle, kTwoPi);
    // fmod keeps the sign, so -1 stays -1 and needs one turn added, giving about 5.283.
    while (yaw < 0.0f)
        yaw = std::fmod(yaw + kTwoPi, kTwoPi);
}

void BaseCamera::mouseLook(float dx, float dy) {
    const GameConfig* config = globals->gameConfig;
    const float sensitivity = config ? config->mouseSensitivity : 0.01f;
    yaw += sensitivity * dx;
    pitch += sensitivity * dy;
    const double halfPi = 3.14159265358979323846 / 2.0;
    if (double(pitch) > halfPi) {
        pitch = 1.5707964f;
        changed = true;
        pitch = clampPitch(pitch);
    } else if (double(pitch) < -halfPi) {
        pitch = -1.5707964f;
        changed = true;
        pitch = clampPitch(pitch);
    }
    if (double(yaw) > 6.283185307179586)
        yaw -= kTwoPi;
    if (yaw < 0.0f)
        yaw += kTwoPi;
}
