/*
 * Declares a blend node with one input and one pose shared by its listed bones, each with its own
 * weight.
 */
#pragma once
#include "models/BlendNode.h"
#include <glm/gtc/quaternion.hpp>

// Overrides listed bones with a fixed pose over its input.
class BlendByBoneControl : public BlendNode {
public:
    explicit BlendByBoneControl(std::wstring name = L"");

    BoneTransform evaluateBone(float time, size_t bone) override;
    void advance(float time) override;
    void collectWeights(float time, BlendWeights& weights, size_t bone, float weight) override;
    void collectMorphWeights(float time, BlendWeights& weights, float weight) override;
    int getKind() const override { return 5; }
    void copyFrom(const BlendNode& source) override;
    bool parse(DataBlock& block) override;

    // Runs parallel to boneWeights: entry k of both belongs to the same bone, so they must grow
    // and shrink together.
    std::vector<int32_t> boneIndices;
    std::vector<float> boneWeights;
    glm::vec3 translation{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    // Uniform; evaluateBone spreads it over all three axes.
    float scale = 1.0f;
};
