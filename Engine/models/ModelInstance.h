#pragma once
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class IObjectModel;

// What the model renderers need of one game object; whoever can see the
// objects (the playing state's adapter) fills one per object of a group.
struct ModelInstance {
    glm::dvec3 position{0.0};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    glm::vec4 boundingSphere{0.0f};  // centre offset (xyz) and radius (w)
    glm::vec3 renderOffset{0.0f};
    IObjectModel* model = nullptr;
    bool shouldRender = true;
    bool aimed = false;  // the object under the aim ray
    bool castsShadows = true;
    bool alphaShadows = false;
};

// One instance as the static-model shader reads it (input slot 1).
struct InstanceRecord {
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
    float scale = 1.0f;
    uint32_t cascadeMask = 0;
};
static_assert(sizeof(InstanceRecord) == 36);
