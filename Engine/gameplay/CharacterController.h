#pragma once
#include <BulletDynamics/Character/btKinematicCharacterController.h>

// Bullet's kinematic controller with the two operations characters need
// beyond it: gravity back to its default, and a vertical push that counts
// as a jump (a knock-back).
class CharacterController : public btKinematicCharacterController {
public:
    static constexpr double kDefaultGravity = 9.8 * 3.0;
    static constexpr double kDefaultFallSpeed = 55.0;

    CharacterController(btPairCachingGhostObject* ghost, btConvexShape* shape, btScalar stepHeight,
                        const btVector3& up);
    void setGravityAmount(double gravity);
    void restoreGravity();
    void setVerticalVelocity(double velocity);
    double getVerticalVelocity() const { return m_verticalVelocity; }
    const btVector3& getWalkDirection() const { return m_walkDirection; }
};
