// Terrain loading figures over the shipped generation and material files,
// with a server stand-in that answers every cell request with empty maps:
// first the first world of this fresh process on 8 threads (what a player
// waits for: nothing warmed by an earlier load), then one cell's full build
// on one thread, time from worker start to world ready on 1, 2, 4 and 8
// threads with the heap each loaded cell holds (counted whole: blocks malloc
// maps on their own and the spare storage pooled for later builds
// included), then the main thread's cost per frame of inserting a wave and
// of recontouring the cells one edit touches.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "terrain/TerrainFixtures.h"
#include "world/generation/Noise.h"
// Checked so the same bench also builds on a tree without the pool, for
// before-and-after runs.
#if __has_include("world/terrain/BufferPool.h")
#include "world/terrain/BufferPool.h"
#define VORRICK_HAS_BUFFER_POOL 1
#endif
#include "world/terrain/CellBuildContext.h"
#include "world/terrain/VoxelChunk.h"
#if __has_include("world/terrain/ColumnCache.h")
#include "world/terrain/ColumnCache.h"
#define VORRICK_HAS_COLUMN_CACHE 1
#endif

using namespace terrain_test;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// CPU time of the calling thread, so one-thread figures hold on a loaded machine.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

struct Load {
    double readyMs = 0.0;
    double insertFrameMs = 0.0;  // the dearest frame that inserted cells
    double insertTotalMs = 0.0;
    int insertFrames = 0;
};

struct Bench : World {
    Bench() : World(5) {
        server.replyAtOnce = true;
        services.builder = nullptr;  // real builds
        DataFile materialFile, generationFile;
        materialFile.load(VORRICK_SOURCE_DIR L"/Assets/Data/materials.txt");
        generationFile.load(VORRICK_SOURCE_DIR L"/Assets/Data/Generation/generation.txt");
        materials.loadRoot(materialFile.root.get());
        seedGradientNoise(1234);
        auto generator = std::make_unique<TerrainGenerator>(&materials, &config, 0);
        generator->loadFromRoot(generationFile.root.get(), L"Creative");
        surface = generator->getSurfaceHeight(x, z);
        Terrain::Settings settings;
        settings.seed = 1234;
        made = Clock::now();
        terrain = std::make_unique<Terrain>(std::move(generator), services, settings);
        terrain->setCameraPosition(x, surface, z);
        terrain->updatePlayerCell();
    }

    // From worker start, or from `start` when given (the terrain's making).
    Load loadUntilReady(std::optional<Clock::time_point> from = std::nullopt) {
        Load load;
        const auto start = from.value_or(Clock::now());
        terrain->startWorker(1);
        while (!terrain->isWorldReady()) {
            const std::size_t before = terrain->cellCount();
            const auto frame = Clock::now();
            terrain->update();
            const double ms = msSince(frame);
            if (terrain->cellCount() != before) {
                load.insertFrameMs = std::max(load.insertFrameMs, ms);
                load.insertTotalMs += ms;
                ++load.insertFrames;
            }
        }
        load.readyMs = msSince(start);
        terrain->stopWorker();
        return load;
    }

    // Writes a box of solid voxels at the surface and times the frame that
    // recontours it; returns the number of cells it touched.
    double editFrameMs(int voxelX, int voxelZ, int size, int& touched) {
        const int voxelY = static_cast<int>(surface) - size / 2;
        VoxelChunk* chunk = terrain->copyVoxelChunk(size, size, size, voxelX % 32, voxelY % 32, voxelZ % 32,
                                                    voxelX / 32, voxelY / 32, voxelZ / 32);
        for (VoxelWrapper& w : chunk->voxels) {
            w.setMaterial(1);
            w.setIsModified(true);
        }
        VoxelChunk::TouchedCells cells;
        touched = chunk->getTouchedCells(cells);
        VoxelChangeList changes;
        terrain->applyVoxelChunk(chunk, changes, true, false);
        const auto frame = Clock::now();
        terrain->update();
        return msSince(frame);
    }

    // One thread, no worker: the full build of each cell of the 5 by 5 by 5
    // block around the player's cell, with a generator of its own (and, as
    // the terrain has, the columns shared by stacked cells), in the order
    // the worker wants them. CPU ms per cell, the least of `rounds`.
    double cellBuildMs(int rounds) {
        DataFile generationFile;
        generationFile.load(VORRICK_SOURCE_DIR L"/Assets/Data/Generation/generation.txt");
        TerrainGenerator generator(&materials, &config, 0);
        generator.loadFromRoot(generationFile.root.get(), L"Creative");
        const int cx = static_cast<int>(x) / 32, cy = static_cast<int>(surface) / 32, cz = static_cast<int>(z) / 32;
        double best = 1e30;
        for (int round = 0; round < rounds; ++round) {
            CellBuildContext context;
            context.generator = &generator;
#ifdef VORRICK_HAS_COLUMN_CACHE
            ColumnCache columns;
            context.columns = &columns;
#endif
            const double start = cpuMs();
            int built = 0;
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dz = -2; dz <= 2; ++dz) {
                        Cell cell;
                        cell.build(makeCellKey(cx + dx, cy + dy, cz + dz), 1234u, context);
                        ++built;
                    }
            best = std::min(best, (cpuMs() - start) / built);
        }
        return best;
    }

    double x = 32.0 * 100 + 16, z = 32.0 * 100 + 16, surface = 0.0;
    Clock::time_point made;  // just before the terrain was made
};

// Heap in use, counted whole: malloc's arenas and the blocks it maps on
// its own. Spare storage waiting in the cells' pools counts too: the
// process holds it for the world.
std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The part of it that waits in the pools for later builds.
std::size_t pooledSpare() {
    std::size_t spare = 0;
#ifdef VORRICK_HAS_BUFFER_POOL
    spare = BufferPool<Voxel>::shared().spareBytes() + BufferPool<float>::shared().spareBytes() +
            BufferPool<double>::shared().spareBytes() + BufferPool<const Biome*>::shared().spareBytes() +
            BufferPool<TerrainVertex>::shared().spareBytes() + BufferPool<Cell::MeshVertex>::shared().spareBytes() +
            BufferPool<std::uint16_t>::shared().spareBytes() + BufferPool<glm::vec3>::shared().spareBytes() +
            BufferPool<std::uint32_t>::shared().spareBytes();
#endif
    return spare;
}

}  // namespace

// What the client does at start-up, before any world; 0 where the tree
// has no such step (before-and-after runs).
struct Prepared {
    double ms = 0.0, cpuMs = 0.0;  // wall and process CPU
};
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}
template <class T>
auto prepareProcessOf(int) -> decltype(T::prepareProcess(), Prepared()) {
    const auto start = Clock::now();
    const double cpuStart = processCpuMs();
    T::prepareProcess();
    return Prepared{msSince(start), processCpuMs() - cpuStart};
}
template <class T>
Prepared prepareProcessOf(long) {
    return Prepared{};
}

int main(int argc, char** argv) {
    // Process start-up, as the client's: before the first world and outside its time.
    const Prepared prepared = [] {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        return prepareProcessOf<Terrain>(0);
    }();
    // "terrain_bench ready <threads> <runs>": only the world-ready figure,
    // repeated, for a profiler.
    // "terrain_bench build <rounds>": only the one-thread cell builds.
    if (argc >= 2 && std::string(argv[1]) == "build") {
        const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 20;
        Bench bench;
        std::printf("  %.3f CPU ms per cell\n", bench.cellBuildMs(rounds));
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "ready") {
        const int threads = std::max(1, std::atoi(argv[2]));
        const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 10;
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        std::printf("  process start-up: %.1f ms, %.1f CPU ms\n", prepared.ms, prepared.cpuMs);
        for (int i = 0; i < runs; ++i) {
            Bench bench;
            timespec a{}, b{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
            const long faults = minorFaults();
            const double mainStart = cpuMs();
            const Load load = bench.loadUntilReady();
            const double mainCpu = cpuMs() - mainStart;
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
            const double cpu = (b.tv_sec - a.tv_sec) * 1000.0 + (b.tv_nsec - a.tv_nsec) / 1e6;
            // The main thread polls the terrain without pause, so its CPU
            // follows the wall time; the rest is the worker's and the builds'.
            std::printf("  %d threads: %zu cells ready after %8.1f ms, %.1f CPU ms (%.1f off the main thread), %ld page "
                        "faults\n",
                        threads, bench.terrain->cellCount(), load.readyMs, cpu, cpu - mainCpu, minorFaults() - faults);
        }
        return 0;
    }
    // The cold case first, before anything in this process has built a cell.
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        Bench bench;
        const std::size_t heapMade = heapInUse();
        // CPU and faults from just after the terrain was made: what making
        // it cost shows in the wall figure only.
        const double cpuStart = processCpuMs();
        const long faultsStart = minorFaults();
        const Load load = bench.loadUntilReady(bench.made);
        const double cpu = processCpuMs() - cpuStart;
        const long faults = minorFaults() - faultsStart;
        const std::size_t cells = bench.terrain->cellCount();
        const std::size_t heapNow = heapInUse();
        std::printf(
            "terrain: first world of a fresh process, 8 threads: %zu cells ready %.1f ms after the terrain was made "
            "(%.1f CPU ms, %ld page faults) "
            "(the process start-up before it took %.1f ms, %.1f CPU ms); "
            "heap %.1f KiB per loaded cell counted whole (all the heap the load added), %.1f KiB of it pooled "
            "spare\n",
            cells, load.readyMs, cpu, faults, prepared.ms, prepared.cpuMs,
            cells ? static_cast<double>(heapNow > heapMade ? heapNow - heapMade : 0) / static_cast<double>(cells) / 1024.0
                  : 0.0,
            cells ? static_cast<double>(pooledSpare()) / static_cast<double>(cells) / 1024.0 : 0.0);
    }
    {
        Bench bench;
        bench.cellBuildMs(1);  // warms the per-thread scratch
        std::printf("terrain: full cell build, shipped world, 1 thread: %.3f CPU ms per cell (least of 5 rounds)\n",
                    bench.cellBuildMs(5));
    }
    std::printf("terrain: worker start to world ready, empty-map server (later loads in this process)\n");
    for (int threads : {1, 2, 4, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const std::size_t heapBefore = heapInUse();
        // What the pools held before this load counts for it as well.
        const std::size_t spareBefore = pooledSpare();
        Bench bench;
        const std::size_t heapStarted = heapInUse();
        const Load load = bench.loadUntilReady();
        const std::size_t cells = bench.terrain->cellCount();
        auto perCell = [&](std::size_t bytes) {
            return cells ? static_cast<double>(bytes) / static_cast<double>(cells) / 1024.0 : 0.0;
        };
        const std::size_t heapNow = heapInUse();
        std::printf(
            "  %d thread%s: %zu cells ready after %8.1f ms (%.1f cells/s); insertion %.2f ms per frame on average, "
            "%.2f ms at most (%d frames); heap %.1f KiB per loaded cell counted whole (what the load added and the "
            "pools' spares), %.1f KiB of it pooled spare "
            "(%.1f MiB for the terrain before loading)\n",
            threads, threads == 1 ? " " : "s", cells, load.readyMs, cells / (load.readyMs / 1000.0),
            load.insertFrames ? load.insertTotalMs / load.insertFrames : 0.0, load.insertFrameMs, load.insertFrames,
            perCell((heapNow > heapStarted ? heapNow - heapStarted : 0) + spareBefore), perCell(pooledSpare()),
            static_cast<double>(heapStarted - heapBefore) / (1024.0 * 1024.0));
    }

    Bench bench;
    bench.loadUntilReady();
    std::printf("terrain: recontour after one edit (ms per frame)\n");
    struct Edit {
        const char* name;
        int dx, dz, size;
    };
    for (const Edit& e : {Edit{"one block inside a cell", 8, 8, 1}, Edit{"3x3x3 inside a cell", 8, 8, 3},
                          Edit{"3x3x3 across a cell corner", 15, 15, 3}}) {
        // Median of five (the first edit also warms the contouring scratch).
        int touched = 0;
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i)
            ms.push_back(
                bench.editFrameMs(static_cast<int>(bench.x) + e.dx, static_cast<int>(bench.z) + e.dz, e.size, touched));
        std::sort(ms.begin(), ms.end());
        std::printf("  %-28s %d cell%s: %.2f ms\n", e.name, touched, touched == 1 ? " " : "s", ms[2]);
    }

    // Bodies stand only near the camera: walking into the next cell (0.2
    // units a frame, 12 units a second at 60 frames) builds the bodies that
    // come within reach, a few a frame ahead of need.
    std::printf("terrain: %zu of %zu loaded cells hold a body once the world is ready\n", bench.terrain->bodyCount(),
                bench.terrain->cellCount());
    struct Walk {
        const char* name;
        double dx, dz;
    };
    double atX = bench.x, atZ = bench.z;
    for (const Walk& w : {Walk{"one cell along x", 32, 0}, Walk{"one cell along z", 0, 32}, Walk{"back", -32, -32}}) {
        const std::size_t before = bench.terrain->bodyCount();
        const int frames = static_cast<int>(std::hypot(w.dx, w.dz) / 0.2);
        double dearest = 0.0, total = 0.0;
        for (int f = 1; f <= frames; ++f) {
            bench.terrain->setCameraPosition(atX + w.dx * f / frames, bench.surface, atZ + w.dz * f / frames);
            const auto frame = Clock::now();
            bench.terrain->update();
            const double ms = msSince(frame);
            dearest = std::max(dearest, ms);
            total += ms;
        }
        atX += w.dx;
        atZ += w.dz;
        std::printf(
            "  camera walks %-17s: %3zu -> %3zu bodies over %d frames, %.3f ms per frame on average, %.2f ms "
            "at most\n",
            w.name, before, bench.terrain->bodyCount(), frames, total / frames, dearest);
    }
    return 0;
}
