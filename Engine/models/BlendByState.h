#pragma once
#include "models/BlendNode.h"

// Picks a child by a named state value of the tree, crossfading over the
// transition time.
class BlendByState : public BlendNode {
public:
    explicit BlendByState(std::wstring name = L"");

    void advance(float time) override;
    void collectWeights(float time, BlendWeights& weights, size_t bone, float weight) override;
    void collectMorphWeights(float time, BlendWeights& weights, float weight) override;
    int getKind() const override { return 0; }
    void copyFrom(const BlendNode& source) override;
    bool parse(DataBlock& block) override;

    void setChild(size_t index, BlendNode* node);
    void setState(int32_t index, float blendTime);
    void pollState();

    std::wstring stateName;
    float transitionTime = 0.1f;
    int32_t currentState = 0;
    std::vector<float> weights;
    float transitionStart = 0.0f;
    float activeBlendTime = 0.0f;

protected:
    // One blend step inside the transition window, settling after it.
    void stepWeights(float time);
};
