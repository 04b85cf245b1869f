/*
 * Checks a noise column, which fixes x, z and the octave settings once and is then sampled at many
 * heights, against the plain point functions. Results must match bit for bit, whether taken
 * singly, with an early stop at a limit, or in batches on each kernel the machine offers. The
 * early stop rests on a bound for a single octave, and the last test checks that bound on its own
 * over random points. The noise tables are global, so a column is built and compared under one
 * seed.
 */
#include "world/generation/FractalNoiseColumn.h"
#include "world/generation/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Compares representations, not values: unlike ==, this tells 0.0 from -0.0 and accepts two NaNs
// with the same bits.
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
                // A value no noise sum reaches, so a call that returns true without writing its
                // result fails the comparison below.
                double value = 99.0;
                // True means the full sum was computed and stored. False means the sum was proven
                // to reach the limit, so the point value must be at least that limit.
                if (column.sampleUnlessAtLeast(y, limit, value)) {
                    ASSERT_TRUE(sameBits(value, point)) << y << " " << limit;
                } else {
                    ASSERT_GE(y, 0.0) << "below the lattice's zero no bound holds";
                    ASSERT_GE(point, limit) << c.x << " " << y << " " << c.z;
                    ++stopped;
                }
            }
        }
        // A single octave leaves nothing to skip, so only sums of several octaves are required to
        // stop early at least once.
        if (c.octaves > 1 && c.persistence == 0.5 && c.x > -100.0) {  // far below zero nothing is bounded
            EXPECT_GT(stopped, 0) << "the early stop never fired for x " << c.x;
        }
    }
}

TEST(FractalNoiseColumn, BatchesGiveTheOneSampleBitsOnEveryKernel) {
    using Kernel = FractalNoiseColumn3D::Kernel;
    seedGradientNoise(20261216);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> ys(-50.0, 400.0);
    // More samples than one chunk holds, lattice points, a sample past the
    // lanes' exact range, NaN, and limits that never stop (infinite, NaN).
    std::vector<double> y, limit;
    for (int k = 0; k < 157; ++k) {
        y.push_back(k < 6 ? double(k) : ys(random));
        const double limits[] = {-0.4, -0.05, 0.0, 0.1, 0.35, HUGE_VAL, std::nan("")};
        // The limits repeat every seven samples. Samples 40 and 41 thus get the infinite and the
        // NaN limit, so the two far heights set below are summed in full and compared. Sample 77
        // pairs a NaN height with the limit -0.4.
        limit.push_back(limits[k % 7]);
    }
    y[40] = 3.0e9;
    y[41] = -2.5e9;
    y[77] = std::nan("");
    std::vector<Kernel> kernels = {Kernel::scalar};
    // A kernel the processor lacks is left out, since running its instructions would crash the
    // test.
    for (Kernel k : {Kernel::sse2, Kernel::avx2})
        if (FractalNoiseColumn3D::kernelAvailable(k))
            kernels.push_back(k);
    for (const ColumnCase& c : kCases) {
        const FractalNoiseColumn3D column(c.x, c.z, c.persistence, c.lacunarity, c.octaves);
        for (Kernel kernel : kernels) {
            // The counts cover an empty batch, one too short for a group of four doubles, exactly
            // one such group, and 157 = 39 * 4 + 1, which leaves a single sample over.
            for (int n : {0, 3, 4, 64, 157}) {
                std::vector<double> values(n, 99.0);
                // A plain array is needed because std::vector<bool> packs its bits and cannot
                // supply a bool pointer. The extra element keeps the array non-empty when n is 0.
                std::unique_ptr<bool[]> atLeast(new bool[n + 1]);
                column.sampleMany(y.data(), limit.data(), n, values.data(), atLeast.get(), kernel);
                for (int k = 0; k < n; ++k) {
                    double one = 99.0;
                    // The batch flag has the opposite sense of the single call's result, hence the
                    // negation. For a decided sample the stored value is not compared.
                    const bool decided = !column.sampleUnlessAtLeast(y[k], limit[k], one);
                    ASSERT_EQ(atLeast[k], decided) << c.x << " kernel " << int(kernel) << " sample " << k;
                    if (!decided) {
                        ASSERT_TRUE(sameBits(values[k], one))
                            << c.x << " kernel " << int(kernel) << " y " << y[k] << " limit " << limit[k];
                    }
                }
            }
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
            // The shift by 4096 keeps the sum positive for this range, so the fraction is measured
            // from the lower lattice point: x = -0.25 gives 4095.75 and a fraction of 0.75.
            const double fx = (x + 4096.0) - std::floor(x + 4096.0), fz = (z + 4096.0) - std::floor(z + 4096.0);
            const double n = gradientNoise3D(x, y, z);
            const double bound = FractalNoiseColumn3D::octaveBound(fx, fz);
            ASSERT_LE(std::fabs(n), bound) << x << " " << y << " " << z;
            // Tracks how close the noise comes to its bound. A huge bound would pass the assertion
            // above but fail the check after the loop.
            worst = std::max(worst, std::fabs(n) / bound);
        }
        EXPECT_GT(worst, 0.5) << "a bound this loose would stop few sums";
    }
    // sqrt(3) / 2 at the cube centre, and nothing looser anywhere.
    EXPECT_NEAR(FractalNoiseColumn3D::octaveBound(0.5, 0.5), std::sqrt(3.0) / 2.0, 1e-8);
    // Steps of 1/512 are exact in binary, so the walk along this diagonal hits the centre, f =
    // 0.5, precisely.
    for (double f = 0.0; f < 1.0; f += 1.0 / 512.0)
        EXPECT_LE(FractalNoiseColumn3D::octaveBound(f, 1.0 - f), std::sqrt(3.0) / 2.0 + 1e-8) << f;
}

}  // namespace
