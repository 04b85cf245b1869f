#pragma once
#include <cmath>
#include <cstdint>

// Conversions of numbers read from generation and material files.

// Truncation toward zero to 32 bits; out-of-range values saturate and NaN
// gives 0, so no file value reaches an undefined conversion.
inline int32_t truncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Octave counts from files are held to this: more octaves add nothing but
// time, and an absurd count would stall every column of every cell.
constexpr int32_t kMaxOctaves = 64;
inline int32_t octaveCount(double v) {
    const int32_t n = truncToInt32(v);
    return n > kMaxOctaves ? kMaxOctaves : n;
}
