#pragma once
#include "render/FirstPersonCamera.h"
#include "render/FreeCamera.h"
#include "render/ICameraView.h"
#include "render/ThirdPersonCamera.h"

class ICameraTarget;
struct PlayingActionScope;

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
    // The first-person eye stands still at the point, looking that way
    // (the pitch kept short of straight up or down).
    void placeEye(const glm::dvec3& at, float pitch, float yaw);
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
    // Held: the third-person camera turns about the player.
    bool rotateThirdPerson = false;

    // ---- action rows: the walk (the body's keys, or the walking camera
    // without a body), the free camera's flight and speed, the switches.
    enum BodyKey { Forward, Backward, Left, Right, Up, Down, Jump, Crouch };
    template <int Key>
    static void moveBody(PlayingActionScope& scope, bool pressed);
    template <void (FreeCamera::*Move)(bool)>
    static void flyFree(PlayingActionScope& scope, bool pressed);
    static void holdThirdPersonRotation(PlayingActionScope& scope, bool pressed);
    static void accelerateFree(PlayingActionScope& scope, bool pressed);
    static void slowFree(PlayingActionScope& scope, bool pressed);
    template <int Speed>
    static void setFreeSpeed(PlayingActionScope& scope, bool pressed);
    // Seen from behind, as a wisp.
    static void testPlacement(PlayingActionScope& scope, bool pressed);
    static void useFree(PlayingActionScope& scope, bool pressed);
    static void useFirstPerson(PlayingActionScope& scope, bool pressed);
    static void snapFreeToPlayer(PlayingActionScope& scope, bool pressed);
    static void snapPlayerToFree(PlayingActionScope& scope, bool pressed);
    static void togglePerspective(PlayingActionScope& scope, bool pressed);
    // 32 units above the world's spawn point (the body, or the camera).
    static void teleportToSpawn(PlayingActionScope& scope, bool pressed);

private:
    Kind current = Kind::FirstPerson;
};
