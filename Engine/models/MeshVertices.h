#pragma once
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Vertex records of skinned and morph meshes. They go to the GPU and into
// the cache byte for byte, so their layouts are a format.

struct AnimatedMeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 tangent{0.0f};
    glm::vec3 bitangent{0.0f};
    glm::vec2 uv{0.0f};  // v already flipped
    float material = 0.0f;
    glm::vec4 weights{0.0f};
    int32_t bones[4] = {0, 0, 0, 0};
};
static_assert(sizeof(AnimatedMeshVertex) == 92);

// A morphable vertex without what the deformation pass writes.
struct IntrinsicVertex {
    glm::vec3 tangent{0.0f};
    glm::vec3 bitangent{0.0f};
    glm::vec2 uv{0.0f};
    float material = 0.0f;
    glm::vec4 weights{0.0f};
    int32_t bones[4] = {0, 0, 0, 0};

    static IntrinsicVertex from(const AnimatedMeshVertex& v);
};
static_assert(sizeof(IntrinsicVertex) == 68);

// Scalars only: a float3 member would take a 16-byte stride in std430.
struct MorphVertex {
    float px = 0, py = 0, pz = 0;
    float nx = 0, ny = 0, nz = 0;

    glm::vec3 position() const { return {px, py, pz}; }
    glm::vec3 normal() const { return {nx, ny, nz}; }
    void set(const glm::vec3& p, const glm::vec3& n) {
        px = p.x, py = p.y, pz = p.z;
        nx = n.x, ny = n.y, nz = n.z;
    }
};
static_assert(sizeof(MorphVertex) == 24);
