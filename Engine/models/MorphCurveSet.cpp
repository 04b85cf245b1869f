/*
 * Reads a channel's weight at a given time by linear interpolation between two neighbouring keys.
 */
#include "models/MorphCurveSet.h"
#include <algorithm>

float MorphCurveSet::sample(size_t k, float t) const {
    if (k >= curves.size() || curves[k].empty())
        return 0.0f;
    const std::vector<MorphKey>& keys = curves[k];
    if (keys.size() == 1)
        return std::clamp(keys[0].value, 0.0f, 1.0f);
    // Starting from the last pair lets a time past the final key keep that key's value.
    size_t i = keys.size() - 2;
    for (size_t j = 0; j + 1 < keys.size(); ++j)
        if (keys[j].time <= t && keys[j + 1].time >= t) {
            i = j;
            break;
        }
    float span = keys[i + 1].time - keys[i].time;
    // Values 0.2 at 1 s and 0.6 at 3 s give 0.3 at 1.5 s. Keys at the same time yield the later
    // one, avoiding a division by zero.
    float f = span > 0.0f ? std::clamp((t - keys[i].time) / span, 0.0f, 1.0f) : 1.0f;
    return std::clamp(keys[i].value + (keys[i + 1].value - keys[i].value) * f, 0.0f, 1.0f);
}
