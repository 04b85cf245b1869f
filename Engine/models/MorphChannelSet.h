#pragma once
#include "models/MorphChannel.h"
#include <vector>

struct SubmeshMorph;

// The per-instance weights of one morphable part's channels. A weight that
// changes raises `changed`, which the deformation pass clears.
class MorphChannelSet {
public:
    struct Entry {
        bool held = false;  // set from outside; blending leaves it alone
        float weight = 0.0f;
        const MorphChannel* channel = nullptr;
    };

    bool changed = false;
    const SubmeshMorph* part = nullptr;
    std::vector<Entry> entries;

    void bind(const SubmeshMorph* morphPart, const std::vector<MorphChannel>& channels);
    void clear();
    void resize(size_t n);
    // Stores a weight unless the entry is held; raises `changed` when it differs.
    void setWeight(size_t entry, float weight);
    // One weight per target number plus slot 0 for the base shape.
    void evaluateWeights(std::vector<float>& targetWeights) const;
    void blendToward(const MorphChannelSet& other, float c);
};
