#pragma once
#include <cstddef>
#include <vector>

struct MorphKey {
    float value = 0.0f;  // fraction (curve value / 100)
    float time = 0.0f;   // seconds
};

// One key list per channel of a mesh's first blend-shape deformer.
struct MorphCurveSet {
    std::vector<std::vector<MorphKey>> curves;

    // The weight of curve k at time t, clamped to [0, 1].
    float sample(size_t k, float t) const;
};
