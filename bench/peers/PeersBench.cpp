// The terrain's contouring and gradient noise set against peer libraries in
// one run, rounds alternated, the least CPU time of each side kept: the
// contour of one cell holding a sphere (vertex placement and quads) against
// the peer's volume-to-mesh of the same sphere, and noise per point, along
// a column and in octave sums against the peer's gradient noise.
#include <time.h>
#include <tbb/global_control.h>

#include <noise.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/LevelSetSphere.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <glm/geometric.hpp>

#include "world/generation/FractalNoiseColumn.h"
#include "world/generation/Noise.h"
#include "world/terrain/Cell.h"

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// Least CPU ms of `rounds` calls of each, the two alternated.
struct Pair {
    double ours = 1e30, peer = 1e30;
};
Pair alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& peer) {
    Pair best;
    for (int r = 0; r < rounds; ++r) {
        double t = cpuMs();
        ours();
        best.ours = std::min(best.ours, cpuMs() - t);
        t = cpuMs();
        peer();
        best.peer = std::min(best.peer, cpuMs() - t);
    }
    return best;
}

constexpr float kRadius = 12.0f;
const glm::vec3 kCentre(16.5f, 16.5f, 16.5f);

// Checked so the same bench also builds on a tree whose grid is a plain
// vector, for before-and-after runs.
#if __has_include("world/terrain/VoxelGrid.h")
Voxel* gridOf(Cell& cell) {
    return cell.voxels.writable();
}
#else
Voxel* gridOf(Cell& cell) {
    return cell.voxels.data();
}
#endif

// The sphere as a cell grid: density is the distance inside the surface.
void fillSphere(Cell& cell) {
    Voxel* grid = gridOf(cell);
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y) {
                const int i = Cell::gridIndex(x, y, z);
                const float d = kRadius - glm::length(glm::vec3(x, y, z) - kCentre);
                cell.density[static_cast<std::size_t>(i)] = d;
                grid[i] = Voxel{0, 0, 0, std::uint8_t(d > 0.0f ? 1 : 0)};
            }
}

void contourFigures() {
    Cell cell;
    fillSphere(cell);
    openvdb::initialize();
    const auto sphere =
        openvdb::tools::createLevelSetSphere<openvdb::FloatGrid>(kRadius, openvdb::Vec3f(kCentre.x, kCentre.y, kCentre.z),
                                                                 1.0f, 3.0f);
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec4I> quads;
    const Pair ms = alternate(
        200,
        [&] {
            cell.meshVertices.clear();
            cell.indices.clear();
            cell.placeVertices();
            cell.buildMesh();
        },
        [&] { openvdb::tools::volumeToMesh(*sphere, points, quads, 0.0); });
    std::printf(
        "contour, a sphere of radius %.0f in one cell, 1 thread: ours %.3f CPU ms (%zu quads), the peer's "
        "volume-to-mesh %.3f CPU ms (%zu quads): %.2fx\n",
        kRadius, ms.ours, cell.indices.size() / 6, ms.peer, quads.size(), ms.peer / ms.ours);
}

void noiseFigures() {
    seedGradientNoise(1234);
    constexpr int kPoints = 1 << 18;
    std::vector<double> xs(kPoints);
    for (int i = 0; i < kPoints; ++i)
        xs[static_cast<std::size_t>(i)] = 0.1 + 0.013 * i;
    double sum = 0.0;
    auto rate = [](double ms, double points) { return points / (ms / 1000.0) / 1e6; };
    auto report = [&](const char* what, const Pair& ms, double points) {
        std::printf("noise, %s: ours %.1f M/s, the peer's %.1f M/s: %.2fx\n", what, rate(ms.ours, points),
                    rate(ms.peer, points), ms.peer / ms.ours);
    };
    const Pair point = alternate(
        15,
        [&] {
            for (double x : xs)
                sum += gradientNoise3D(x, x * 0.7, x * 1.3);
        },
        [&] {
            for (double x : xs)
                sum += noise::GradientCoherentNoise3D(x, x * 0.7, x * 1.3, 0, noise::QUALITY_STD);
        });
    report("one octave per point", point, kPoints);

    // Down columns of 34 points, a voxel apart at the caverns' scale (1/30).
    constexpr int kColumn = 34;
    const int columns = kPoints / kColumn;
    std::vector<double> ys(kColumn), limits(kColumn, HUGE_VAL), values(kColumn);
    bool atLeast[kColumn];
    for (int j = 0; j < kColumn; ++j)
        ys[static_cast<std::size_t>(j)] = (10000.0 + j) / 30.0;
    const Pair column = alternate(
        15,
        [&] {
            for (int c = 0; c < columns; ++c) {
                const FractalNoiseColumn3D line(xs[static_cast<std::size_t>(c)], 17.0, 0.5, 2.0, 1);
                line.sampleMany(ys.data(), limits.data(), kColumn, values.data(), atLeast);
                sum += values[0];
            }
        },
        [&] {
            for (int c = 0; c < columns; ++c)
                for (int j = 0; j < kColumn; ++j)
                    sum += noise::GradientCoherentNoise3D(xs[static_cast<std::size_t>(c)], ys[static_cast<std::size_t>(j)],
                                                          17.0, 0, noise::QUALITY_STD);
        });
    report("one octave down a column (ours: the column path)", column, double(columns) * kColumn);

    noise::module::Perlin peer;
    peer.SetOctaveCount(6);
    peer.SetPersistence(0.5);
    peer.SetLacunarity(2.0);
    peer.SetFrequency(1.0);
    peer.SetNoiseQuality(noise::QUALITY_STD);
    const Pair octaves = alternate(
        5,
        [&] {
            for (double x : xs)
                sum += fractalNoise3D(x, x * 0.7, x * 1.3, 0.5, 2.0, 6);
        },
        [&] {
            for (double x : xs)
                sum += peer.GetValue(x, x * 0.7, x * 1.3);
        });
    report("six octaves per point", octaves, kPoints);
    if (sum == 12345.678)
        std::printf("\n");
}

}  // namespace

int main() {
    // One thread, so the peer's CPU time is all on the timed thread.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    contourFigures();
    noiseFigures();
    return 0;
}
