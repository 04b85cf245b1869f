#pragma once
#include "render/FirstPersonCamera.h"
#include "render/FreeCamera.h"
#include "render/ICameraView.h"
#include "render/ThirdPersonCamera.h"

class ICameraTarget;

// The playing state's three points of view: at the player's eye, behind the
// player, and flying free. One is current; as an ICameraView this object is
// always the current one, so the objects and the aiming ray follow a switch.
class PlayingCameras : public ICameraView {
public:
    enum class Kind { FirstPerson, ThirdPerson, Free };
    static constexpr double kThirdPersonDistance = 8.0;
    static constexpr float kFreeSpeed = 25.0f;

    PlayingCameras();

    // The body the first- and third-person cameras follow (none: they stay
    // where they are put).
    void follow(const ICameraTarget* target);
    void use(Kind kind);
    Kind kind() const { return current; }
    bool freeActive() const { return current == Kind::Free; }
    BaseCamera& active();
    const BaseCamera& active() const;

    // The current camera takes the first-person camera's position, pitch
    // and yaw.
    void snapToPlayer();

    glm::dvec3 getPosition() const override { return active().position; }
    glm::vec3 getViewDirection() const override { return active().forward; }

    FirstPersonCamera firstPerson;
    ThirdPersonCamera thirdPerson;
    FreeCamera free;
    // "Use FreeCam" starts the free camera at the player's eye.
    bool snapOnUse = true;

private:
    Kind current = Kind::FirstPerson;
};
