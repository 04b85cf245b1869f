#pragma once
#include <glm/vec3.hpp>

// A directional light (sun, moon); the same 28 bytes on the CPU and the GPU.
struct DirectionalLight {
    glm::vec3 direction{0.70710677f, -0.70710677f, 0.0f};
    float intensity = 0.5f;
    glm::vec3 color{1.0f};
};
static_assert(sizeof(DirectionalLight) == 28);
