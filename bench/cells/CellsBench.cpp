// Cell building figures on a fixed seed: ms per cell for each step, the
// contour alone, the heap and page faults of a built cell, then whole cells
// per second on 1, 2, 4 and 8 threads.
#include <malloc.h>
#include <sys/resource.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/GameConfig.h"
#include "world/terrain/Cell.h"
#include "world/terrain/CellBuildContext.h"
#include "world/generation/MaterialTable.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"

namespace {

const char* kMaterials =
    "Materials\n{\nNaturalMaterials\n{\n\tAir\n\t{\n\t\tname = \"Air\"\n\t}\n\tRock\n\t{\n\t\tname = \"Rock\"\n\t}\n"
    "\tDirt\n\t{\n\t\tname = \"Dirt\"\n\t}\n\tGrass\n\t{\n\t\tname = \"Grass\"\n\t}\n\tSand\n\t{\n\t\tname = "
    "\"Sand\"\n\t}\n}\n}\n";

const char* kGeneration = R"(Generation
{
version = 1
Generators
{
	Creative
	{
		Underworld
		{
			Tunnels
		}
		Biomes
		{
			Plains
			Hills
		}
	}
}
Biomes
{
	Plains
	{
		geome = "Low"
		Materials
		{
			Grass
			Sand
		}
		MaterialLayers
		{
			Dirt = 3
			Rock = 100
		}
	}
	Hills
	{
		geome = "High"
		Materials
		{
			Grass
		}
		MaterialLayers
		{
			Dirt = 2
			Rock = 100
		}
	}
}
Geomes
{
	Low
	{
		noiseFunction = "PerlinNoise2D"
		amplitude = 300
		roughness = 4
	}
	High
	{
		noiseFunction = "MountainsNoise2D"
		amplitude = 900
		roughness = 5
		Caves
		{
			Hollows
		}
	}
}
Caves
{
	Tunnels
	{
		caveFunction = "Grid Tunnels"
		wallMaterial = "Rock"
		depthBelowSurface = 16
		spacing = 48
		minRadius = 20
		maxRadius = 50
	}
	Hollows
	{
		caveFunction = "Caverns"
		wallMaterial = "Rock"
		minCavernDepth = 4
		maxCavernDepth = -1
	}
}
}
)";

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

}  // namespace

int main() {
    seedGradientNoise(20260101);
    GameConfig config;
    MaterialTable materials;
    DataFile materialsFile;
    materialsFile.loadFromString(kMaterials);
    materials.loadRoot(materialsFile.root.get());
    TerrainGenerator generator(&materials, &config, 5);
    DataFile generationFile;
    generationFile.loadFromString(kGeneration);
    generator.loadFromRoot(generationFile.root.get(), L"Creative");
    CellBuildContext context;
    context.generator = &generator;

    // The wave of 5 by 5 by 5 cells around a surface cell.
    std::vector<cellKey> keys;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            for (int z = 0; z < 5; ++z)
                keys.push_back(makeCellKey(1000 + x, 310 + y, 1000 + z));

    double tHeights = 0, tCaves = 0, tPlace = 0, tMaterials = 0, tMesh = 0, tBody = 0;
    double tQuads = 0, tFaces = 0, tAssembly = 0;
    const long stepFaultsBefore = minorFaults();
    std::size_t triangles = 0;
    for (cellKey key : keys) {
        Cell cell;
        cell.setKey(key);
        auto t = Clock::now();
        cell.fillHeightField(context);
        tHeights += msSince(t);
        t = Clock::now();
        generator.buildCaves(cell);
        tCaves += msSince(t);
        t = Clock::now();
        cell.placeVertices();
        tPlace += msSince(t);
        t = Clock::now();
        cell.assignSurfaceMaterials(context);
        cell.assignLayerMaterials(context);
        tMaterials += msSince(t);
        t = Clock::now();
        cell.buildMesh();
        tQuads += msSince(t);
        auto step = Clock::now();
        cell.computeFaceNormals();
        tFaces += msSince(step);
        step = Clock::now();
        cell.assembleVertices();
        tAssembly += msSince(step);
        tMesh += msSince(t);
        t = Clock::now();
        cell.buildBody();
        tBody += msSince(t);
        triangles += cell.finalVertices.size() / 3;
    }
    const double n = static_cast<double>(keys.size());
    const double stepFaults = static_cast<double>(minorFaults() - stepFaultsBefore) / n;
    std::printf("cells: %zu (fixed seed), %.0f triangles per cell, %.1f page faults per cell built and dropped\n",
                keys.size(), triangles / n, stepFaults);
    std::printf("ms per cell: heights %.3f, caves %.3f, vertex placement %.3f, materials %.3f, mesh %.3f, body %.3f\n",
                tHeights / n, tCaves / n, tPlace / n, tMaterials / n, tMesh / n, tBody / n);
    std::printf("mesh steps, ms per cell: quads %.3f, face normals %.3f, assembly with smoothed normals %.3f\n",
                tQuads / n, tFaces / n, tAssembly / n);
    std::printf("contour one cell (vertex placement + mesh), 1 thread: %.3f ms\n", (tPlace + tMesh) / n);

    // Cells kept alive, as a loaded world keeps them: heap in use and fresh
    // pages touched per cell.
    {
        const std::size_t heapBefore = mallinfo2().uordblks;
        const long faultsBefore = minorFaults();
        std::vector<std::unique_ptr<Cell>> kept;
        for (cellKey key : keys) {
            kept.push_back(std::make_unique<Cell>());
            kept.back()->build(key, 7u, context);
        }
        const double heap = static_cast<double>(mallinfo2().uordblks - heapBefore);
        std::printf("memory per built cell (mesh lists kept, not uploaded): %.1f KiB heap, %.1f page faults\n",
                    heap / n / 1024.0, static_cast<double>(minorFaults() - faultsBefore) / n);
    }

    for (int threads : {1, 2, 4, 8}) {
        tbb::task_arena arena(threads);
        const auto t = Clock::now();
        arena.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, keys.size(), 1),
                [&](const tbb::blocked_range<std::size_t>& r) {
                    for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        Cell cell;
                        cell.build(keys[i], 7u, context);
                    }
                },
                tbb::simple_partitioner());
        });
        const double ms = msSince(t);
        std::printf("threads %d: %.1f cells/s (%.1f ms for the wave, %.3f ms per cell and thread)\n", threads,
                    n / (ms / 1000.0), ms, ms * threads / n);
        if (threads == 1)
            std::printf("full cell build, 1 thread: %.3f ms per cell\n", ms / n);
    }
    return 0;
}
