#pragma once
#include <cmath>
#include <functional>

// Gradient noise over process-wide tables drawn from the world seed, and its
// octave sums. The tables are rebuilt on the main thread when a seed is set,
// before any cell is built; afterwards every function here only reads them
// and may run on any number of threads at once. Nothing here allocates.

// Rebuilds the tables from the calling thread's C-runtime sequence
// (crtSrand/crtRand, core/CrtRandom.h). Seed it first.
void initGradientNoise();
// crtSrand(seed) followed by initGradientNoise().
void seedGradientNoise(unsigned seed);
// Rebuilds the tables from any source of draws in 0..32767 (tests).
void initGradientNoiseFrom(const std::function<int()>& rand);

double gradientNoise2D(double x, double y);
double gradientNoise3D(double x, double y, double z);

// Normalised octave sums: the persistence scales the amplitude from one
// octave to the next, the lacunarity the coordinates. No octaves (or a zero
// total amplitude) gives 0.
double fractalNoise2D(double x, double y, double persistence, double lacunarity, int octaves);
double fractalNoise3D(double x, double y, double z, double persistence, double lacunarity, int octaves);

// The terrain shapes of geomes, each over gradientNoise2D. Sharpness is read
// per octave from an eight-entry table; later octaves reuse its last entry.
double bavariaNoise2D(double x, double y, double persistence, double lacunarity, int octaves);
double sandDuneNoise2D(double x, double y, double persistence, double lacunarity, int octaves);
double mountainsNoise2D(double x, double y, double persistence, double lacunarity, int octaves);

// Read-only views of the tables (golden tests, diagnostics).
const int* gradientPermutation();  // 514 entries
const double* gradientTable2D();   // 514 x 2
const double* gradientTable3D();   // 514 x 3

// Lattice noise only uses a coordinate's whole part modulo 256 and its
// fraction: far coordinates (extreme generation values) are reduced so the
// integer conversion stays defined and the result is the same; non-finite
// ones sit on a lattice point.
inline double reduceNoiseCoordinate(double v) {
    if (std::fabs(v) < 1.0e9)
        return v;
    return std::isfinite(v) ? std::fmod(v, 256.0) : 0.0;
}
