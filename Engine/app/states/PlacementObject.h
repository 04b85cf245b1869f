#pragma once
#include <cstdint>
#include <glm/vec3.hpp>

class GameObject;
class PlaceableObject;

// The object the player holds for placing, as the editing tools steer it:
// it follows the aim at the hold distance, turns with the view, snaps to
// whole units while T is held, and is turned, pushed and scaled with the
// mouse and the rotate keys. The object itself is the player's; this keeps
// the placement's own state across objects.
class BaseCamera;
class PhysicsWorld;
class PlacementObject {
public:
    static constexpr float kDefaultHoldDistance = 15.0f;
    static constexpr float kMinHoldDistance = 2.0f;
    static constexpr float kMaxHoldSurvival = 6.0f;
    static constexpr float kMaxHoldCreative = 18.0f;

    // What the frame's view and aim give.
    struct View {
        glm::dvec3 cameraPosition{0.0};
        glm::vec3 viewDirection{0.0f, 0.0f, -1.0f};
        float yaw = 0.0f;
        glm::dvec3 hitPosition{0.0};
        glm::vec3 hitNormal{0.0f, 1.0f, 0.0f};
        // Ctrl held: the aimed surface is ignored; T held: whole units.
        bool ignoreSurface = false;
        bool snap = false;
    };
    enum class Axis { Yaw, Pitch, Roll };

    // What the eye and the aim give this frame (Ctrl and T held or not).
    static View viewOf(const BaseCamera& eye, const PhysicsWorld& aim, bool ignoreSurface, bool snap);
    // Once a frame; nothing without an object or with the select or delete
    // tool.
    void update(GameObject* object, int32_t tool, const View& view);
    // Mouse motion with the rotate, move (right button) and scale tools;
    // true when it went to the object (the view does not turn).
    bool onMouseMove(GameObject* object, int32_t tool, float dx, float dy, bool rightButton, bool survival,
                     const glm::vec3& viewDirection);
    // The rotate keys: by the step in degrees, only an active object.
    void rotate(GameObject* object, Axis axis, float sign, float stepDegrees, const View& view);
    void resetRotation(GameObject* object);
    // The block-size keys: a tenth of the scale range up (+1) or down (-1).
    void stepScale(GameObject* object, int direction);

    // Shown: effects on and active; hidden: both off.
    static void show(GameObject* object, bool shown);
    static bool isActive(const GameObject* object);
    // To the point, the body with it.
    static void moveObject(GameObject* object, const glm::dvec3& point);
    // The definition's scale range, (1, 1) for an object without one.
    static void scaleRange(const GameObject* object, float& minScale, float& maxScale);

    float holdDistance = kDefaultHoldDistance;
    glm::vec3 placementOffset{0.0f};
    glm::dvec3 lastPlacementPosition{0.0};

private:
    float lastYaw = 0.0f;
    bool yawKnown = false;
};
