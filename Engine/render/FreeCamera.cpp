/*
 * Sums the directions of the keys held into moveVelocity, which update turns into one step and
 * then clears.
 */
#include "render/FreeCamera.h"

#include <cmath>
#include <glm/geometric.hpp>

glm::vec3 FreeCamera::ahead() const {
    return {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

void FreeCamera::moveForward(bool down) {
    if (down)
        moveVelocity += ahead();
}
void FreeCamera::moveBackward(bool down) {
    if (down)
        moveVelocity -= ahead();
}
void FreeCamera::strafeLeft(bool down) {
    if (down)
        moveVelocity -= glm::vec3(std::cos(yaw), 0.0f, std::sin(yaw));
}
void FreeCamera::strafeRight(bool down) {
    if (down)
        moveVelocity += glm::vec3(std::cos(yaw), 0.0f, std::sin(yaw));
}
// Assigned, not added: this replaces the vertical part gathered so far, so the order of the calls
// matters.
void FreeCamera::moveUp(bool down) {
    if (down)
        moveVelocity.y = 1.0f;
}
void FreeCamera::moveDown(bool down) {
    if (down)
        moveVelocity.y = -1.0f;
}

void FreeCamera::update() {
    // Opposite keys can cancel to zero, and normalising a zero vector would put NaN into the
    // position.
    if (moveVelocity != glm::vec3(0.0f)) {
        previousPosition = position;
        const double dt = frameTime();
        position += glm::dvec3(speed * glm::normalize(moveVelocity)) * dt;
        moveVelocity = glm::vec3(0.0f);
    }
    BaseCamera::update();
}
