#pragma once
#include <glm/vec3.hpp>

// A point light owned by the LightManager; its holder changes the fields.
struct PointLight {
    glm::dvec3 position{0.0};
    float radius = 1.0f;
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
};

// The GPU record: position relative to the camera.
struct PointLightBuffer {
    float position[3];
    float radius;
    float color[3];
    float intensity;
};
static_assert(sizeof(PointLightBuffer) == 32);
