#include "world/generation/Noise.h"
#include "core/CrtRandom.h"
#include "world/generation/NoiseLattice.h"
#include <cmath>

namespace {
using noise_lattice::lattice;
using noise_lattice::lerp;
using noise_lattice::sCurve;

constexpr int kB = 256;
constexpr int kTableSize = kB + kB + 2;  // 514

int p[kTableSize];
double g1[kTableSize];
double g2[kTableSize][2];
double g3[kTableSize][3];

// Scales a drawn vector to unit length. A drawn zero vector stays zero: its
// lattice points then contribute nothing instead of NaN.
template <int N>
void normalize(double (&v)[N]) {
    double sum = 0.0;
    for (int i = 0; i < N; ++i)
        sum += v[i] * v[i];
    const double length = std::sqrt(sum);
    if (length == 0.0)
        return;
    for (int i = 0; i < N; ++i)
        v[i] = v[i] / length;
}

// The permuted indices of the four (x, y) lattice corners of a cell.
struct Corners {
    int b00, b10, b01, b11;
    Corners(int bx0, int bx1, int by0, int by1) {
        const int i = p[bx0];
        const int j = p[bx1];
        b00 = p[i + by0];
        b10 = p[j + by0];
        b01 = p[i + by1];
        b11 = p[j + by1];
    }
};

inline double finishOctaves(double total, double weight) {
    return weight != 0.0 ? total / weight : 0.0;
}

constexpr int kSharpness[8] = {3, 3, 5, 2, 2, 2, 2, 2};
}

namespace {
// The normalised sum of term(noise, last octave) over the octaves.
template <class Term>
double sumOctaves2D(double x, double y, double persistence, double lacunarity, int octaves, Term term) {
    double total = 0.0, weight = 0.0, amplitude = 1.0;
    for (int i = 0; i < octaves; ++i) {
        total += term(gradientNoise2D(x, y), i == octaves - 1) * amplitude;
        weight += amplitude;
        amplitude *= persistence;
        x *= lacunarity;
        y *= lacunarity;
    }
    return finishOctaves(total, weight);
}
}

void initGradientNoiseFrom(const std::function<int()>& rand) {
    auto draw = [&rand]() { return static_cast<double>(rand() % (kB + kB) - kB) / kB; };
    for (int i = 0; i < kB; ++i) {
        p[i] = i;
        g1[i] = draw();
        for (int j = 0; j < 2; ++j)
            g2[i][j] = draw();
        normalize(g2[i]);
        for (int j = 0; j < 3; ++j)
            g3[i][j] = draw();
        normalize(g3[i]);
    }
    for (int i = kB - 1; i > 0; --i) {
        const int j = rand() % kB;
        const int k = p[i];
        p[i] = p[j];
        p[j] = k;
    }
    for (int i = 0; i < kB + 2; ++i) {
        p[kB + i] = p[i];
        g1[kB + i] = g1[i];
        for (int j = 0; j < 2; ++j)
            g2[kB + i][j] = g2[i][j];
        for (int j = 0; j < 3; ++j)
            g3[kB + i][j] = g3[i][j];
    }
}

void initGradientNoise() {
    initGradientNoiseFrom([] { return crtRand(); });
}

void seedGradientNoise(unsigned seed) {
    crtSrand(seed);
    initGradientNoise();
}

// The corner pairs of a lattice cell go side by side in two lanes: lane
// arithmetic is IEEE double arithmetic lane by lane (the build passes
// -ffp-contract=off), so each lane gives the scalar formula's bits.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Pair __attribute__((vector_size(16)));

double gradientNoise2D(double x, double y) {
    int bx0, bx1, by0, by1;
    double rx0, rx1, ry0, ry1;
    lattice(x, bx0, bx1, rx0, rx1);
    lattice(y, by0, by1, ry0, ry1);

    const auto [b00, b10, b01, b11] = Corners(bx0, bx1, by0, by1);
    const double sx = sCurve(rx0);
    const double sy = sCurve(ry0);

    // Lanes (y0, y1): u = rx0 q0 + ry q1 at the x0 corners, v at the x1 ones.
    const Pair ry = {ry0, ry1};
    const Pair u = rx0 * Pair{g2[b00][0], g2[b01][0]} + ry * Pair{g2[b00][1], g2[b01][1]};
    const Pair v = rx1 * Pair{g2[b10][0], g2[b11][0]} + ry * Pair{g2[b10][1], g2[b11][1]};
    const Pair ab = u + sx * (v - u);
    return lerp(sy, ab[0], ab[1]);
}

double gradientNoise3D(double x, double y, double z) {
    int bx0, bx1, by0, by1, bz0, bz1;
    double rx0, rx1, ry0, ry1, rz0, rz1;
    lattice(x, bx0, bx1, rx0, rx1);
    lattice(y, by0, by1, ry0, ry1);
    lattice(z, bz0, bz1, rz0, rz1);

    const auto [b00, b10, b01, b11] = Corners(bx0, bx1, by0, by1);
    const double sx = sCurve(rx0);
    const double sy = sCurve(ry0);
    const double sz = sCurve(rz0);

    // Lanes (z0, z1). Row b + bz1 holds what row b + bz0 + 1 does (the
    // tables repeat past 256), so a corner's two rows lie side by side.
    const Pair rz = {rz0, rz1};
    auto dot = [&rz](int row, double a, double b) {
        const double* q = &g3[0][0] + 3 * row;
        return (a * Pair{q[0], q[3]} + b * Pair{q[1], q[4]}) + rz * Pair{q[2], q[5]};
    };
    const Pair a = dot(b00 + bz0, rx0, ry0), b = dot(b10 + bz0, rx1, ry0);
    const Pair c = dot(b01 + bz0, rx0, ry1), d = dot(b11 + bz0, rx1, ry1);
    const Pair lower = a + sx * (b - a), upper = c + sx * (d - c);
    const Pair cd = lower + sy * (upper - lower);
    return lerp(sz, cd[0], cd[1]);
}

double fractalNoise2D(double x, double y, double persistence, double lacunarity, int octaves) {
    return sumOctaves2D(x, y, persistence, lacunarity, octaves, [](double n, bool) { return n; });
}

double fractalNoise3D(double x, double y, double z, double persistence, double lacunarity, int octaves) {
    double total = 0.0, weight = 0.0, amplitude = 1.0;
    for (int i = 0; i < octaves; ++i) {
        total += gradientNoise3D(x, y, z) * amplitude;
        weight += amplitude;
        amplitude *= persistence;
        x *= lacunarity;
        y *= lacunarity;
        z *= lacunarity;
    }
    return finishOctaves(total, weight);
}

double bavariaNoise2D(double a, double b, double persistence, double lacunarity, int octaves) {
    double sum = 0.0, weightSum = 0.0, amp = 1.0;
    for (int i = 0; i < octaves; ++i) {
        const double h = kSharpness[i < 8 ? i : 7];
        const double n = gradientNoise2D(a, b);
        amp = amp * persistence;
        const double k = h / persistence;
        double value;
        if (weightSum > 0.001) {
            const double r = sum / weightSum;
            if (r < 0.3) {
                value = (i == octaves - 1) ? n : 0.0;
            } else {
                const double s = 2.0 / (std::exp(-(n * k)) + 1.0) - 1.0;
                if (r < 0.5) {
                    value = s * (r - 0.3) / 0.2;
                } else {
                    const double t =
                        r < 0.7 ? (1.0 - std::fabs(n)) * (r - 0.5) / 0.19999999999999996 : 1.0 - std::fabs(n);
                    value = s + t;
                }
            }
        } else {
            value = 2.0 / (std::exp(-(n * k)) + 1.0) - 1.0;
        }
        sum += value * amp;
        weightSum += amp;
        a *= lacunarity;
        b *= lacunarity;
    }
    return finishOctaves(sum, weightSum);
}

double sandDuneNoise2D(double a, double b, double persistence, double lacunarity, int octaves) {
    return sumOctaves2D(a, b, persistence, lacunarity, octaves,
                        [](double n, bool) { return 1.0 - 2.0 * std::fabs(n); });
}

double mountainsNoise2D(double a, double b, double persistence, double lacunarity, int octaves) {
    return sumOctaves2D(a, b, persistence, lacunarity, octaves,
                        [](double n, bool last) { return last ? 1.0 - std::fabs(n) : 1.0 - 2.0 * std::fabs(n); });
}

const int* gradientPermutation() {
    return p;
}
const double* gradientTable2D() {
    return &g2[0][0];
}
const double* gradientTable3D() {
    return &g3[0][0];
}
