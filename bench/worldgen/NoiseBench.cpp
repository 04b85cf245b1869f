// Single-thread throughput of the noise and of the generator's column
// queries, the hot path of cell building. Run from any folder; it reads the
// shipped generation and material files.
#include "core/GameConfig.h"
#include "world/generation/Biome.h"
#include "world/generation/FractalNoiseColumn.h"
#include "world/generation/Material.h"
#include "world/generation/MaterialTable.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct World {
    World() : config(GameConfig::DefaultsOnly{}) {
        seedGradientNoise(20261216u);
        materials.loadFile(VORRICK_SOURCE_DIR L"/Assets/Data/materials.txt");
        config.fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
        config.searchFolders.clear();
        generator = std::make_unique<TerrainGenerator>(&materials, &config, 5);
        generator->load(L"Creative", 1);
    }
    MaterialTable materials;
    GameConfig config;
    std::unique_ptr<TerrainGenerator> generator;
};

World& world() {
    static World w;
    return w;
}

// Samples along a line. Each call is one sample; a fractal sample sums
// `octaves` noise evaluations, so both rates are reported under their own
// names rather than one figure that means either.
template <class Sample>
void sampleLine(benchmark::State& state, int octaves, Sample sample) {
    world();
    double x = 0.1, sum = 0.0;
    for (auto _ : state) {
        sum += sample(x);
        x += 0.013;
    }
    benchmark::DoNotOptimize(sum);
    const double samples = static_cast<double>(state.iterations());
    state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["octave_evals/s"] = benchmark::Counter(samples * octaves, benchmark::Counter::kIsRate);
}

void BM_GradientNoise2D(benchmark::State& state) {
    sampleLine(state, 1, [](double x) { return gradientNoise2D(x, x * 0.7); });
}
BENCHMARK(BM_GradientNoise2D);

void BM_GradientNoise3D(benchmark::State& state) {
    sampleLine(state, 1, [](double x) { return gradientNoise3D(x, x * 0.7, x * 1.3); });
}
BENCHMARK(BM_GradientNoise3D);

// As the biome layout uses it: three 2-D octaves.
void BM_FractalNoise2D_3(benchmark::State& state) {
    sampleLine(state, 3, [](double x) { return fractalNoise2D(x, x * 0.7, 0.5, 2.0, 3); });
}
BENCHMARK(BM_FractalNoise2D_3);

// As the caverns use it: six 3-D octaves per voxel.
void BM_FractalNoise3D_6(benchmark::State& state) {
    sampleLine(state, 6, [](double x) { return fractalNoise3D(x, x * 0.7, x * 1.3, 0.5, 2.0, 6); });
}
BENCHMARK(BM_FractalNoise3D_6);

// The caverns' six octaves down one column of a cell (34 samples), all
// octaves or stopped once a sample is proven at or above the carving limit
// (that of the default cavern frequency, 0.2). "one" sums each sample on its
// own; the batch kernels sum the column's samples octave by octave, four
// lanes at a time where the kernel has them.
enum class Path { one, scalar, sse2, avx2 };

FractalNoiseColumn3D::Kernel kernelOf(Path p) {
    switch (p) {
        case Path::sse2:
            return FractalNoiseColumn3D::Kernel::sse2;
        case Path::avx2:
            return FractalNoiseColumn3D::Kernel::avx2;
        default:
            return FractalNoiseColumn3D::Kernel::scalar;
    }
}

void cavernColumn(benchmark::State& state, bool stopEarly, Path path) {
    world();
    if (path != Path::one && !FractalNoiseColumn3D::kernelAvailable(kernelOf(path))) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    constexpr int kSamples = 34;
    constexpr int kOctaves = 6;
    double ys[kSamples], limits[kSamples], values[kSamples];
    bool atLeast[kSamples];
    for (int j = 0; j < kSamples; ++j) {
        ys[j] = (10000.0 + 33 - j) / 30.0;
        limits[j] = stopEarly ? 0.1 - 0.8 : HUGE_VAL;
    }
    double x = 1000.0 / 60.0, sum = 0.0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        const FractalNoiseColumn3D column(x, 1700.0 / 60.0, 0.5, 2.0, kOctaves);
        if (path == Path::one) {
            for (int j = 0; j < kSamples; ++j) {
                double n = 0.0;
                if (!stopEarly)
                    n = column.sample(ys[j]);
                else if (!column.sampleUnlessAtLeast(ys[j], limits[j], n))
                    continue;
                sum += n;
            }
        } else {
            column.sampleMany(ys, limits, kSamples, values, atLeast, kernelOf(path));
            for (int j = 0; j < kSamples; ++j)
                sum += atLeast[j] ? 0.0 : values[j];
        }
        samples += kSamples;
        x += 1.0 / 60.0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
    if (!stopEarly)
        state.counters["octave_evals/s"] =
            benchmark::Counter(static_cast<double>(samples) * kOctaves, benchmark::Counter::kIsRate);
}
void BM_CavernColumnAllOctaves(benchmark::State& state) {
    cavernColumn(state, false, static_cast<Path>(state.range(0)));
}
BENCHMARK(BM_CavernColumnAllOctaves)->ArgName("path")->DenseRange(0, 3);
void BM_CavernColumnEarlyStop(benchmark::State& state) {
    cavernColumn(state, true, static_cast<Path>(state.range(0)));
}
BENCHMARK(BM_CavernColumnEarlyStop)->ArgName("path")->DenseRange(0, 3);

// One column of a cell: biome, height and the surface material.
void BM_SurfaceColumn(benchmark::State& state) {
    const TerrainGenerator& g = *world().generator;
    double x = 48000.0, z = 51000.0;
    for (auto _ : state) {
        Biome* biome = nullptr;
        const double h = g.getSurfaceHeight(x, z, &biome);
        const Material* m = biome->chooseMaterial({x, h, z}, {0.0f, 1.0f, 0.0f}, 255);
        benchmark::DoNotOptimize(m);
        x += 1.0;
        if (x > 48000.0 + 34 * 64) {
            x = 48000.0;
            z += 1.0;
        }
    }
    state.counters["columns/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SurfaceColumn);

void BM_SurfaceHeightOnly(benchmark::State& state) {
    const TerrainGenerator& g = *world().generator;
    double x = 48000.0, z = 51000.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.getSurfaceHeight(x, z));
        x += 1.0;
    }
    state.counters["columns/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SurfaceHeightOnly);

// Prints the runs as usual and keeps each run's samples per second, so the
// lane kernels can be set against the one-sample path of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("samples/s");
            if (!r.error_occurred && it != r.counters.end())
                rates[r.benchmark_name()] = it->second.value;
        }
    }
    void printRatios() const {
        const char* names[] = {"one sample at a time", "batch, scalar", "batch, SSE2 lanes", "batch, AVX2 lanes"};
        for (const char* group : {"BM_CavernColumnAllOctaves", "BM_CavernColumnEarlyStop"}) {
            const auto base = rates.find(std::string(group) + "/path:0");
            if (base == rates.end() || base->second <= 0.0)
                continue;
            std::printf("%s, samples per second against one sample at a time:\n", group);
            for (int p = 0; p < 4; ++p) {
                const auto it = rates.find(std::string(group) + "/path:" + std::to_string(p));
                if (it == rates.end())
                    std::printf("  %-22s not run\n", names[p]);
                else
                    std::printf("  %-22s %8.2f M samples/s  %5.2fx\n", names[p], it->second / 1e6,
                                it->second / base->second);
            }
        }
        std::printf("best kernel on this processor: %s\n",
                    FractalNoiseColumn3D::bestKernel() == FractalNoiseColumn3D::Kernel::avx2   ? "AVX2"
                    : FractalNoiseColumn3D::bestKernel() == FractalNoiseColumn3D::Kernel::sse2 ? "SSE2"
                                                                                               : "scalar");
    }

private:
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
