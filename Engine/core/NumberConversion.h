#pragma once
#include <cmath>
#include <cstdint>

// Truncation toward zero to 32 bits for numbers read from files: out-of-range
// values saturate and NaN gives 0, so no file value reaches an undefined
// conversion.
inline int32_t truncToInt32(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
