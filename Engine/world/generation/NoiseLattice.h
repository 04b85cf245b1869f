#pragma once
#include "world/generation/Noise.h"

// The lattice arithmetic of the gradient noise, shared by the point and the
// column evaluators so both give the same bits.
namespace noise_lattice {

constexpr double kN = 4096.0;

inline void lattice(double v, int& b0, int& b1, double& r0, double& r1) {
    const double t = reduceNoiseCoordinate(v + kN);
    const int n = static_cast<int>(t);
    b0 = n & 255;
    b1 = (n + 1) & 255;
    r0 = t - n;
    r1 = r0 - 1.0;
}

inline double sCurve(double t) {
    return t * t * (3.0 - 2.0 * t);
}

inline double lerp(double t, double a, double b) {
    return a + t * (b - a);
}

}  // namespace noise_lattice
