/*
 * Builds fixed sets of cells from generated worlds and compares hashes of their grids and meshes
 * with committed text files, so a change in a single voxel or vertex shows. The key functions
 * choose the cells, buildAll builds and hashes them in parallel, and checkGolden compares a run on
 * one thread, a run on eight with a shared column cache, and the file. Results are stored by key
 * index, which makes the text independent of the order in which threads finish.
 */
#include <gtest/gtest.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "CellFixtures.h"
#include "world/terrain/ColumnCache.h"

using namespace cells_test;

namespace {

// A world with tunnels, caverns and surface noise, so the hashes pin the
// whole build.
std::string goldenGeneration() {
    const std::string caves =
        "\tTunnels\n\t{\n\t\tcaveFunction = \"Grid Tunnels\"\n\t\twallMaterial = \"Rock\"\n"
        "\t\tdepthBelowSurface = 12\n\t\tspacing = 40\n\t\tminRadius = 20\n\t\tmaxRadius = 60\n"
        "\t\tverticalAmplitude = 6\n\t\thorizontalAmplitude = 10\n\t}\n"
        "\tHollows\n\t{\n\t\tcaveFunction = \"Caverns\"\n\t\twallMaterial = \"Rock\"\n\t\tfloorMaterial = \"Sand\"\n"
        "\t\tminCavernDepth = 4\n\t\tmaxCavernDepth = -1\n\t\tcavernSize = <12, 8, 12>\n\t}\n"
        "\tPits\n\t{\n\t\tcaveFunction = \"Surface Noise\"\n\t\twallMaterial = \"Sand\"\n\t\tminCavernDepth = 0\n"
        "\t\tmaxCavernDepth = 3\n\t\thorizontalFrequency = 20\n\t\tspacing = 3\n\t\tcavernSize = <6, 6, 6>\n\t}\n";
    // Tunnels and Pits are listed in the first argument and Hollows in the last, while caves holds
    // the definitions of all three. The names in the lists must match the names of those blocks.
    return generationText("\t\t\tTunnels\n\t\t\tPits\n", "", caves, "\t\tCaves\n\t\t{\n\t\t\tHollows\n\t\t}\n");
}

// Caverns that hollow out about half of the ground below a shallow crust,
// a band edge inside the cells and wandering tunnels through them: most
// voxels of these cells pass through the cave code.
std::string caveHeavyGeneration() {
    const std::string caves =
        "\tTunnels\n\t{\n\t\tcaveFunction = \"Grid Tunnels\"\n\t\twallMaterial = \"Rock\"\n"
        "\t\tdepthBelowSurface = 40\n\t\tspacing = 24\n\t\tminRadius = 10\n\t\tmaxRadius = 40\n"
        "\t\tverticalAmplitude = 20\n\t\thorizontalAmplitude = 12\n\t}\n"
        "\tHollows\n\t{\n\t\tcaveFunction = \"Caverns\"\n\t\twallMaterial = \"Rock\"\n\t\tfloorMaterial = \"Sand\"\n"
        "\t\tminCavernDepth = 3\n\t\tmaxCavernDepth = 100\n\t\tcavernFrequency = 0.95\n"
        "\t\tcavernSize = <16, 10, 16>\n\t}\n"
        "\tPits\n\t{\n\t\tcaveFunction = \"Surface Noise\"\n\t\twallMaterial = \"Sand\"\n\t\tminCavernDepth = 0\n"
        "\t\tmaxCavernDepth = 6\n\t\thorizontalFrequency = -50\n\t\tspacing = 2\n\t\troughness = 5\n"
        "\t\tcavernFrequency = 0.7\n\t\tcavernSize = <8, 5, 8>\n\t}\n";
    return generationText("\t\t\tTunnels\n\t\t\tPits\n", "", caves, "\t\tCaves\n\t\t{\n\t\t\tHollows\n\t\t}\n");
}

// Three by three by two neighbouring cells make 18. Those with equal x and z are stacked, so the
// run with a cache has columns to share.
std::vector<cellKey> goldenKeys() {
    std::vector<cellKey> keys;
    for (int x = 100; x < 103; ++x)
        for (int y = 311; y < 314; ++y)
            for (int z = 40; z < 42; ++z)
                keys.push_back(makeCellKey(x, y, z));
    return keys;
}

// From the surface row down into solid ground.
std::vector<cellKey> caveHeavyKeys() {
    std::vector<cellKey> keys;
    for (int x = 200; x < 202; ++x)
        for (int y = 309; y < 313; ++y)
            keys.push_back(makeCellKey(x, y, 60));
    return keys;
}

// Each byte is xored in and the result multiplied, so the order of voxels and fields matters as
// well as their values. The multiplication wraps around, which is well defined for unsigned
// integers.
std::uint64_t hashGrid(const Cell& cell) {
    std::uint64_t h = 1469598103934665603ull;
    for (const Voxel& v : cell.voxels)
        for (std::uint8_t b : {v.deltaX, v.deltaY, v.deltaZ, v.material}) {
            h ^= b;
            h *= 1099511628211ull;
        }
    return h;
}

// The mesh the grid contours to: positions, normals and indices.
std::uint64_t hashMesh(const Cell& cell) {
    std::uint64_t h = 1469598103934665603ull;
    // Positions and normals are added field by field and not as whole vertices, so materials and
    // weights stay out of this hash.
    auto add = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    for (const TerrainVertex& v : cell.finalVertices) {
        add(v.position, sizeof(v.position));
        add(v.normal, sizeof(v.normal));
    }
    add(cell.indices.data(), cell.indices.size() * sizeof(cell.indices[0]));
    return h;
}

struct CellHashes {
    std::uint64_t grid = 0, mesh = 0;
    std::size_t vertices = 0;
    bool operator==(const CellHashes& o) const { return grid == o.grid && mesh == o.mesh && vertices == o.vertices; }
};

// Tells how much of a set of cells the caves have emptied, so that a test can insist on a real
// share.
struct CaveCount {
    std::size_t carved = 0, points = 0;  // empty voxels below the surface, grid points
};

std::vector<CellHashes> buildAll(const World& world, int threads, const std::vector<cellKey>& keys,
                                 CaveCount* count = nullptr, ColumnCache* columns = nullptr) {
    // The slots exist before the tasks start and each task writes just its own index, so no lock
    // is needed and the results follow the order of the keys.
    std::vector<CellHashes> hashes(keys.size());
    // The context is copied so that the choice of column cache stays within this call. With a null
    // cache each cell samples its own columns.
    CellBuildContext context = world.context;
    context.columns = columns;
    // The arena limits how many threads may work on the loop. execute returns when the loop is
    // done, so the captured references stay valid throughout.
    tbb::task_arena arena(threads);
    arena.execute([&] {
        // A grain of 1 with the simple partitioner splits the work down to single cells, which
        // spreads them over the threads.
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, keys.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    Cell cell;
                    cell.build(keys[i], 20260101u, context);
                    hashes[i] = {hashGrid(cell), hashMesh(cell), cell.finalVertices.size()};
                    if (count)
                        for (int z = 0; z < Cell::kGrid; ++z)
                            for (int x = 0; x < Cell::kGrid; ++x)
                                for (int y = 0; y < Cell::kGrid; ++y) {
                                    const double height = cell.columnHeight[Cell::columnIndex(x, z)];
                                    // Row y of the cell lies at 32 * cellY + y in the world. With
                                    // cellY 310 and a height of 9930, row 5 is at 9925, below
                                    // 9929, and counts if it is empty. The margin of 1 keeps
                                    // voxels at the surface itself out.
                                    if (32.0 * cell.cellY + y < height - 1.0 && !cell.isSolid(x, y, z))
                                        ++count->carved;  // single thread only
                                    ++count->points;
                                }
                }
            },
            tbb::simple_partitioner());
    });
    return hashes;
}

std::string goldenPath(const char* name) {
    return std::string(VORRICK_SOURCE_DIR) + "/tests/cells/" + name;
}

// Builds the keys on one thread, each cell sampling its own columns, and on
// eight sharing the columns of stacked cells, and compares both with the
// committed file (VORRICK_WRITE_GOLDEN=1 rewrites it).
void checkGolden(const World& world, const std::vector<cellKey>& keys, const char* file, CaveCount* count = nullptr) {
    // Just this run gets the counter, because it is incremented without synchronisation.
    const std::vector<CellHashes> one = buildAll(world, 1, keys, count);
    // The cache is fresh for each call, so columns of another world cannot get in.
    ColumnCache columns;
    const std::vector<CellHashes> eight = buildAll(world, 8, keys, nullptr, &columns);
    EXPECT_TRUE(one == eight);
    std::size_t meshed = 0;
    // Cells wholly in rock or air have no vertices; without this check a file full of empty meshes
    // would still match.
    for (const CellHashes& c : one)
        meshed += c.vertices > 0;
    EXPECT_GT(meshed, 0u) << "the golden must cover cells with a surface";

    std::ostringstream text;
    // Each line holds the key, the two hashes in hexadecimal and the vertex count. The switch back
    // to decimal matters because the stream keeps its base for the next key.
    for (std::size_t i = 0; i < keys.size(); ++i)
        text << keys[i] << " " << std::hex << one[i].grid << " " << one[i].mesh << std::dec << " " << one[i].vertices
             << "\n";
    const std::string path = goldenPath(file);
    // The comparison between thread counts has already run at this point, so it is also made when
    // the file is being rewritten.
    if (const char* write = std::getenv("VORRICK_WRITE_GOLDEN"); write && *write == '1') {
        std::ofstream(path) << text.str();
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    // An absent file fails here with its path, instead of showing up as a comparison with empty
    // text.
    ASSERT_TRUE(in) << path;
    std::stringstream committed;
    committed << in.rdbuf();
    EXPECT_EQ(text.str(), committed.str());
}

}  // namespace

TEST(GoldenCells, OneAndEightThreadsBuildTheCommittedGrids) {
    World world(goldenGeneration(), 424242);
    checkGolden(world, goldenKeys(), "golden_cells.txt");
}

TEST(GoldenCells, CaveHeavyCellsBuildTheCommittedGrids) {
    World world(caveHeavyGeneration(), 515151);
    CaveCount count;
    checkGolden(world, caveHeavyKeys(), "golden_caves.txt", &count);
    // The caves must really shape these cells, or the file pins little.
    EXPECT_GT(count.carved * 5, count.points) << count.carved << " of " << count.points;
}
