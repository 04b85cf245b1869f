#include "models/MorphChannel.h"
#include <algorithm>

void MorphChannel::setTargetCount(size_t n) {
    targets.assign(n, {0.0f, nullptr});
}

namespace {
void store(std::vector<float>& weights, const MorphTarget* target, float w) {
    if (target && target->number >= 0 && size_t(target->number) < weights.size())
        weights[size_t(target->number)] = std::clamp(w, 0.0f, 1.0f);
}
}  // namespace

void MorphChannel::evaluate(float value, std::vector<float>& weights) const {
    value = std::clamp(value, 0.0f, 100.0f);
    const std::pair<float, const MorphTarget*>* previous = nullptr;
    const std::pair<float, const MorphTarget*>* found = nullptr;
    for (const auto& entry : targets) {
        // The stop test comes first: a value equal to a full weight is that
        // target at 1 (remembering it as previous too gave 0/0).
        if (entry.first >= value) {
            found = &entry;
            break;
        }
        previous = &entry;
    }
    if (found) {
        if (!previous) {
            float w = found->first > 0.0f ? value / found->first : 1.0f;
            store(weights, found->second, w);
        } else {
            float span = found->first - previous->first;
            float f = span > 0.0f ? (value - previous->first) / span : 1.0f;
            f = std::clamp(f, 0.0f, 1.0f);
            store(weights, found->second, f);
            store(weights, previous->second, 1.0f - f);
        }
    } else if (previous) {
        // Past the last full weight the last target stays at full strength.
        store(weights, previous->second, 1.0f);
    }
}
