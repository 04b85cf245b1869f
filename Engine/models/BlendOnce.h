#pragma once
#include "models/BlendNode.h"

// Plays the first node for its length, then crossfades to the second.
class BlendOnce : public BlendNode {
public:
    BlendOnce(BlendNode* first, BlendNode* second, float firstLength, float blendTime);
    BoneTransform evaluateBone(float time, size_t bone) override;
    void collectWeights(float, BlendWeights&, size_t, float) override {}

    float firstLength, blendTime;
};
