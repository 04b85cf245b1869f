#pragma once
#include "models/BlendNode.h"
#include <glm/vec3.hpp>

// Mixes nine children (eight directions and Idle) by the smoothed direction
// of movement in the character's frame.
class BlendByDirection : public BlendNode {
public:
    enum { kForward, kForwardLeft, kForwardRight, kBackward, kBackLeft, kBackRight, kLeft, kRight, kIdle, kCount };
    static const wchar_t* const kNames[kCount];

    explicit BlendByDirection(std::wstring name = L"");

    void advance(float time) override;
    void collectWeights(float time, BlendWeights& weights, size_t bone, float weight) override;
    void collectMorphWeights(float time, BlendWeights& weights, float weight) override;
    int getKind() const override { return 4; }
    void copyFrom(const BlendNode& source) override;
    bool parse(DataBlock& block) override;

    float weights[kCount] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    glm::vec3 smoothedDirection{0.0f};
    float smoothingRate = 4.0f;
};
