#pragma once

// fractalNoise3D along one vertical line: the x and z halves of every
// octave's lattice are worked out once for the column, and a sample can stop
// summing octaves as soon as the octaves left cannot bring it below a limit.
// Every value it returns has the bits fractalNoise3D gives for the same
// arguments.
class FractalNoiseColumn3D {
public:
    FractalNoiseColumn3D(double x, double z, double persistence, double lacunarity, int octaves);

    // fractalNoise3D(x, y, z, persistence, lacunarity, octaves).
    double sample(double y) const;
    // False, leaving `value` unset, when the octaves summed so far prove the
    // sample is at least `limit`; otherwise true with value = sample(y).
    bool sampleUnlessAtLeast(double y, double limit, double& value) const;

    // An upper bound of |gradientNoise3D| anywhere in a lattice cell whose x
    // and z fractions are fx and fz (the y fraction unknown), for points
    // whose coordinates are all above -4096. The early stop only uses it
    // there (a y below 0 always sums every octave).
    static double octaveBound(double fx, double fz);

    // How a batch works out one octave: one sample at a time, or four lanes
    // at once (SSE2, the x86-64 baseline; AVX2 with gathers where the
    // processor has it). Every kernel gives the same bits.
    enum class Kernel { scalar, sse2, avx2 };
    static bool kernelAvailable(Kernel kernel);
    static Kernel bestKernel();  // chosen once from the processor

    // For each k < n, as sampleUnlessAtLeast(ys[k], limits[k], values[k]):
    // atLeast[k] is true (values[k] untouched) when the sample is proven at
    // least limits[k]; a limit of +infinity never stops, giving sample(ys[k]).
    // The octaves go over the still undecided samples together. An
    // unavailable kernel falls back to the scalar one.
    void sampleMany(const double* ys, const double* limits, int n, double* values, bool* atLeast,
                    Kernel kernel = bestKernel()) const;

private:
    static constexpr int kMaxOctaves = 64;
    static constexpr int kBatch = 64;  // samples worked on together
    struct Octave {
        int px0, px1;  // permutation entries of the x lattice points
        int bz0, bz1;
        double rx0, rx1, rz0, rz1, sx, sz;
        double amplitude;
        double rest;  // bound of |sum of amplitude * noise| over this octave and the later ones
    };
    double octaveNoise(const Octave& o, double y) const;
    void sampleChunk(const double* ys, const double* limits, int n, double* values, bool* atLeast, Kernel kernel) const;
    // noise[a] = octaveNoise(o, y[a]) for a < m, in lanes where the kernel has them.
    void octaveBatch(Kernel kernel, const Octave& o, const double* y, int m, double* noise) const;
    void octaveRunSse2(const Octave& o, const double* y, int m, double* noise) const;
    void octaveRunAvx2(const Octave& o, const double* y, int m, double* noise) const;

    const int* perm;
    const double* grad;
    double lacunarity;
    double weight = 0.0;
    int count = 0;
    Octave octave[kMaxOctaves];
};
