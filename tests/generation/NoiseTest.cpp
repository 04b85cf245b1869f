/*
 * Tests the gradient noise from its seeded tables up to the octave sums and terrain shapes built
 * on it. Seeding fills global permutation and gradient tables, which the noise functions then
 * read, so a test seeds before it samples, and one that installs special tables seeds again
 * afterwards. The three-dimensional noise is also compared exactly with a plain reference written
 * in this file, which uses the same tables.
 */
#include "world/generation/Noise.h"
#include "core/CrtRandom.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The pointer leads to the live table, which the next seeding overwrites, so comparing two seeds
// needs a copy.
std::vector<int> permutationCopy() {
    const int* p = gradientPermutation();
    return std::vector<int>(p, p + 514);
}

TEST(GradientNoise, TablesFollowTheSeedThroughTheRuntimeSequence) {
    seedGradientNoise(42);
    const auto first = permutationCopy();
    seedGradientNoise(7);
    EXPECT_NE(first, permutationCopy());
    seedGradientNoise(42);
    EXPECT_EQ(first, permutationCopy());

    // Entries 0..255 permute 0..255 and 256..513 repeat 0..257.
    std::vector<int> sorted(first.begin(), first.begin() + 256);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(sorted[i], i);
    // The repeated part lets a permuted value plus a lattice index be looked up without wrapping:
    // the largest sum is 255 + 255 = 510, still inside the 514 entries.
    for (int i = 0; i < 258; ++i)
        EXPECT_EQ(first[256 + i], first[i]);

    const double* g2 = gradientTable2D();
    const double* g3 = gradientTable3D();
    // Gradients are unit vectors, stored as two or three consecutive doubles per row. The repeated
    // rows past 255 are checked too, because lookups reach them.
    for (int i = 0; i < 514; ++i) {
        EXPECT_NEAR(std::hypot(g2[2 * i], g2[2 * i + 1]), 1.0, 1e-12);
        EXPECT_NEAR(std::sqrt(g3[3 * i] * g3[3 * i] + g3[3 * i + 1] * g3[3 * i + 1] + g3[3 * i + 2] * g3[3 * i + 2]),
                    1.0, 1e-12);
    }
}

TEST(GradientNoise, DrawOrderMatchesTheRuntimeSequence) {
    // Seed 1 draws 41, 18467, 6334, ...: one value for g1, then x and y of g2.
    seedGradientNoise(1);
    // The first draw, 41, goes to g1. Then 18467 % 512 = 35 gives x = -221 / 256, and 6334 % 512 =
    // 190 gives y = -66 / 256. Drawing in another order would change every table made from a seed.
    const double x = (18467 % 512 - 256) / 256.0, y = (6334 % 512 - 256) / 256.0;
    const double length = std::sqrt(x * x + y * y);
    EXPECT_DOUBLE_EQ(gradientTable2D()[0], x / length);
    EXPECT_DOUBLE_EQ(gradientTable2D()[1], y / length);
}

TEST(GradientNoise, IsZeroOnLatticePoints) {
    seedGradientNoise(12345);
    // At a lattice point the offset to the nearest corner is zero and the blend gives that corner
    // full weight, so the result is exactly 0. The -5000 lies below the lattice's origin at -4096.
    const double points[][3] = {{0, 0, 0}, {1, -3, 5}, {100, 7, -2}, {-50, -50, -50}, {-5000, 4096, 9000}};
    for (const auto& pt : points) {
        EXPECT_EQ(gradientNoise2D(pt[0], pt[1]), 0.0);
        EXPECT_EQ(gradientNoise3D(pt[0], pt[1], pt[2]), 0.0);
    }
    // Guards against noise that is zero everywhere, which would pass the loop above.
    EXPECT_NE(gradientNoise2D(0.3, 0.7), 0.0);
    EXPECT_NE(gradientNoise3D(0.3, 0.7, 0.1), 0.0);
}

TEST(GradientNoise, OctaveSums) {
    seedGradientNoise(12345);
    const double x = 3.37, y = -8.21, z = 0.55;
    for (double persistence : {0.0, 0.5, 3.0})
        for (double lacunarity : {0.5, 2.0}) {
            // With one octave neither persistence nor lacunarity can matter, and dividing by the
            // weight sum of 1 must leave the bits unchanged.
            EXPECT_EQ(fractalNoise2D(x, y, persistence, lacunarity, 1), gradientNoise2D(x, y));
            EXPECT_EQ(fractalNoise3D(x, y, z, persistence, lacunarity, 1), gradientNoise3D(x, y, z));
        }
    // The weights are 1 and 0.5, so the sum is divided by 1.5. The second octave is sampled at
    // doubled coordinates.
    const double two = (gradientNoise2D(x, y) + 0.5 * gradientNoise2D(2 * x, 2 * y)) / 1.5;
    EXPECT_DOUBLE_EQ(fractalNoise2D(x, y, 0.5, 2.0, 2), two);

    // No octaves, or amplitudes that cancel, give 0 rather than 0 / 0.
    for (int octaves : {0, -3}) {
        EXPECT_EQ(fractalNoise2D(x, y, 0.5, 2.0, octaves), 0.0);
        EXPECT_EQ(fractalNoise3D(x, y, z, 0.5, 2.0, octaves), 0.0);
    }
    // The weights 1 and -1 add up to zero, which would otherwise be the divisor.
    EXPECT_EQ(fractalNoise2D(x, y, -1.0, 2.0, 2), 0.0);
}

TEST(GradientNoise, ZeroGradientDrawsGiveZeroNotNaN) {
    // Every draw 256 is the value 0: all gradients are zero vectors.
    initGradientNoiseFrom([] { return 256; });
    for (double t : {0.25, 1.5, -7.75, 123.456}) {
        EXPECT_EQ(gradientNoise2D(t, t * 0.5), 0.0);
        EXPECT_EQ(gradientNoise3D(t, -t, t * 2), 0.0);
    }
    // Puts usable tables back, since the zero gradients would otherwise stay in place for whatever
    // samples next.
    seedGradientNoise(12345);
}

TEST(GradientNoise, FarAndNonFiniteCoordinatesStayDefined) {
    seedGradientNoise(12345);
    // The tables repeat every 256 units, so adding a multiple of 256 must not change the result.
    // At this size a double still holds the added 0.25 exactly.
    const double far = std::ldexp(1.0, 40);  // a multiple of 256
    EXPECT_EQ(gradientNoise2D(far + 0.25, 3.5), gradientNoise2D(0.25, 3.5));
    EXPECT_EQ(gradientNoise3D(0.6, -far - 5000.25, 2.5), gradientNoise3D(0.6, -5000.25, 2.5));
    EXPECT_TRUE(std::isfinite(gradientNoise2D(1e300, NAN)));
    EXPECT_TRUE(std::isfinite(gradientNoise3D(INFINITY, 1.0, -1e200)));
}

// The lattice noise written out corner by corner over the public tables,
// one scalar operation at a time in the order the formula gives.
double textbookNoise3D(double x, double y, double z) {
    const int* p = gradientPermutation();
    const double* g = gradientTable3D();
    auto lattice = [](double v, int& b0, int& b1, double& r0, double& r1) {
        // Reduction comes before the cast because converting a double outside the int range is
        // undefined.
        const double t = reduceNoiseCoordinate(v + 4096.0);
        // The cast truncates and does not floor, so a negative t leaves a negative remainder: t =
        // -0.5 gives n = 0 and r0 = -0.5. The tested noise has to do the same to match.
        const int n = static_cast<int>(t);
        b0 = n & 255;
        b1 = (n + 1) & 255;
        r0 = t - n;
        r1 = r0 - 1.0;
    };
    // Smooth weight that runs from 0 to 1 with zero slope at both ends, so neighbouring cells join
    // without a crease; 0.5 maps to 0.5.
    auto curve = [](double t) { return t * t * (3.0 - 2.0 * t); };
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    int bx0, bx1, by0, by1, bz0, bz1;
    double rx0, rx1, ry0, ry1, rz0, rz1;
    lattice(x, bx0, bx1, rx0, rx1);
    lattice(y, by0, by1, ry0, ry1);
    lattice(z, bz0, bz1, rz0, rz1);
    const int i = p[bx0], j = p[bx1];
    const int b00 = p[i + by0], b10 = p[j + by0], b01 = p[i + by1], b11 = p[j + by1];
    auto dot = [g](int row, double a, double b, double c) {
        // The brackets fix the order of the additions. Floating-point addition is not associative,
        // and another grouping could change the last bit.
        return (a * g[3 * row] + b * g[3 * row + 1]) + c * g[3 * row + 2];
    };
    const double sx = curve(rx0), sy = curve(ry0), sz = curve(rz0);
    const double a0 = lerp(sx, dot(b00 + bz0, rx0, ry0, rz0), dot(b10 + bz0, rx1, ry0, rz0));
    const double b0 = lerp(sx, dot(b01 + bz0, rx0, ry1, rz0), dot(b11 + bz0, rx1, ry1, rz0));
    const double a1 = lerp(sx, dot(b00 + bz1, rx0, ry0, rz1), dot(b10 + bz1, rx1, ry0, rz1));
    const double b1 = lerp(sx, dot(b01 + bz1, rx0, ry1, rz1), dot(b11 + bz1, rx1, ry1, rz1));
    // Blends along x first, then y, then z. Any other order is equal on paper but may round
    // differently.
    return lerp(sz, lerp(sy, a0, b0), lerp(sy, a1, b1));
}

TEST(GradientNoise, PointNoiseGivesTheTextbookBits) {
    // Random points, points whose lattice index is 255 on each axis (the
    // next corner wraps to 0), negative and far coordinates.
    std::vector<std::array<double, 3>> points;
    std::uint32_t state = 12345;
    auto next = [&state] {
        // The unsigned product wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform. Dropping 8 bits leaves 24, and dividing by 2^24 gives values from 0 up
        // to but not including 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    for (int k = 0; k < 20000; ++k)
        points.push_back({(next() - 0.5) * 9000.0, (next() - 0.5) * 9000.0, (next() - 0.5) * 9000.0});
    // This is -2049; shifted by 4096 it becomes 2047, and 2047 & 255 = 255.
    const double edge = 255.0 - 4096.0 + 256.0 * 7;  // lattice index 255
    for (double f : {0.001, 0.5, 0.999})
        for (int axis = 0; axis < 3; ++axis) {
            std::array<double, 3> q = {0.3, 0.6, 0.9};
            q[static_cast<std::size_t>(axis)] = edge + f;
            points.push_back(q);
        }
    points.push_back({edge + 0.25, edge + 0.5, edge + 0.75});
    points.push_back({-4096.5, -5000.25, -3.75});
    points.push_back({std::ldexp(1.0, 40) + 0.25, 2.5, -std::ldexp(1.0, 35) - 0.75});
    // Past the reduction's bound (1e9) but within the int range, and at its edge.
    points.push_back({1.5e9 + 0.375, -1.25e9 - 0.625, 2.0e9 + 0.125});
    // The last coordinate shifts back to 2147483646.5, whose whole part is one below the largest
    // int, so n + 1 still fits.
    points.push_back({1.0e9 - 4096.0 + 0.5, -1.0e9 - 4096.0 - 0.5, 2147483647.0 - 4096.0 - 0.5});
    for (unsigned seed : {1u, 424242u}) {
        seedGradientNoise(seed);
        for (const auto& q : points) {
            const double expected = textbookNoise3D(q[0], q[1], q[2]);
            // Compared with exact equality on purpose: a faster evaluation must not alter even the
            // last bit.
            ASSERT_EQ(gradientNoise3D(q[0], q[1], q[2]), expected) << q[0] << " " << q[1] << " " << q[2];
            ASSERT_EQ(fractalNoise3D(q[0], q[1], q[2], 0.5, 2.0, 1), expected);
        }
    }
    seedGradientNoise(12345);
}

TEST(TerrainShapes, FirstOctaveFormsAndLongSharpnessTable) {
    seedGradientNoise(12345);
    const double x = 0.41, y = 1.73;
    const double n = gradientNoise2D(x, y);
    EXPECT_DOUBLE_EQ(sandDuneNoise2D(x, y, 0.5, 2.0, 1), 1.0 - 2.0 * std::fabs(n));
    EXPECT_DOUBLE_EQ(mountainsNoise2D(x, y, 0.5, 2.0, 1), 1.0 - std::fabs(n));
    // First octave: sharpness 3 over the persistence.
    EXPECT_DOUBLE_EQ(bavariaNoise2D(x, y, 0.5, 2.0, 1), 2.0 / (std::exp(-(n * 6.0)) + 1.0) - 1.0);

    // More octaves than sharpness entries reuse the last one.
    for (int octaves : {8, 9, 12, 40})
        EXPECT_TRUE(std::isfinite(bavariaNoise2D(x, y, 0.5, 2.0, octaves)));
    for (int octaves : {0, -1}) {
        EXPECT_EQ(bavariaNoise2D(x, y, 0.5, 2.0, octaves), 0.0);
        EXPECT_EQ(sandDuneNoise2D(x, y, 0.5, 2.0, octaves), 0.0);
        EXPECT_EQ(mountainsNoise2D(x, y, 0.5, 2.0, octaves), 0.0);
    }
    // A persistence of 0 would make the sharpness a division by zero; the expected result is flat
    // 0.
    EXPECT_EQ(bavariaNoise2D(x, y, 0.0, 2.0, 4), 0.0);
}

}  // namespace
