#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// One bone's pose. glm's quaternion stores x, y, z, w; its constructor
// takes (w, x, y, z).
struct BoneTransform {
    glm::vec3 scale{1.0f};
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

    // translation x rotation x scale
    glm::mat4 toMatrix() const;
};

BoneTransform identityTransform();
glm::quat slerpRotation(const glm::quat& a, glm::quat b, float t);
BoneTransform blendTransforms(const BoneTransform& a, const BoneTransform& b, float t);
// A child's pose in its parent's frame taken to the frame above the parent.
BoneTransform composeTransforms(const BoneTransform& local, const BoneTransform& parent);
