#include "world/generation/FractalNoiseColumn.h"

#include <algorithm>
#include <cmath>

#include "world/generation/Noise.h"
#include "world/generation/NoiseLattice.h"

using noise_lattice::lattice;
using noise_lattice::lerp;
using noise_lattice::sCurve;

namespace {

// (1 - S(r)) r^2 + S(r) (1 - r)^2 for the s-curve S: the weighted mean of
// the squared corner offsets along one axis.
double meanSquare(double r) {
    const double s = sCurve(r);
    return (1.0 - s) * r * r + s * (1.0 - r) * (1.0 - r);
}

}  // namespace

// The noise at a point is the s-curve-weighted mean over the eight lattice
// corners of g . r, with |g| <= 1 and r the offset from the corner. So
// |noise| <= sum w |r| <= sqrt(sum w |r|^2) (the weights are >= 0 and sum to
// 1), and sum w |r|^2 splits into one meanSquare per axis. meanSquare is
// symmetric about 1/2, where it peaks at 1/4; the unknown y axis takes that.
// The small factor and term cover rounding in the noise and in this bound.
double FractalNoiseColumn3D::octaveBound(double fx, double fz) {
    return std::sqrt(meanSquare(fx) + meanSquare(fz) + 0.25) * (1.0 + 1e-9) + 1e-12;
}

FractalNoiseColumn3D::FractalNoiseColumn3D(double x, double z, double persistence, double lacunarity_, int octaves)
    : perm(gradientPermutation()), grad(gradientTable3D()), lacunarity(lacunarity_) {
    count = std::clamp(octaves, 0, kMaxOctaves);
    double amplitude = 1.0;
    for (int i = 0; i < count; ++i) {
        Octave& o = octave[i];
        int bx0, bx1;
        lattice(x, bx0, bx1, o.rx0, o.rx1);
        lattice(z, o.bz0, o.bz1, o.rz0, o.rz1);
        o.px0 = perm[bx0];
        o.px1 = perm[bx1];
        o.sx = sCurve(o.rx0);
        o.sz = sCurve(o.rz0);
        o.amplitude = amplitude;
        // Below the lattice's zero (coordinate -4096) the fractions turn
        // negative and the s-curve extrapolates: no bound there.
        const bool bounded =
            reduceNoiseCoordinate(x + noise_lattice::kN) >= 0.0 && reduceNoiseCoordinate(z + noise_lattice::kN) >= 0.0;
        o.rest = bounded ? std::fabs(amplitude) * octaveBound(o.rx0, o.rz0) : HUGE_VAL;
        weight += amplitude;
        amplitude *= persistence;
        x *= lacunarity;
        z *= lacunarity;
    }
    for (int i = count - 2; i >= 0; --i)
        octave[i].rest += octave[i + 1].rest;
}

// gradientNoise3D with the column's x and z parts, operation for operation.
double FractalNoiseColumn3D::octaveNoise(const Octave& o, double y) const {
    int by0, by1;
    double ry0, ry1;
    lattice(y, by0, by1, ry0, ry1);
    const int b00 = perm[o.px0 + by0];
    const int b10 = perm[o.px1 + by0];
    const int b01 = perm[o.px0 + by1];
    const int b11 = perm[o.px1 + by1];
    const double sy = sCurve(ry0);

    auto dot = [this](int b, double a, double bb, double c) {
        const double* q = grad + 3 * b;
        return (a * q[0] + bb * q[1]) + c * q[2];
    };
    double u = dot(b00 + o.bz0, o.rx0, ry0, o.rz0);
    double v = dot(b10 + o.bz0, o.rx1, ry0, o.rz0);
    double a = lerp(o.sx, u, v);
    u = dot(b01 + o.bz0, o.rx0, ry1, o.rz0);
    v = dot(b11 + o.bz0, o.rx1, ry1, o.rz0);
    double b = lerp(o.sx, u, v);
    const double c = lerp(sy, a, b);

    u = dot(b00 + o.bz1, o.rx0, ry0, o.rz1);
    v = dot(b10 + o.bz1, o.rx1, ry0, o.rz1);
    a = lerp(o.sx, u, v);
    u = dot(b01 + o.bz1, o.rx0, ry1, o.rz1);
    v = dot(b11 + o.bz1, o.rx1, ry1, o.rz1);
    b = lerp(o.sx, u, v);
    const double d = lerp(sy, a, b);

    return lerp(o.sz, c, d);
}

double FractalNoiseColumn3D::sample(double y) const {
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        total += octaveNoise(octave[i], y) * octave[i].amplitude;
        y *= lacunarity;
    }
    return weight != 0.0 ? total / weight : 0.0;
}

bool FractalNoiseColumn3D::sampleUnlessAtLeast(double y, double limit, double& value) const {
    // y >= 0 keeps every octave's y above the lattice's zero as well.
    if (!(weight > 0.0) || !std::isfinite(limit) || !(y >= 0.0) || !(lacunarity >= 0.0)) {
        value = sample(y);
        return true;
    }
    // total / weight >= limit is proven once total less the bound of the
    // octaves left reaches limit * weight, with a margin far above the
    // rounding of either side.
    const double proven = limit * weight + 1e-9 * (1.0 + std::fabs(limit * weight));
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        if (total - octave[i].rest >= proven)
            return false;
        total += octaveNoise(octave[i], y) * octave[i].amplitude;
        y *= lacunarity;
    }
    value = total / weight;
    return true;
}
