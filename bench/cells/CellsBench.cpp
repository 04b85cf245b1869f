// Cell building figures on a fixed seed: ms per cell for each step, the
// contour alone, the heap and page faults of a built cell, then whole cells
// per second on 1, 2, 4 and 8 threads.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

// The generation text below refers to these materials by name, so a material used there has to be
// listed here.
const char* kMaterials =
    "Materials\n{\nNaturalMaterials\n{\n\tAir\n\t{\n\t\tname = \"Air\"\n\t}\n\tRock\n\t{\n\t\tname = \"Rock\"\n\t}\n"
    "\tDirt\n\t{\n\t\tname = \"Dirt\"\n\t}\n\tGrass\n\t{\n\t\tname = \"Grass\"\n\t}\n\tSand\n\t{\n\t\tname = "
    "\"Sand\"\n\t}\n}\n}\n";

// Entries refer to one another by name: Creative lists its biomes and the Tunnels cave, a biome
// names its geome, and the High geome names the Hollows cave. A renamed entry has to be renamed
// wherever it is used. Changing the numbers changes the terrain, and figures from before and after
// no longer compare.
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
// Wall time, unlike cpuMs(): waiting and the load of other processes count too. The threaded runs
// need it, as their work is spread over several threads.
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A running total for the whole process, so callers subtract two readings. Minor faults are those
// served without disk reads, such as the first touch of a fresh heap page.
long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The physics library's allocations from size classes of 16 bytes up to
// 2 KiB, carved from 4 MiB blocks whose pages are touched once when the
// block is taken; a freed piece waits on its class's list. One lock, as
// bodies are made on build threads and freed on the main one. Larger
// allocations go to malloc.
class BulletPool {
public:
    // Has to run before the library's first allocation: release() reads a Header in front of every
    // pointer it is given, and memory from the default allocator has none.
    static void install() { btAlignedAllocSetCustom(&allocate, &release); }

private:
    // The limit includes the 16-byte Header, so the largest payload served from the pool is 2032
    // bytes.
    static constexpr std::size_t kGrain = 16, kLargest = 2048, kBlock = std::size_t(4) << 20;
    // Keeps the payload on a 16-byte boundary.
    struct alignas(16) Header {
        std::size_t sizeClass;  // 0: from malloc
    };
    // A waiting piece stores the link in its own first bytes, over its Header, which is why
    // allocate() writes sizeClass again when it hands the piece out.
    struct Piece {
        Piece* next;
    };
    // A request for 100 bytes needs 116 with its Header, falls in class (116 + 15) / 16 = 8 and
    // takes 128 bytes. The caller gets the address just past the Header.
    static void* allocate(std::size_t size) {
        const std::size_t need = size + sizeof(Header);
        if (need > kLargest) {
            auto* h = static_cast<Header*>(std::malloc(need));
            h->sizeClass = 0;
            return h + 1;
        }
        const std::size_t sizeClass = (need + kGrain - 1) / kGrain;
        // Taken after the large case has returned, since that path touches neither the lists nor
        // the block.
        std::lock_guard<std::mutex> lock(mutex());
        Piece*& head = lists()[sizeClass];
        Header* h;
        if (head) {
            h = reinterpret_cast<Header*>(head);
            head = head->next;
        } else {
            const std::size_t bytes = sizeClass * kGrain;
            // When the rest of the block is too short for this piece, it is abandoned and a new
            // block is started. Blocks are not given back, so the pool's memory stays with the
            // process until it ends.
            if (!block || blockLeft < bytes) {
                block = static_cast<char*>(std::aligned_alloc(4096, kBlock));
                // With 4 KiB pages this takes up to 1024 faults at once, and they fall into
                // whichever timed span needed the new block.
                std::memset(block, 0, kBlock);
                blockLeft = kBlock;
            }
            h = reinterpret_cast<Header*>(block);
            block += bytes;
            blockLeft -= bytes;
        }
        h->sizeClass = sizeClass;
        return h + 1;
    }
    // Steps back over the Header to find where the piece came from. A pooled piece goes to the
    // front of its list, so the piece freed last is the next one reused.
    static void release(void* p) {
        if (!p)
            return;
        Header* h = static_cast<Header*>(p) - 1;
        if (h->sizeClass == 0) {
            std::free(h);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex());
        Piece*& head = lists()[h->sizeClass];
        auto* piece = reinterpret_cast<Piece*>(h);
        piece->next = head;
        head = piece;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static Piece** lists() {
        // Pooled classes run from 1 to 128, hence 129 slots; slot 0 stays empty because class 0
        // marks memory from malloc.
        static Piece* heads[kLargest / kGrain + 1] = {};
        return heads;
    }
    static inline char* block = nullptr;
    static inline std::size_t blockLeft = 0;
};

// CPU time of the calling thread (user and system: page faults count), so
// figures hold on a loaded machine.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// "cells_bench bodies [pool]": the physics library's share of terrain
// bodies, with its own allocations or from the pool, on one thread. Bodies
// of contoured cells made and put into a dynamics world, then taken out and
// deleted, as cells come near and far; then balls dropped on the ground
// stepped at 60 Hz, which makes and drops contact records.
int benchBodies(const std::vector<cellKey>& keys, const CellBuildContext& context, bool pool) {
    std::vector<std::unique_ptr<Cell>> cells;
    for (cellKey key : keys) {
        cells.push_back(std::make_unique<Cell>());
        cells.back()->build(key, 7u, context, false);
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to these four objects, so they are declared before it and destroyed
    // after it.
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.8, 0));

    constexpr int kRounds = 20;
    double makeMs = 0.0, addMs = 0.0, dropMs = 0.0;
    int bodies = 0;
    const long faultsBefore = minorFaults();
    for (int round = 0; round < kRounds; ++round) {
        // Each phase runs over all cells before the next begins, so the clock is read at phase
        // boundaries and not around each body, where reading it would weigh on such short times.
        double t = cpuMs();
        for (auto& cell : cells)
            cell->buildBody();
        makeMs += cpuMs() - t;
        t = cpuMs();
        // A cell can be left without a body. It is then skipped and not counted, although the time
        // of its buildBody() call is still in makeMs.
        for (auto& cell : cells)
            if (cell->body) {
                world.addRigidBody(cell->body);
                ++bodies;
            }
        addMs += cpuMs() - t;
        t = cpuMs();
        for (auto& cell : cells)
            if (cell->body) {
                // The world holds a pointer to the body, so it has to be taken out before it is
                // destroyed.
                world.removeRigidBody(cell->body);
                cell->destroyBody();
            }
        dropMs += cpuMs() - t;
    }
    const double faults = static_cast<double>(minorFaults() - faultsBefore);
    // Turns a total in ms into microseconds per body: 50 ms over 2500 bodies gives 50 * 1000 /
    // 2500 = 20. The max() avoids a division by zero when no cell had a body.
    const double perBody = 1000.0 / std::max(1, bodies);
    std::printf(
        "bodies (%s allocator): %d made, CPU us each: %.2f to make, %.2f to add, %.2f to take out and "
        "delete; %.2f page faults each\n",
        pool ? "pool" : "the library's", bodies, makeMs * perBody, addMs * perBody, dropMs * perBody,
        faults / std::max(1, bodies));

    // The bodies stay for the balls to land on.
    for (auto& cell : cells) {
        cell->buildBody();
        if (cell->body)
            world.addRigidBody(cell->body);
    }
    // All balls share this one shape, which therefore has to outlive them.
    btSphereShape sphere(0.4);
    btVector3 inertia(0, 0, 0);
    sphere.calculateLocalInertia(1.0, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> balls;
    double stepMs = 0.0;
    int steps = 0, contacts = 0;
    for (int wave = 0; wave < 10; ++wave) {
        for (int i = 0; i < 200; ++i) {
            btTransform at = btTransform::getIdentity();
            // A grid of 20 columns 7 apart and 10 rows 14 apart: i = 45 is column 5, row 2, at x =
            // 32040 and z = 32033. The offsets reach at most 138 and 131, inside the 160 units
            // that five cells of 32 cover.
            const double x = 32.0 * 1000 + 5 + (i % 20) * 7.0, z = 32.0 * 1000 + 5 + (i / 20) * 14.0;
            // Just above the ground, inside the loaded rows.
            const double ground = context.generator->getSurfaceHeight(x, z);
            at.setOrigin(btVector3(x, std::clamp(ground + 1.0, 32.0 * 310, 32.0 * 315 - 1), z));
            states.push_back(std::make_unique<btDefaultMotionState>(at));
            balls.push_back(std::make_unique<btRigidBody>(1.0, states.back().get(), &sphere, inertia));
            world.addRigidBody(balls.back().get());
        }
        const double t = cpuMs();
        // Each call advances one fixed step of 1/60 s with at most one substep, so a wave is one
        // simulated second and ten waves make 600 steps.
        for (int s = 0; s < 60; ++s, ++steps)
            world.stepSimulation(1.0 / 60.0, 1, 1.0 / 60.0);
        stepMs += cpuMs() - t;
        // Read after the wave's last step and summed over ten waves, hence the division by 10 in
        // the printout. It counts contact records, one per touching pair, not single contact
        // points.
        contacts += dispatcher.getNumManifolds();
        for (auto& ball : balls)
            world.removeRigidBody(ball.get());
        // The bodies go first, since each holds a pointer to its motion state.
        balls.clear();
        states.clear();
    }
    std::printf(
        "steps (%s allocator): 200 balls falling onto the ground, %.3f CPU ms a step, %.0f touching at the end\n",
        pool ? "pool" : "the library's", stepMs / steps, contacts / 10.0);
    // The cells were declared before the world and so outlive it; their bodies have to leave the
    // world while it still exists.
    for (auto& cell : cells)
        if (cell->body) {
            world.removeRigidBody(cell->body);
            cell->destroyBody();
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The word "pool" counts only after "bodies"; the full run uses the library's own allocator.
    const bool bodiesOnly = argc >= 2 && std::string(argv[1]) == "bodies";
    const bool pool = bodiesOnly && argc >= 3 && std::string(argv[2]) == "pool";
    if (pool)
        BulletPool::install();  // before the library allocates anything
    // A constant seed, set before the generator is made, gives the same terrain and so the same
    // amount of work in every run.
    seedGradientNoise(20260101);
    GameConfig config;
    MaterialTable materials;
    DataFile materialsFile;
    materialsFile.loadFromString(kMaterials);
    // Loaded before the generation text, whose entries name these materials. The generator
    // receives the address of this table and of config, so both are declared before it.
    materials.loadRoot(materialsFile.root.get());
    TerrainGenerator generator(&materials, &config, 5);
    DataFile generationFile;
    generationFile.loadFromString(kGeneration);
    generator.loadFromRoot(generationFile.root.get(), L"Creative");
    CellBuildContext context;
    context.generator = &generator;

    // The wave of 5 by 5 by 5 cells around a surface cell.
    std::vector<cellKey> keys;
    // Gives 125 keys, x and z from 1000 to 1004 and y from 310 to 314. The ball drop in
    // benchBodies() uses the same numbers for its positions, so a change here has to be made there
    // as well.
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            for (int z = 0; z < 5; ++z)
                keys.push_back(makeCellKey(1000 + x, 310 + y, 1000 + z));
    if (bodiesOnly)
        return benchBodies(keys, context, pool);

    double tHeights = 0, tCaves = 0, tPlace = 0, tMaterials = 0, tMesh = 0, tBody = 0;
    double tQuads = 0, tFaces = 0, tAssembly = 0;
    const long stepFaultsBefore = minorFaults();
    std::size_t triangles = 0;
    // The calls follow the order of a cell's construction and are timed one by one. The cell is
    // destroyed at the end of each pass, outside the timers, but the page faults of the whole loop
    // are counted.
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
        // t keeps running until the mesh is finished, so tMesh already contains the quads, face
        // normals and assembly; adding those to it would count them twice.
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
        // finalVertices holds three entries per triangle, with no sharing between triangles.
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
        // Bytes in use by malloc, read before the vector exists, so its array of pointers is part
        // of the difference along with the cells. Pages still held from the cells dropped above
        // can be reused without a new fault.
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
        // The arena caps how many threads work at once, and the thread calling execute() takes one
        // of the places.
        tbb::task_arena arena(threads);
        const auto t = Clock::now();
        arena.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, keys.size(), 1),
                [&](const tbb::blocked_range<std::size_t>& r) {
                    // A grain of 1 with the simple partitioner makes every cell a task of its own,
                    // so cells of unequal cost can spread over the threads.
                    for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        Cell cell;
                        cell.build(keys[i], 7u, context);
                    }
                },
                tbb::simple_partitioner());
        });
        // For 125 cells in 250 ms on 4 threads this prints 500 cells/s and 250 * 4 / 125 = 8 ms
        // per cell and thread. With perfect scaling that last figure would stay the same for every
        // thread count.
        const double ms = msSince(t);
        std::printf("threads %d: %.1f cells/s (%.1f ms for the wave, %.3f ms per cell and thread)\n", threads,
                    n / (ms / 1000.0), ms, ms * threads / n);
        if (threads == 1)
            std::printf("full cell build, 1 thread: %.3f ms per cell\n", ms / n);
    }
    return 0;
}
