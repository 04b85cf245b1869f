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
#include <memory>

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

// The caverns' six octaves down one column of a cell, all octaves or
// stopped once a sample is proven at or above the carving limit (that of
// the default cavern frequency, 0.2).
void cavernColumn(benchmark::State& state, bool stopEarly) {
    world();
    double x = 1000.0 / 60.0, sum = 0.0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        const FractalNoiseColumn3D column(x, 1700.0 / 60.0, 0.5, 2.0, 6);
        for (int j = 33; j >= 0; --j) {
            const double y = (10000.0 + j) / 30.0;
            double n = 0.0;
            if (!stopEarly)
                n = column.sample(y);
            else if (!column.sampleUnlessAtLeast(y, 0.1 - 0.8, n))
                continue;
            sum += n;
        }
        samples += 34;
        x += 1.0 / 60.0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
void BM_CavernColumnAllOctaves(benchmark::State& state) {
    cavernColumn(state, false);
}
BENCHMARK(BM_CavernColumnAllOctaves);
void BM_CavernColumnEarlyStop(benchmark::State& state) {
    cavernColumn(state, true);
}
BENCHMARK(BM_CavernColumnEarlyStop);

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

}  // namespace

BENCHMARK_MAIN();
