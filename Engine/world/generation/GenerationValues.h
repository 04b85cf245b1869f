#pragma once
#include "core/NumberConversion.h"
#include <cstdint>

// Conversions of numbers read from generation and material files.

// Octave counts from files are held to this: more octaves add nothing but
// time, and an absurd count would stall every column of every cell.
constexpr int32_t kMaxOctaves = 64;
inline int32_t octaveCount(double v) {
    const int32_t n = truncToInt32(v);
    return n > kMaxOctaves ? kMaxOctaves : n;
}
