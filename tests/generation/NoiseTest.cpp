#include "world/generation/Noise.h"
#include "core/CrtRandom.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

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
    for (int i = 0; i < 258; ++i)
        EXPECT_EQ(first[256 + i], first[i]);

    const double* g2 = gradientTable2D();
    const double* g3 = gradientTable3D();
    for (int i = 0; i < 514; ++i) {
        EXPECT_NEAR(std::hypot(g2[2 * i], g2[2 * i + 1]), 1.0, 1e-12);
        EXPECT_NEAR(std::sqrt(g3[3 * i] * g3[3 * i] + g3[3 * i + 1] * g3[3 * i + 1] + g3[3 * i + 2] * g3[3 * i + 2]),
                    1.0, 1e-12);
    }
}

TEST(GradientNoise, DrawOrderMatchesTheRuntimeSequence) {
    // Seed 1 draws 41, 18467, 6334, ...: one value for g1, then x and y of g2.
    seedGradientNoise(1);
    const double x = (18467 % 512 - 256) / 256.0, y = (6334 % 512 - 256) / 256.0;
    const double length = std::sqrt(x * x + y * y);
    EXPECT_DOUBLE_EQ(gradientTable2D()[0], x / length);
    EXPECT_DOUBLE_EQ(gradientTable2D()[1], y / length);
}

TEST(GradientNoise, IsZeroOnLatticePoints) {
    seedGradientNoise(12345);
    const double points[][3] = {{0, 0, 0}, {1, -3, 5}, {100, 7, -2}, {-50, -50, -50}, {-5000, 4096, 9000}};
    for (const auto& pt : points) {
        EXPECT_EQ(gradientNoise2D(pt[0], pt[1]), 0.0);
        EXPECT_EQ(gradientNoise3D(pt[0], pt[1], pt[2]), 0.0);
    }
    EXPECT_NE(gradientNoise2D(0.3, 0.7), 0.0);
    EXPECT_NE(gradientNoise3D(0.3, 0.7, 0.1), 0.0);
}

TEST(GradientNoise, OctaveSums) {
    seedGradientNoise(12345);
    const double x = 3.37, y = -8.21, z = 0.55;
    for (double persistence : {0.0, 0.5, 3.0})
        for (double lacunarity : {0.5, 2.0}) {
            EXPECT_EQ(fractalNoise2D(x, y, persistence, lacunarity, 1), gradientNoise2D(x, y));
            EXPECT_EQ(fractalNoise3D(x, y, z, persistence, lacunarity, 1), gradientNoise3D(x, y, z));
        }
    const double two = (gradientNoise2D(x, y) + 0.5 * gradientNoise2D(2 * x, 2 * y)) / 1.5;
    EXPECT_DOUBLE_EQ(fractalNoise2D(x, y, 0.5, 2.0, 2), two);

    // No octaves, or amplitudes that cancel, give 0 rather than 0 / 0.
    for (int octaves : {0, -3}) {
        EXPECT_EQ(fractalNoise2D(x, y, 0.5, 2.0, octaves), 0.0);
        EXPECT_EQ(fractalNoise3D(x, y, z, 0.5, 2.0, octaves), 0.0);
    }
    EXPECT_EQ(fractalNoise2D(x, y, -1.0, 2.0, 2), 0.0);
}

TEST(GradientNoise, ZeroGradientDrawsGiveZeroNotNaN) {
    // Every draw 256 is the value 0: all gradients are zero vectors.
    initGradientNoiseFrom([] { return 256; });
    for (double t : {0.25, 1.5, -7.75, 123.456}) {
        EXPECT_EQ(gradientNoise2D(t, t * 0.5), 0.0);
        EXPECT_EQ(gradientNoise3D(t, -t, t * 2), 0.0);
    }
    seedGradientNoise(12345);
}

TEST(GradientNoise, FarAndNonFiniteCoordinatesStayDefined) {
    seedGradientNoise(12345);
    const double far = std::ldexp(1.0, 40);  // a multiple of 256
    EXPECT_EQ(gradientNoise2D(far + 0.25, 3.5), gradientNoise2D(0.25, 3.5));
    EXPECT_EQ(gradientNoise3D(0.6, -far - 5000.25, 2.5), gradientNoise3D(0.6, -5000.25, 2.5));
    EXPECT_TRUE(std::isfinite(gradientNoise2D(1e300, NAN)));
    EXPECT_TRUE(std::isfinite(gradientNoise3D(INFINITY, 1.0, -1e200)));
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
    EXPECT_EQ(bavariaNoise2D(x, y, 0.0, 2.0, 4), 0.0);
}

}  // namespace
