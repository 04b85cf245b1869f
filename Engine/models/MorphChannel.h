#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct MorphTarget {
    std::wstring name;
    int32_t number = 0;  // from 1; weight slot 0 is the base shape
};

// One blend-shape channel: its targets with their full weights (fractions),
// in-between targets first.
class MorphChannel {
public:
    // Targets are owned by the RawMorphData that made the channel.
    std::vector<std::pair<float, const MorphTarget*>> targets;
    std::wstring name;

    void setTargetCount(size_t n);
    // Writes the target weights for a channel value into weights (indexed
    // by target number); slots out of range are skipped.
    void evaluate(float value, std::vector<float>& weights) const;
};
