#pragma once
#include "render/BaseCamera.h"

class ICameraTarget;

// At the player's eye, looking where the player looks.
class FirstPersonCamera : public BaseCamera {
public:
    explicit FirstPersonCamera(const ICameraTarget* target = nullptr) : target(target) {}
    void setTarget(const ICameraTarget* t) { target = t; }
    void update() override;

private:
    const ICameraTarget* target;
};
