#pragma once
#include "models/BlendNode.h"

class Animation;

// Plays one clip, looping or holding its last frame.
class BlendLeaf : public BlendNode {
public:
    explicit BlendLeaf(std::wstring name = L"", Animation* clip = nullptr);

    BoneTransform evaluateBone(float time, size_t bone) override;
    void collectWeights(float time, BlendWeights& weights, size_t bone, float weight) override;
    void collectMorphWeights(float time, BlendWeights& weights, float weight) override;
    int getKind() const override { return 2; }
    void copyFrom(const BlendNode& source) override;
    void sampleMorph(float time, size_t morphIndex, MorphChannelSet& set) override;
    void activate(float time) override;
    bool parse(DataBlock& block) override;

    // The clip's local time at an engine time (0 for a clip without length).
    float localTime(float time) const;

    std::wstring animationName;
    Animation* animation = nullptr;
    bool loop = true;
    float startOffset = 0.0f;
    bool restartOnActivate = false;
};
