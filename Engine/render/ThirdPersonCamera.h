#pragma once
#include "render/BaseCamera.h"

class ICameraTarget;

// Behind the player along the view direction, raised by 1.5 eye heights.
class ThirdPersonCamera : public BaseCamera {
public:
    explicit ThirdPersonCamera(const ICameraTarget* target = nullptr) : target(target) {}
    void setTarget(const ICameraTarget* t) { target = t; }
    void update() override;

    double distance = 8.0;

private:
    const ICameraTarget* target;
};
