#include "world/generation/FractalNoiseColumn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

// The lane helpers below are always inlined, so no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// Samples side by side: two lanes fill an SSE2 register, four an AVX2 one.
// Arithmetic on these is lane by lane IEEE double arithmetic (no
// contraction: the build passes -ffp-contract=off), so each lane follows the
// scalar octaveNoise operation for operation.
typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));

// The parts of the eight corner dot products (a q0 + b q1) + c q2 that do not
// depend on y, for one y lattice cell: A = a q0, Q1 = q1, C = c q2. Working
// them out first leaves each product and sum as it was.
struct CellTerms {
    double A[8], Q1[8], C[8];
};

template <class Octave>
[[gnu::always_inline]] inline void cellTerms(const int* perm, const double* grad, const Octave& o, int n,
                                             CellTerms& t) {
    const int by0 = n & 255;
    const int by1 = (n + 1) & 255;
    const int b00 = perm[o.px0 + by0], b10 = perm[o.px1 + by0];
    const int b01 = perm[o.px0 + by1], b11 = perm[o.px1 + by1];
    const int rows[8] = {b00 + o.bz0, b10 + o.bz0, b01 + o.bz0, b11 + o.bz0,
                         b00 + o.bz1, b10 + o.bz1, b01 + o.bz1, b11 + o.bz1};
    const double rx[2] = {o.rx0, o.rx1};
    for (int c = 0; c < 8; ++c) {
        const double* q = grad + 3 * rows[c];
        t.A[c] = rx[c & 1] * q[0];
        t.Q1[c] = q[1];
        t.C[c] = (c < 4 ? o.rz0 : o.rz1) * q[2];
    }
}

// octaveNoise for as many y as Lanes holds, all in the y lattice cell n
// whose terms are p, each y + 4096 below 1e9 in size (where the lattice
// reduction leaves it as it is).
template <class Lanes, class Octave>
[[gnu::always_inline]] inline void cellLanes(const CellTerms& p, const Octave& o, int n, const double* ys,
                                             double* out) {
    Lanes t;
    std::memcpy(&t, ys, sizeof t);
    t = t + noise_lattice::kN;
    const Lanes ry0 = t - static_cast<double>(n);
    const Lanes ry1 = ry0 - 1.0;
    const Lanes sy = ry0 * ry0 * (3.0 - 2.0 * ry0);
    Lanes dots[8];
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c)
        dots[c] = (p.A[c] + ((c & 2) ? ry1 : ry0) * p.Q1[c]) + p.C[c];
    Lanes a = dots[0] + o.sx * (dots[1] - dots[0]);
    Lanes b = dots[2] + o.sx * (dots[3] - dots[2]);
    const Lanes c = a + sy * (b - a);
    a = dots[4] + o.sx * (dots[5] - dots[4]);
    b = dots[6] + o.sx * (dots[7] - dots[6]);
    const Lanes d = a + sy * (b - a);
    const Lanes r = c + o.sz * (d - c);
    std::memcpy(out, &r, sizeof r);
}

// The y lattice cell of a sample, or INT_MIN where the lanes cannot take it
// (the lattice reduction would change the coordinate, or it is not a number).
inline int laneCell(double y) {
    const double t = y + noise_lattice::kN;
    return std::fabs(t) < 1.0e9 ? static_cast<int>(t) : INT_MIN;
}

// One octave over m samples. Neighbouring samples in one y lattice cell (the
// samples of a column step by a fraction of a cell in the low octaves) share
// the corner terms and go W lanes at a time, a short last group repeating its
// last sample in the spare lanes; a sample alone in its cell goes through
// `one` (octaveNoise).
template <class Lanes, class Octave, class One>
[[gnu::always_inline]] inline void octaveRun(const int* perm, const double* grad, const Octave& o, const double* y,
                                             int m, double* noise, One one) {
    constexpr int W = sizeof(Lanes) / sizeof(double);
    int a = 0;
    while (a < m) {
        const int n = laneCell(y[a]);
        int b = a + 1;
        if (n != INT_MIN)
            while (b < m && laneCell(y[b]) == n)
                ++b;
        if (n == INT_MIN || b - a < 2) {
            for (; a < b; ++a)
                noise[a] = one(y[a]);
            continue;
        }
        CellTerms p;
        cellTerms(perm, grad, o, n, p);
        for (; a + W <= b; a += W)
            cellLanes<Lanes>(p, o, n, y + a, noise + a);
        if (a < b) {
            double ys[W], out[W];
            for (int l = 0; l < W; ++l)
                ys[l] = y[std::min(a + l, b - 1)];
            cellLanes<Lanes>(p, o, n, ys, out);
            for (int l = 0; a < b; ++a, ++l)
                noise[a] = out[l];
        }
    }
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

#if defined(__x86_64__)
void FractalNoiseColumn3D::octaveRunSse2(const Octave& o, const double* y, int m, double* noise) const {
    octaveRun<Lanes2>(perm, grad, o, y, m, noise, [&](double v) { return octaveNoise(o, v); });
}

[[gnu::target("avx2")]] void FractalNoiseColumn3D::octaveRunAvx2(const Octave& o, const double* y, int m,
                                                                 double* noise) const {
    octaveRun<Lanes4>(perm, grad, o, y, m, noise, [&](double v) { return octaveNoise(o, v); });
}

bool FractalNoiseColumn3D::kernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::scalar:
        case Kernel::sse2:
            return true;
        case Kernel::avx2:
            return __builtin_cpu_supports("avx2");
    }
    return false;
}
#else
void FractalNoiseColumn3D::octaveRunSse2(const Octave& o, const double* y, int m, double* noise) const {
    for (int a = 0; a < m; ++a)
        noise[a] = octaveNoise(o, y[a]);
}
void FractalNoiseColumn3D::octaveRunAvx2(const Octave& o, const double* y, int m, double* noise) const {
    octaveRunSse2(o, y, m, noise);
}

bool FractalNoiseColumn3D::kernelAvailable(Kernel kernel) {
    return kernel == Kernel::scalar;
}
#endif

FractalNoiseColumn3D::Kernel FractalNoiseColumn3D::bestKernel() {
    static const Kernel best = kernelAvailable(Kernel::avx2)   ? Kernel::avx2
                               : kernelAvailable(Kernel::sse2) ? Kernel::sse2
                                                               : Kernel::scalar;
    return best;
}

void FractalNoiseColumn3D::octaveBatch(Kernel kernel, const Octave& o, const double* y, int m, double* noise) const {
    switch (kernel) {
        case Kernel::avx2:
            octaveRunAvx2(o, y, m, noise);
            break;
        case Kernel::sse2:
            octaveRunSse2(o, y, m, noise);
            break;
        case Kernel::scalar:
            for (int a = 0; a < m; ++a)
                noise[a] = octaveNoise(o, y[a]);
            break;
    }
}

void FractalNoiseColumn3D::sampleMany(const double* ys, const double* limits, int n, double* values, bool* atLeast,
                                      Kernel kernel) const {
    if (!kernelAvailable(kernel))
        kernel = Kernel::scalar;
    for (int start = 0; start < n; start += kBatch)
        sampleChunk(ys + start, limits + start, std::min(kBatch, n - start), values + start, atLeast + start, kernel);
}

// The loop of sampleUnlessAtLeast turned inside out: octave by octave over
// the samples not yet decided, each keeping its own running sum in the same
// order, so every sample ends with the bits the one-sample path gives.
void FractalNoiseColumn3D::sampleChunk(const double* ys, const double* limits, int n, double* values, bool* atLeast,
                                       Kernel kernel) const {
    double y[kBatch], total[kBatch], proven[kBatch], noise[kBatch];
    int slot[kBatch];
    const bool stoppable = weight > 0.0 && lacunarity >= 0.0;
    for (int k = 0; k < n; ++k) {
        slot[k] = k;
        y[k] = ys[k];
        total[k] = 0.0;
        atLeast[k] = false;
        const double limit = limits[k];
        // NaN never compares: the sample sums every octave.
        proven[k] = stoppable && std::isfinite(limit) && ys[k] >= 0.0
                        ? limit * weight + 1e-9 * (1.0 + std::fabs(limit * weight))
                        : std::nan("");
    }
    int m = n;
    for (int i = 0; i < count && m > 0; ++i) {
        const Octave& o = octave[i];
        int kept = 0;
        for (int a = 0; a < m; ++a) {
            if (total[a] - o.rest >= proven[a]) {
                atLeast[slot[a]] = true;
                continue;
            }
            slot[kept] = slot[a];
            y[kept] = y[a];
            total[kept] = total[a];
            proven[kept] = proven[a];
            ++kept;
        }
        m = kept;
        octaveBatch(kernel, o, y, m, noise);
        for (int a = 0; a < m; ++a) {
            total[a] += noise[a] * o.amplitude;
            y[a] *= lacunarity;
        }
    }
    for (int a = 0; a < m; ++a)
        values[slot[a]] = weight != 0.0 ? total[a] / weight : 0.0;
}
