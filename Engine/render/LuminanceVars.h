#pragma once
#include <cstdint>

// The luminance shader's persistent record (its six values are the
// shaders'): the adapted average and the exposure the tone map uses.
struct LuminanceVars {
    float adaptedLuminance;
    float frameLuminance;
    float exposure;
    float frameTime;
    float minLuminance;
    float maxLuminance;
};
static_assert(sizeof(LuminanceVars) == 24);
