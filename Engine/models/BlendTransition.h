#pragma once
#include "models/BlendNode.h"

// Crossfades from one node to another over a blend time (playback chains).
class BlendTransition : public BlendNode {
public:
    BlendTransition(float blendTime, BlendNode* from, BlendNode* to);
    BoneTransform evaluateBone(float time, size_t bone) override;
    void collectWeights(float, BlendWeights&, size_t, float) override {}

    float blendTime;
};
