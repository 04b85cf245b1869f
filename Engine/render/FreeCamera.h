#pragma once
#include "render/BaseCamera.h"

// Flies on its own: the key actions add directions, the update moves at
// speed units per second along their normalised sum.
class FreeCamera : public BaseCamera {
public:
    void update() override;

    void moveForward(bool down);
    void moveBackward(bool down);
    void strafeLeft(bool down);
    void strafeRight(bool down);
    void moveUp(bool down);
    void moveDown(bool down);

    float speed = 25.0f;
    glm::vec3 moveVelocity{0.0f};

private:
    glm::vec3 ahead() const;
};
