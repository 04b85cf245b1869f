#include "world/generation/Noise.h"
#include "core/CrtRandom.h"
#include "world/generation/NoiseLattice.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

// Vectors stay inside this file's functions; none crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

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

// The corner pairs of a lattice cell go side by side in two lanes: lane
// arithmetic is IEEE double arithmetic lane by lane (the build passes
// -ffp-contract=off), so each lane gives the scalar formula's bits.
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

// Row r of g3 beside row r + 1, component by component. A lattice point's
// two z corners are rows b + bz0 and b + bz1 = b + bz0 + 1 (the tables
// repeat past 256), so each component of both loads as one aligned pair.
// A spare pair goes first so that any row's pair can also be read as the
// top half of 32 bytes.
struct {
    Pair spare;
    Pair rows[kTableSize - 1][3];
} g3zPadded;
auto& g3z = g3zPadded.rows;
// p[k] as a byte offset into g3z, for the kernel that addresses rows itself.
std::uint32_t g3zOffset[kTableSize];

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
    for (int r = 0; r + 1 < kTableSize; ++r)
        for (int j = 0; j < 3; ++j)
            g3z[r][j] = Pair{g3[r][j], g3[r + 1][j]};
    for (int k = 0; k < kTableSize; ++k)
        g3zOffset[k] = static_cast<std::uint32_t>(p[k]) * sizeof g3z[0];
}

void initGradientNoise() {
    initGradientNoiseFrom([] { return crtRand(); });
}

void seedGradientNoise(unsigned seed) {
    crtSrand(seed);
    initGradientNoise();
}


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

namespace {
// Both kernels below do the same operations on the same values in the same
// order, lane by lane, so they give the same bits; the wider one only packs
// four of the dot products into one register.
struct Lattice3D {
    int b00, b10, b01, b11, bz0;
    double rx0, rx1, ry0, ry1, rz0, rz1, sx, sy, sz;
    Lattice3D(double x, double y, double z) {
        int bx0, bx1, by0, by1, bz1;
        lattice(x, bx0, bx1, rx0, rx1);
        lattice(y, by0, by1, ry0, ry1);
        lattice(z, bz0, bz1, rz0, rz1);
        const Corners c(bx0, bx1, by0, by1);
        b00 = c.b00;
        b10 = c.b10;
        b01 = c.b01;
        b11 = c.b11;
        sx = sCurve(rx0);
        sy = sCurve(ry0);
        sz = sCurve(rz0);
    }
};

// Lanes (z0, z1): each corner's dot product for both z corners at once.
double gradientNoise3DPairs(double x, double y, double z) {
    const Lattice3D l(x, y, z);
    const Pair rz = {l.rz0, l.rz1};
    auto dot = [&rz](int row, double a, double b) {
        const Pair* q = g3z[row];
        return (a * q[0] + b * q[1]) + rz * q[2];
    };
    const Pair a = dot(l.b00 + l.bz0, l.rx0, l.ry0), b = dot(l.b10 + l.bz0, l.rx1, l.ry0);
    const Pair c = dot(l.b01 + l.bz0, l.rx0, l.ry1), d = dot(l.b11 + l.bz0, l.rx1, l.ry1);
    const Pair lower = a + l.sx * (b - a), upper = c + l.sx * (d - c);
    const Pair cd = lower + l.sy * (upper - lower);
    return lerp(l.sz, cd[0], cd[1]);
}

// Two rows' pairs side by side: (low's pair, high's pair). A blend with the
// 32 bytes ending at high's pair runs on any vector pipe, an insert only on
// the shuffle ones.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d joinPairs(const double* low, const double* high) {
    return _mm256_blend_pd(_mm256_castpd128_pd256(_mm_load_pd(low)), _mm256_loadu_pd(high - 2), 0xC);
}

// The dot products (rx q0 + ry q1) + rz q2 of two lattice points' z pairs.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d quadDots(const double* y0, const double* y1, __m256d rx,
                                                                     __m256d ry, __m256d rz) {
    const __m256d xy =
        _mm256_add_pd(_mm256_mul_pd(rx, joinPairs(y0, y1)), _mm256_mul_pd(ry, joinPairs(y0 + 2, y1 + 2)));
    return _mm256_add_pd(xy, _mm256_mul_pd(rz, joinPairs(y0 + 4, y1 + 4)));
}

// t * t * (3 - 2 t), lane by lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sCurves(__m256d t) {
    return _mm256_mul_pd(_mm256_mul_pd(t, t), _mm256_sub_pd(_mm256_set1_pd(3.0), _mm256_mul_pd(_mm256_set1_pd(2.0), t)));
}

// Lanes (y0 z0, y0 z1, y1 z0, y1 z1): the x0 corners in one register, the
// x1 corners in another, so the x step is one operation for all four. Each
// coordinate is broadcast once and its lattice worked out in the lanes that
// use it, so no shuffle sits between the lattice and the dot products. A
// coordinate outside the int range, or one that is not a number, goes the
// two-lane way, which reduces it.
[[gnu::target("avx2"), gnu::always_inline]] inline double quadsKernel(double x, double y, double z) {
    const __m256d kN = _mm256_set1_pd(noise_lattice::kN);
    const __m256d tx = _mm256_add_pd(_mm256_set1_pd(x), kN);
    const __m256d ty = _mm256_add_pd(_mm256_set1_pd(y), kN);
    const __m256d tz = _mm256_add_pd(_mm256_set1_pd(z), kN);
    // A coordinate past the int range, or not a number, converts to INT_MIN.
    // One within it needs no reduction even past 1e9: the reduction only
    // takes whole multiples of 256, which change neither the lattice index's
    // low byte nor the (exact) fraction.
    const int nx = _mm_cvttsd_si32(_mm256_castpd256_pd128(tx));
    const int ny = _mm_cvttsd_si32(_mm256_castpd256_pd128(ty));
    const int nz = _mm_cvttsd_si32(_mm256_castpd256_pd128(tz));
    if ((nx == INT_MIN) | (ny == INT_MIN) | (nz == INT_MIN)) [[unlikely]]
        return gradientNoise3DPairs(x, y, z);
    // Within the int range the whole part as a double is the truncation, so
    // the fractions need not wait for the conversions above.
    constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m256d rx0 = _mm256_sub_pd(tx, _mm256_round_pd(tx, kTrunc));
    const __m256d rx1 = _mm256_sub_pd(rx0, _mm256_set1_pd(1.0));
    // (ry0, ry0, ry1, ry1) and (rz0, rz1, rz0, rz1); subtracting zero keeps a value's bits.
    const __m256d ry = _mm256_sub_pd(_mm256_sub_pd(ty, _mm256_round_pd(ty, kTrunc)), _mm256_set_pd(1.0, 1.0, 0.0, 0.0));
    const __m256d rz = _mm256_sub_pd(_mm256_sub_pd(tz, _mm256_round_pd(tz, kTrunc)), _mm256_set_pd(1.0, 0.0, 1.0, 0.0));
    // Lattice indices are the low bytes. The index past a lattice point is
    // taken as one more, not wrapped: the tables repeat past 256.
    const unsigned bx0 = static_cast<unsigned>(nx) & 255u;
    const unsigned by0 = static_cast<unsigned>(ny) & 255u;
    const unsigned bz0 = (static_cast<unsigned>(nz) & 255u) * sizeof g3z[0];
    // Neighbouring entries load as one word: p[bx0] and p[bx0 + 1], then
    // the row offsets of each x corner's two y corners.
    std::uint64_t pp, offsetsAC, offsetsBD;
    std::memcpy(&pp, &p[bx0], sizeof pp);
    const unsigned i = static_cast<unsigned>(pp) + by0, j = static_cast<unsigned>(pp >> 32) + by0;
    std::memcpy(&offsetsAC, &g3zOffset[i], sizeof offsetsAC);
    std::memcpy(&offsetsBD, &g3zOffset[j], sizeof offsetsBD);
    const char* rows = reinterpret_cast<const char*>(&g3z[0][0]) + bz0;
    const double* rowA = reinterpret_cast<const double*>(rows + static_cast<std::uint32_t>(offsetsAC));
    const double* rowB = reinterpret_cast<const double*>(rows + static_cast<std::uint32_t>(offsetsBD));
    const double* rowC = reinterpret_cast<const double*>(rows + (offsetsAC >> 32));
    const double* rowD = reinterpret_cast<const double*>(rows + (offsetsBD >> 32));
    const __m256d ac = quadDots(rowA, rowC, rx0, ry, rz);
    const __m256d bd = quadDots(rowB, rowD, rx1, ry, rz);
    const __m256d lowerUpper = _mm256_add_pd(ac, _mm256_mul_pd(sCurves(rx0), _mm256_sub_pd(bd, ac)));
    const __m128d lower = _mm256_castpd256_pd128(lowerUpper), upper = _mm256_extractf128_pd(lowerUpper, 1);
    // (sy, sy, sz, -), the curves of (ry0, ry0, rz0, -).
    const __m256d syz = sCurves(_mm256_blend_pd(ry, rz, 0x4));
    const __m128d sy = _mm256_castpd256_pd128(syz);
    const __m128d cd = _mm_add_pd(lower, _mm_mul_pd(sy, _mm_sub_pd(upper, lower)));
    const double cd0 = _mm_cvtsd_f64(cd), cd1 = _mm_cvtsd_f64(_mm_unpackhi_pd(cd, cd));
    return lerp(_mm_cvtsd_f64(_mm256_extractf128_pd(syz, 1)), cd0, cd1);
}

[[gnu::target("avx2")]] double gradientNoise3DQuads(double x, double y, double z) {
    return quadsKernel(x, y, z);
}

// fractalNoise3D with the kernel inlined into its octave loop.
[[gnu::target("avx2")]] double fractalNoise3DQuads(double x, double y, double z, double persistence,
                                                   double lacunarity, int octaves) {
    double total = 0.0, weight = 0.0, amplitude = 1.0;
    for (int i = 0; i < octaves; ++i) {
        total += quadsKernel(x, y, z) * amplitude;
        weight += amplitude;
        amplitude *= persistence;
        x *= lacunarity;
        y *= lacunarity;
        z *= lacunarity;
    }
    return finishOctaves(total, weight);
}

// Constant-initialised to the baseline kernels, so a call made before the
// processor check below has run still works (and gives the same bits).
double (*noise3DKernel)(double, double, double) = gradientNoise3DPairs;
double (*fractal3DKernel)(double, double, double, double, double, int) = nullptr;
[[maybe_unused]] const bool kKernelPicked = [] {
    if (__builtin_cpu_supports("avx2")) {
        noise3DKernel = gradientNoise3DQuads;
        fractal3DKernel = fractalNoise3DQuads;
    }
    return true;
}();
}  // namespace

double gradientNoise3D(double x, double y, double z) {
    return noise3DKernel(x, y, z);
}

double fractalNoise2D(double x, double y, double persistence, double lacunarity, int octaves) {
    return sumOctaves2D(x, y, persistence, lacunarity, octaves, [](double n, bool) { return n; });
}

double fractalNoise3D(double x, double y, double z, double persistence, double lacunarity, int octaves) {
    if (fractal3DKernel)
        return fractal3DKernel(x, y, z, persistence, lacunarity, octaves);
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
