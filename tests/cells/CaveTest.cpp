#include <gtest/gtest.h>

#include "CellFixtures.h"
#include "core/DebugOutput.h"
#include "support/LogCapture.h"
#include "world/generation/Cave.h"
#include "world/terrain/CaveCarver.h"

using namespace cells_test;

namespace {

constexpr int kRow = 312;             // world 9984..10017
constexpr double kSurface = 10020.0;  // every column: H = 10020, top = 33

// A cell of solid unassigned ground under a fixed surface, cell (0, kRow, 0)
// so world x and z equal the grid indices.
struct CaveFixture : testing::Test {
    CaveFixture() {
        cell.setKey(makeCellKey(0, kRow, 0));
        std::fill(cell.columnHeight.begin(), cell.columnHeight.end(), kSurface);
        for (int z = 0; z < Cell::kGrid; ++z)
            for (int x = 0; x < Cell::kGrid; ++x)
                for (int y = 0; y < Cell::kGrid; ++y) {
                    cell.editVoxel(x, y, z).material = kUnassignedGroundCode;
                    cell.density[Cell::gridIndex(x, y, z)] = static_cast<float>(kSurface - (9984 + y));
                }
        cave.wall = cave.floor = world.materials.findMaterial(L"Rock");
    }
    std::uint8_t material(int x, int y, int z) const { return cell.voxelAt(x, y, z).material; }
    float density(int x, int y, int z) const { return cell.density[Cell::gridIndex(x, y, z)]; }

    World world;
    Cell cell;
    Cave cave;
};

}  // namespace

TEST_F(CaveFixture, GridTunnelsEmptyTheirCoreAndTagTheirWalls) {
    // Straight tunnels of radius 100 along both axes through x = 0 and z = 0,
    // centred at world height 10008 (grid 24).
    cave.depthBelowSurface = -8.0;
    cave.verticalAmplitude = 0.0;
    cave.horizontalAmplitude = 0.0;
    cave.spacing = 1e9;
    cave.minRadius = cave.maxRadius = 100.0;
    CaveCarver::carveGridTunnels(*world.generator, cell, cave, 3, 3, false, 0.0, kWorldCaveWallCode);
    CaveCarver::carveGridTunnels(*world.generator, cell, cave, 8, 8, false, 0.0, kWorldCaveWallCode);
    EXPECT_EQ(material(3, 24, 3), 0);
    EXPECT_EQ(material(3, 31, 3), 0);
    EXPECT_EQ(material(3, 10, 3), kUnassignedGroundCode);
    // Off-centre: (e^2 - 100 + 64) / 42 with e = 9 is 45 / 42, a wall.
    EXPECT_EQ(material(8, 33, 8), kWorldCaveWallCode);
    EXPECT_EQ(density(8, 33, 8), static_cast<float>(45.0 / 42.0));
    // Grid height 1 takes the tunnel's value even far below: e = -23 * 4.
    EXPECT_EQ(density(8, 1, 8), static_cast<float>((92.0 * 92.0 - 100.0 + 64.0) / 42.0));
    EXPECT_EQ(material(8, 1, 8), kUnassignedGroundCode);
    EXPECT_EQ(material(8, 24, 8), 0);
    // Untouched columns keep their ground.
    EXPECT_EQ(material(20, 24, 20), kUnassignedGroundCode);
}

TEST_F(CaveFixture, BiomeTunnelsFadeWithTheBiomeWeight) {
    cave.depthBelowSurface = -8.0;
    cave.verticalAmplitude = cave.horizontalAmplitude = 0.0;
    cave.spacing = 1e9;
    cave.minRadius = cave.maxRadius = 100.0;
    struct Case {
        int column;
        double weight;
        bool emptied;
    };
    // At (8, 24, 8) the full tunnel gives (-100 + 64) / 42; half faded (w = 0.56) gives (-50 + 64) / 42.
    const Case cases[] = {{8, 0.6, true}, {9, 0.56, false}, {3, 0.52, false}, {4, 0.3, false}, {5, 1.0, true}};
    for (const Case& c : cases) {
        CaveCarver::carveGridTunnels(*world.generator, cell, cave, c.column, c.column, true, c.weight,
                                     kBiomeCaveWallCode);
        const int expected = c.emptied ? 0 : (c.column == 9 ? kBiomeCaveWallCode : -1);
        if (expected >= 0)
            EXPECT_EQ(material(c.column, 24, c.column), expected) << c.weight;
        else
            EXPECT_NE(material(c.column, 24, c.column), 0) << c.weight;
    }
}

TEST_F(CaveFixture, CavernsKeepToTheirDepthBand) {
    cave.minCavernDepth = 5;
    cave.maxCavernDepth = 20;
    cave.cavernFrequency = -100.0;  // r far above 0.1: only the band's edges are written
    CaveCarver::carveCaverns(cell, cave, 4, 4, kWorldCaveWallCode);
    // depth = 10020 - (9984 + j)
    for (int j = 0; j < Cell::kGrid; ++j) {
        const int depth = 36 - j;
        const bool edge = (depth >= 5 && depth <= 6) || (depth >= 19 && depth <= 20);
        EXPECT_EQ(material(4, j, 4), edge ? kWorldCaveWallCode : kUnassignedGroundCode) << depth;
    }
    // No lower limit: only the upper edge is written.
    cave.maxCavernDepth = -1;
    CaveCarver::carveCaverns(cell, cave, 5, 5, kWorldCaveWallCode);
    for (int j = 0; j < Cell::kGrid; ++j) {
        const int depth = 36 - j;
        EXPECT_EQ(material(5, j, 5), depth >= 5 && depth <= 6 ? kWorldCaveWallCode : kUnassignedGroundCode) << depth;
    }
    // r far below 0: the band's inside is emptied with density 100 r.
    cave.maxCavernDepth = 20;
    cave.cavernFrequency = 102.0;
    CaveCarver::carveCaverns(cell, cave, 6, 6, kBiomeCaveWallCode);
    EXPECT_EQ(material(6, 26, 6), 0);  // depth 10
    EXPECT_LT(density(6, 26, 6), -9000.0f);
    EXPECT_EQ(material(6, 31, 6), kBiomeCaveWallCode);  // depth 5, an edge
    EXPECT_EQ(material(6, 33, 6), kUnassignedGroundCode);
}

TEST_F(CaveFixture, SurfaceNoiseTagsAndNeverEmpties) {
    cave.minCavernDepth = 0;
    cave.maxCavernDepth = -1;
    cave.cavernFrequency = 100.0;  // r < 0.1 everywhere in the band
    cell.editVoxel(7, 33, 7).material = 0;
    cave.horizontalFrequency = 1e9;  // the gate leaves the column alone
    CaveCarver::carveSurfaceNoise(cell, cave, 7, 7, kWorldCaveWallCode);
    EXPECT_EQ(material(7, 33, 7), 0);
    EXPECT_EQ(material(7, 20, 7), kUnassignedGroundCode);
    cave.horizontalFrequency = -1e9;
    CaveCarver::carveSurfaceNoise(cell, cave, 7, 7, kWorldCaveWallCode);
    for (int j = 0; j < Cell::kGrid; ++j)
        EXPECT_EQ(material(7, j, 7), kWorldCaveWallCode) << j;
}

TEST(CavePass, EachKindCarvesWithItsCodeAndTheRestCarveNothing) {
    const std::string caves =
        "\tWorm\n\t{\n\t\tcaveFunction = \"Worm Tunnels\"\n\t\twallMaterial = \"Rock\"\n\t}\n"
        "\tDeep\n\t{\n\t\tcaveFunction = \"Caverns\"\n\t\twallMaterial = \"Rock\"\n"
        "\t\tminCavernDepth = 2\n\t\tmaxCavernDepth = 6\n\t\tcavernFrequency = -50\n\t}\n"
        "\tSkin\n\t{\n\t\tcaveFunction = \"Surface Noise\"\n\t\twallMaterial = \"Rock\"\n"
        "\t\tminCavernDepth = 0\n\t\thorizontalFrequency = -1000000000\n\t\tcavernFrequency = 100\n\t}\n"
        "\tBad\n\t{\n\t\tcaveFunction = \"Caverns\"\n\t\twallMaterial = \"Nothing\"\n\t}\n";
    struct Case {
        std::string underworld, geomeCaves;
        int walls253, walls254;
    };
    const Case cases[] = {
        {"\t\t\tWorm\n", "", 0, 0},
        {"\t\t\tDeep\n", "", 1, 0},
        {"\t\t\tSkin\n", "", 1, 0},
        {"", "\t\tCaves\n\t\t{\n\t\t\tDeep\n\t\t}\n", 0, 1},
        // Surface noise is a world cave only.
        {"", "\t\tCaves\n\t\t{\n\t\t\tSkin\n\t\t}\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.underworld + c.geomeCaves);
        World world(generationText(c.underworld, "", caves, c.geomeCaves));
        Cell cell;
        cell.build(makeCellKey(3, 312, 4), 9, world.context);
        Cell plain;
        World none;
        plain.build(makeCellKey(3, 312, 4), 9, none.context);
        // Codes are gone in a finished cell, so compare with the cave-free
        // cell's voxels before materials: rebuild the height field and carve.
        Cell carved;
        carved.setKey(makeCellKey(3, 312, 4));
        carved.fillHeightField(world.context);
        for (int i = 0; i < Cell::kGridPoints; ++i)
            ASSERT_EQ(carved.voxels[i].material != 0, plain.voxels[i].material != 0);
        world.generator->buildCaves(carved);
        int n253 = 0, n254 = 0;
        for (const Voxel& v : carved.voxels) {
            n253 += v.material == kWorldCaveWallCode;
            n254 += v.material == kBiomeCaveWallCode;
        }
        EXPECT_EQ(n253 > 0, c.walls253 > 0);
        EXPECT_EQ(n254 > 0, c.walls254 > 0);
        if (!c.walls253 && !c.walls254) {
            EXPECT_EQ(cell.voxels, plain.voxels);
        }
        for (const Voxel& v : cell.voxels)
            ASSERT_LT(v.material, kFirstBuildCode);
    }
}

// The warning would come for every column of every cell: a few lines, then
// one that says the rest are held back; nothing is carved.
TEST(CavePass, AnInvalidWallMaterialWarnsAFewTimesAndCarvesNothing) {
    const std::string caves = "\tBad\n\t{\n\t\tcaveFunction = \"Caverns\"\n\t\twallMaterial = \"Nothing\"\n\t}\n";
    World world(generationText("\t\t\tBad\n", "", caves));
    LogCapture log;
    for (int z : {4, 5}) {
        Cell cell;
        cell.setKey(makeCellKey(3, 312, z));
        std::fill(cell.columnHeight.begin(), cell.columnHeight.end(), kSurface);
        for (int i = 0; i < Cell::kGridPoints; ++i)
            cell.voxels.edit(i).material = kUnassignedGroundCode;
        world.generator->buildCaves(cell);
        for (const Voxel& v : cell.voxels)
            ASSERT_EQ(v.material, kUnassignedGroundCode);
    }
    EXPECT_EQ(log.count(L"Cave Bad wall material is invalid!  Caves will not be generated!"), 3);
    EXPECT_EQ(log.count(L"Further warnings of cave Bad of that kind are not shown."), 1);
}
