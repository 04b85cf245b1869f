#pragma once
#include "models/BlendNode.h"

// Child 0 drives the bones outside the mask, child 1 the masked ones.
class BlendByBoneMask : public BlendNode {
public:
    explicit BlendByBoneMask(std::wstring name = L"");

    void collectWeights(float time, BlendWeights& weights, size_t bone, float weight) override;
    void collectMorphWeights(float time, BlendWeights& weights, float weight) override;
    int getKind() const override { return 3; }
    void copyFrom(const BlendNode& source) override;
    bool parse(DataBlock& block) override;

    std::vector<float> maskWeights;
};
