#include "world/generation/FractalNoiseColumn.h"
#include "world/generation/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct ColumnCase {
    double x, z, persistence, lacunarity;
    int octaves;
};

// Negative and far coordinates, odd octave counts, a persistence above one
// and a negative one (alternating signs), and no octaves at all.
const ColumnCase kCases[] = {
    {0.37, -12.81, 0.5, 2.0, 6},   {-4095.5, 77.25, 0.5, 2.0, 6}, {1.0e9, 3.5, 0.5, 2.0, 5},
    {12.5, 0.0, 0.7, 1.9, 9},      {3.0, 4.0, 1.3, 2.0, 4},       {0.1, 0.2, -0.6, 2.0, 7},
    {250.125, 99.75, 0.5, 2.0, 1}, {8.0, 8.0, 0.5, 2.0, 0},       {-0.75, 5.5, 0.5, 3.0, 64},
};

TEST(FractalNoiseColumn, GivesTheBitsOfThePointSumAndStopsOnlyWhenProven) {
    seedGradientNoise(20260101);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> ys(-300.0, 300.0);
    for (const ColumnCase& c : kCases) {
        const FractalNoiseColumn3D column(c.x, c.z, c.persistence, c.lacunarity, c.octaves);
        int stopped = 0;
        for (int k = 0; k < 400; ++k) {
            const double y = k < 8 ? double(k) : ys(random);  // lattice points first
            const double point = fractalNoise3D(c.x, y, c.z, c.persistence, c.lacunarity, c.octaves);
            ASSERT_TRUE(sameBits(column.sample(y), point)) << c.x << " " << y << " " << c.z;
            for (double limit : {-0.4, -0.05, 0.0, 0.1, 0.35}) {
                double value = 99.0;
                if (column.sampleUnlessAtLeast(y, limit, value)) {
                    ASSERT_TRUE(sameBits(value, point)) << y << " " << limit;
                } else {
                    ASSERT_GE(y, 0.0) << "below the lattice's zero no bound holds";
                    ASSERT_GE(point, limit) << c.x << " " << y << " " << c.z;
                    ++stopped;
                }
            }
        }
        if (c.octaves > 1 && c.persistence == 0.5 && c.x > -100.0) {  // far below zero nothing is bounded
            EXPECT_GT(stopped, 0) << "the early stop never fired for x " << c.x;
        }
    }
}

TEST(FractalNoiseColumn, OctaveBoundHoldsOverTheLattice) {
    // The bound depends on the x and z fractions only; the y fraction is
    // free. It holds above the lattice's zero (-4096 on each axis).
    for (unsigned seed : {1u, 424242u, 20261216u}) {
        seedGradientNoise(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> coordinate(-4000.0, 4000.0);
        double worst = 0.0;
        for (int k = 0; k < 200000; ++k) {
            const double x = coordinate(random), y = coordinate(random), z = coordinate(random);
            const double fx = (x + 4096.0) - std::floor(x + 4096.0), fz = (z + 4096.0) - std::floor(z + 4096.0);
            const double n = gradientNoise3D(x, y, z);
            const double bound = FractalNoiseColumn3D::octaveBound(fx, fz);
            ASSERT_LE(std::fabs(n), bound) << x << " " << y << " " << z;
            worst = std::max(worst, std::fabs(n) / bound);
        }
        EXPECT_GT(worst, 0.5) << "a bound this loose would stop few sums";
    }
    // sqrt(3) / 2 at the cube centre, and nothing looser anywhere.
    EXPECT_NEAR(FractalNoiseColumn3D::octaveBound(0.5, 0.5), std::sqrt(3.0) / 2.0, 1e-8);
    for (double f = 0.0; f < 1.0; f += 1.0 / 512.0)
        EXPECT_LE(FractalNoiseColumn3D::octaveBound(f, 1.0 - f), std::sqrt(3.0) / 2.0 + 1e-8) << f;
}

}  // namespace
