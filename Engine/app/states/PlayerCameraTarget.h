#pragma once
#include "render/ICameraTarget.h"

class Player;

// The local player's body as the cameras follow it: its body's centre, its
// eye above that and where it looks.
class PlayerCameraTarget : public ICameraTarget {
public:
    explicit PlayerCameraTarget(const Player& player) : player(player) {}
    glm::dvec3 getPosition() const override;
    // Near the top of the capsule: half its height above the centre and
    // half the radius more.
    float getEyeHeight() const override;
    float getLookPitch() const override;
    float getLookYaw() const override;

private:
    const Player& player;
};
