#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "core/System.h"
#include "render/ICameraView.h"
#include "render/Frustum.h"

// The point of view of a frame: a world position in doubles, yaw and pitch,
// and what follows from them each update (rotation-only view matrix, axes,
// frustum, velocity for the sound listener).
class BaseCamera : public System, public ICameraView {
public:
    static constexpr float kTwoPi = 6.2831855f;
    static constexpr float kPitchLimit = 1.5697963f;

    BaseCamera();
    ~BaseCamera() override;

    // Kinds place the camera first and then call this.
    virtual void update();
    virtual void storeOrientation();
    virtual void checkOrientationChanged();

    void setYaw(float angle);
    void mouseLook(float dx, float dy);

    // The window's projection, which the frustum is built with.
    void setProjection(const glm::mat4& projection) { projectionMatrix = projection; }
    const glm::mat4& getProjection() const { return projectionMatrix; }
    glm::dvec3 getPosition() const override { return position; }
    glm::vec3 getViewDirection() const override { return forward; }

    Frustum frustum;
    glm::dvec3 position{3.0, 10.0, 3.0};
    glm::dvec3 previousPosition{0.0};
    float previousYaw = 0.0f, storedPitch = 0.0f, storedYaw = 0.0f;
    glm::mat4 viewMatrix{1.0f};
    float yaw = 0.0f, pitch = 0.0f;
    glm::vec3 velocity{0.0f};
    bool changed = false;
    glm::vec3 forward{0.0f}, right{0.0f}, up{0.0f};

protected:
    // The timer's frame time times its time scale (0 without a timer).
    double frameTime() const;
    static float clampPitch(float p);

private:
    glm::mat4 projectionMatrix{1.0f};
};
