/*
 * Extends Bullet's kinematic character controller with gravity given as a positive amount and a
 * settable vertical speed. Both write through to the base class, which applies them on its next
 * step.
 */
#include "gameplay/CharacterController.h"

CharacterController::CharacterController(btPairCachingGhostObject* ghost, btConvexShape* shape, btScalar stepHeight,
                                         const btVector3& up)
    : btKinematicCharacterController(ghost, shape, stepHeight, up) {}

void CharacterController::setGravityAmount(double gravity) {
    // Gravity points down y, so the default 9.8 * 3.0 = 29.4 becomes (0, -29.4, 0).
    setGravity(btVector3(0.0, -gravity, 0.0));
}

void CharacterController::restoreGravity() {
    setGravityAmount(kDefaultGravity);
}

void CharacterController::setVerticalVelocity(double velocity) {
    m_verticalVelocity = velocity;
    m_wasJumping = true;
}
