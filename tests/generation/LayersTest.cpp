/*
 * Checks how text blocks become geomes, caves, deposit sets and placement rules, and how the
 * resulting objects behave. A test writes a small block, parses it into a tree and passes a node
 * of that tree to parseBlock, which fills plain fields. State derived from other objects, such as
 * the distribution table or material pointers, appears only after initialize is called with the
 * fixture's generator. Expected heights are recomputed from the same noise functions, so they hold
 * for whatever tables the fixed seed produces.
 */
#include "WorldGenFixture.h"
#include "world/generation/Cave.h"
#include "world/generation/Deposit.h"
#include "world/generation/DepositSet.h"
#include "world/generation/Geome.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/HeightDistribution.h"
#include "world/generation/Material.h"
#include "world/generation/Noise.h"
#include "world/generation/PlacementRule.h"
#include "world/generation/TerrainGenerator.h"

#include <cmath>

namespace {

// The generator receives the material table as a raw pointer. Members are destroyed in reverse
// order of declaration, so keeping the generator below the materials means it goes first and its
// pointer never outlives the table.
class LayersTest : public WorldGenTest {
protected:
    void SetUp() override {
        WorldGenTest::SetUp();
        // The noise tables are global to the process. Seeding here keeps the heights independent
        // of the tests that ran before.
        seedGradientNoise(12345);
        materials = makeMaterials();
        generator = std::make_unique<TerrainGenerator>(materials.get(), config.get(), 5);
    }
    // Wraps the given lines in a block called "Hills" and parses them. The geome is returned
    // without initialize, so a caller that needs the distribution table must call that itself.
    std::unique_ptr<Geome> geomeFrom(const std::string& body) {
        auto file = parseText("Hills\n{\n" + body + "}\n");
        auto g = std::make_unique<Geome>();
        g->parseBlock(file->root.get());
        return g;
    }
    std::unique_ptr<MaterialTable> materials;
    std::unique_ptr<TerrainGenerator> generator;
};

TEST_F(LayersTest, GeomeReadsEveryKey) {
    auto g = geomeFrom(R"(	noiseFunction = "MountainsNoise2D"
	depositionScale = 3
	depositionThreshold = -0.25
	stepMultiplier = 0.1
	amplitude = 750
	wavelength = 200
	step = 0.4
	lacunarity = 2.5
	roughness = 6.9
	snowHeight = 10020
	Caves
	{
		Big Hole
		Other
	}
)");
    EXPECT_EQ(g->name, L"Hills");
    EXPECT_EQ(g->noiseFunction, Geome::eNoiseMountains);
    EXPECT_EQ(g->depositionScale, 3.0);
    EXPECT_EQ(g->depositionThreshold, -0.25);
    // The value passes through a float on its way in: 0.1f widened to double is about
    // 0.1000000015, which differs from the double 0.1. The step key below is compared as a plain
    // double.
    EXPECT_EQ(g->stepMultiplier, static_cast<double>(0.1f));
    EXPECT_EQ(g->amplitude, 750.0);
    // The wavelength is kept as its reciprocal, 1 / 200 = 0.005, so sampling can multiply. The
    // default of 1.0 further down therefore means an unscaled wavelength.
    EXPECT_DOUBLE_EQ(g->inverseWavelength, 0.005);
    EXPECT_EQ(g->step, 0.4);
    EXPECT_EQ(g->lacunarity, 2.5);
    // Fractions are cut off, not rounded: 6.9 gives 6.
    EXPECT_EQ(g->roughness, 6);
    EXPECT_EQ(g->snowHeight, 10020.0);
    // Each line of the Caves block is one name, so "Big Hole" keeps its inner space and does not
    // split in two.
    EXPECT_EQ(g->caveNames, (std::vector<std::wstring>{L"Big Hole", L"Other"}));

    // Defaults, and a noise name in the wrong case leaves the function unset.
    auto d = geomeFrom("\tnoiseFunction = \"perlinnoise2d\"\n");
    EXPECT_EQ(d->noiseFunction, Geome::eNoiseNone);
    EXPECT_EQ(d->amplitude, 1000.0);
    EXPECT_EQ(d->inverseWavelength, 1.0);
    EXPECT_EQ(d->step, 0.5);
    EXPECT_EQ(d->lacunarity, 2.0);
    EXPECT_EQ(d->roughness, 4);
    EXPECT_TRUE(d->useWeights);

    // Octave counts are held to 64; integers saturate instead of overflowing.
    d->parseNumber(L"roughness", 1e12);
    EXPECT_EQ(d->roughness, 64);
    Cave cave;
    cave.parseNumber(L"roughness", 1e9);
    cave.parseNumber(L"minCavernDepth", 1e20);
    // Converting NaN to an integer is undefined in C++, so the parser has to catch it first; the
    // expected result is 0.
    cave.parseNumber(L"maxCavernDepth", NAN);
    EXPECT_EQ(cave.roughness, 64);
    EXPECT_EQ(cave.minCavernDepth, INT32_MAX);
    EXPECT_EQ(cave.maxCavernDepth, 0);
}

// Sixteen comma-separated integers are taken as weights, with spaces allowed after a comma but not
// before it. Other text is tried as an expression, and useWeights turns false only if that
// compiles. Refused or empty text leaves the default flag and zero weights.
TEST_F(LayersTest, HeightDistributionValues) {
    struct Case {
        const char* value;
        bool useWeights;
        int firstWeight, lastWeight;
    } cases[] = {
        {"1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1", true, 1, 1},
        {"3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,  -2", true, 3, -2},
        {"1, 2, 3", true, 0, 0},  // handed to the compiler, which refuses it
        {"1 , 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1", true, 0, 0},
        {"sqr(x) - x", false, 0, 0},
        {"", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Whatever parsing prints for a refused expression is captured and dropped; only the
        // fields are judged.
        testing::internal::CaptureStdout();
        auto g = geomeFrom(std::string("\thtDistribution = \"") + c.value + "\"\n");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(g->useWeights, c.useWeights);
        EXPECT_EQ(g->weights[0], c.firstWeight);
        EXPECT_EQ(g->weights[15], c.lastWeight);
    }

    // An expression fills the table on initialisation; the deposition values
    // reach the distribution only with a scale above 1.
    auto g = geomeFrom("\thtDistribution = \"sqr(x) - x\"\n\tdepositionScale = 2\n\tdepositionThreshold = 0.1\n");
    g->initialize(generator.get());
    EXPECT_EQ(g->distribution->table[0], -1.0);
    EXPECT_EQ(g->distribution->table[255], 1.0);
    EXPECT_EQ(g->distribution->depositionScale, 2.0);
    EXPECT_EQ(g->distribution->depositionThreshold, 0.1);
    // A scale of exactly 1 is not above 1, so the threshold of 0.1 stays in the geome and the
    // distribution keeps 0.0.
    auto flat = geomeFrom("\tdepositionScale = 1\n\tdepositionThreshold = 0.1\n");
    flat->initialize(generator.get());
    EXPECT_EQ(flat->distribution->depositionThreshold, 0.0);
}

TEST_F(LayersTest, GeomeHeights) {
    const double x = 1234567.0, z = 7654321.0;
    // World coordinates are divided by 5000 before the noise sees them, here giving u = 246.9134
    // and v = 1530.8642. The geome's inverse wavelength is multiplied in on top of that.
    const double u = x / 5000.0, v = z / 5000.0;

    auto none = geomeFrom("");
    none->initialize(generator.get());
    EXPECT_EQ(none->getHeight(x, z), 0.0);

    auto perlin = geomeFrom("\tnoiseFunction = \"PerlinNoise2D\"\n\tamplitude = 300\n");
    // The arguments 0.5, 2.0 and 4 are the default step, lacunarity and roughness, since this
    // geome sets only the function and amplitude.
    EXPECT_DOUBLE_EQ(perlin->getHeight(x, z), 300.0 * fractalNoise2D(u, v, 0.5, 2.0, 4));

    auto cliff = geomeFrom("\tnoiseFunction = \"CliffNoise2D\"\n\tamplitude = 2\n\tstepMultiplier = 0.5\n");
    const double n = fractalNoise2D(u, v, 0.5, 2.0, 4);
    // The cast to int makes the terraces. With amplitude 2, n = 0.3 gives 4.8, cut to 4, then 4 *
    // 0.125 * 250 = 125. Neighbouring terraces lie 31.25 apart, and since the cast cuts towards
    // zero, every n between -1/16 and 1/16 lands on height 0.
    EXPECT_DOUBLE_EQ(cliff->getHeight(x, z), static_cast<int>(n * 2.0 * 8.0) * 0.125 * (0.5 * 500.0));

    auto dunes = geomeFrom("\tnoiseFunction = \"SandDuneNoise2D\"\n\twavelength = 2\n\troughness = 2\n");
    // A wavelength of 2 halves both coordinates; the factor 1000 is the default amplitude.
    EXPECT_DOUBLE_EQ(dunes->getHeight(x, z), 1000.0 * sandDuneNoise2D(u * 0.5, v * 0.5, 0.5, 2.0, 2));

    // Zero octaves give flat ground, never NaN; too many sharpness octaves are fine.
    for (const char* function :
         {"PerlinNoise2D", "BavariaNoise2D", "CliffNoise2D", "SandDuneNoise2D", "MountainsNoise2D", "TerraNoise"}) {
        SCOPED_TRACE(function);
        auto flat = geomeFrom(std::string("\tnoiseFunction = \"") + function + "\"\n\troughness = 0\n");
        // The loop also covers "TerraNoise", whose height comes from the distribution table, so
        // the geome is initialized before it is sampled.
        flat->initialize(generator.get());
        EXPECT_EQ(flat->getHeight(x, z), 0.0);
        auto deep = geomeFrom(std::string("\tnoiseFunction = \"") + function + "\"\n\troughness = 12\n");
        deep->initialize(generator.get());
        EXPECT_TRUE(std::isfinite(deep->getHeight(x, z)));
    }

    // A "TerraNoise" geome without weights has a zero table: height 0.
    auto terra = geomeFrom("\tnoiseFunction = \"TerraNoise\"\n");
    terra->initialize(generator.get());
    EXPECT_EQ(terra->getHeight(x, z), 0.0);
}

TEST_F(LayersTest, CaveKeysAndMaterials) {
    auto file = parseText(R"(Tunnels
{
	caveFunction = "Grid Tunnels"
	depthBelowSurface = 80
	spacing = 150
	horizontalAmplitude = 40
	horizontalFrequency = 90
	verticalAmplitude = 20
	verticalFrequency = 110
	minRadius = 10
	maxRadius = 30
	roughness = 3
	cavernSize = <10, 20, 30>
	minCavernDepth = 5.9
	maxCavernDepth = -1
	cavernFrequency = 0.3
	wallMaterial = "Rock"
	floorMaterial = "Lava"
}
)");
    Cave cave;
    // Defaults are read before parseBlock, because the block overwrites both of these fields.
    EXPECT_EQ(cave.cavernFrequency, static_cast<double>(0.2f));
    EXPECT_EQ(cave.wallMaterial, L"Dirt");
    cave.parseBlock(file->root.get());
    // Parsing stores material names only; this call turns them into pointers into the generator's
    // material table.
    cave.initialize(generator.get());
    EXPECT_EQ(cave.name, L"Tunnels");
    EXPECT_EQ(cave.caveFunction, L"Grid Tunnels");
    EXPECT_EQ(cave.depthBelowSurface, 80.0);
    EXPECT_EQ(cave.spacing, 150.0);
    EXPECT_EQ(cave.horizontalAmplitude, 40.0);
    EXPECT_EQ(cave.horizontalFrequency, 90.0);
    EXPECT_EQ(cave.verticalAmplitude, 20.0);
    EXPECT_EQ(cave.verticalFrequency, 110.0);
    EXPECT_EQ(cave.minRadius, 10.0);
    EXPECT_EQ(cave.maxRadius, 30.0);
    EXPECT_EQ(cave.roughness, 3);
    EXPECT_EQ(cave.cavernSize[2], 30.0f);
    EXPECT_EQ(cave.minCavernDepth, 5);
    EXPECT_EQ(cave.maxCavernDepth, -1);
    EXPECT_EQ(cave.cavernFrequency, static_cast<double>(0.3f));
    EXPECT_EQ(cave.wall, materials->findMaterial(L"Rock"));
    // "Lava" is not in the fixture's table, so the lookup leaves a null pointer and the cave still
    // loads.
    EXPECT_EQ(cave.floor, nullptr);
}

// A deposit takes its block's name unless a name key replaces it, as "Shiny" becomes "Gravel".
// Initialize then looks the material up by that final name. An unknown name leaves the material
// null but keeps the deposit, so the set still holds three, in file order.
TEST_F(LayersTest, DepositSets) {
    auto file = parseText(R"(Ores
{
	Coal
	{
		minDepth = 5
		maxDepth = 120
		horizontalScaleX = 12
		horizontalScaleZ = 13
		verticalScale = 8
		frequency = -0.3
		perlinShift = 3.7
	}
	Shiny
	{
		name = "Gravel"
	}
	Missing
	{
		name = "Gold"
	}
}
)");
    DepositSet set;
    set.parseBlock(file->root.get());
    set.initialize(generator.get());
    EXPECT_EQ(set.name, L"Ores");
    ASSERT_EQ(set.deposits.size(), 3u);
    const Deposit& coal = *set.deposits[0];
    EXPECT_EQ(coal.name, L"Coal");
    EXPECT_EQ(coal.material, nullptr);
    EXPECT_EQ(coal.minDepth, 5);
    EXPECT_EQ(coal.maxDepth, 120);
    EXPECT_EQ(coal.horizontalScaleX, 12.0f);
    EXPECT_EQ(coal.horizontalScaleZ, 13.0f);
    EXPECT_EQ(coal.verticalScale, 8.0f);
    // A negative frequency is valid and is stored unclamped; the default checked below is negative
    // too.
    EXPECT_EQ(coal.frequency, -0.3f);
    EXPECT_EQ(coal.perlinShift, 3);
    EXPECT_EQ(set.deposits[1]->name, L"Gravel");
    EXPECT_EQ(set.deposits[1]->material, materials->findMaterial(L"Gravel"));
    EXPECT_EQ(set.deposits[1]->maxDepth, -1);
    EXPECT_EQ(set.deposits[1]->frequency, -0.2f);
    EXPECT_EQ(set.deposits[2]->material, nullptr);
}

TEST_F(LayersTest, PlacementRules) {
    auto file = parseText(R"(Rules
{
	Stones
	{
		name = "Stone Field"
		weight = 2048
		minScale = 0.5
		maxScale = 2
		minDepth = -1
		maxDepth = 3
		ObjectCluster
		{
			Boulder
			{
				offset = <3, 7, 4>
				minScale = 0.7
				maxScale = 1.1
				minDepth = 2
				maxDepth = 9
			}
			Pebble
			{
			}
		}
	}
	Tree
	{
		object = "Oak"
		ObjectCluster
		{
			Boulder
			{
			}
		}
	}
	Nothing
	{
		weight = 2048
	}
}
)");
    std::vector<std::unique_ptr<PlacementRule>> rules;
    for (const auto& child : file->root->children) {
        rules.push_back(std::make_unique<PlacementRule>());
        // The name is set before parsing so that a name key inside the block can override it. In
        // the opposite order "Stone Field" would be overwritten by "Stones".
        rules.back()->name = child->name;
        rules.back()->parseBlock(child.get());
    }
    const PlacementRule& stones = *rules[0];
    EXPECT_EQ(stones.name, L"Stone Field");
    EXPECT_EQ(stones.weight, 2048.0f);
    EXPECT_EQ(stones.minScale, 0.5f);
    EXPECT_EQ(stones.maxScale, 2.0f);
    ASSERT_EQ(stones.clusters.size(), 2u);
    const ObjectCluster& boulder = stones.clusters[0];
    EXPECT_EQ(boulder.object, L"Boulder");
    EXPECT_EQ(boulder.offset[0], 3.0f);
    // The text says 7 here, but the middle component of an offset is not taken over and stays 0.
    EXPECT_EQ(boulder.offset[1], 0.0f);
    EXPECT_EQ(boulder.offset[2], 4.0f);
    EXPECT_EQ(boulder.minScale, 0.7f);
    EXPECT_EQ(boulder.maxScale, 1.1f);
    EXPECT_EQ(boulder.minDepth, 2);
    EXPECT_EQ(boulder.maxDepth, 9);
    EXPECT_EQ(stones.clusters[1].object, L"Pebble");
    EXPECT_EQ(stones.clusters[1].maxScale, 0.0f);

    const PlacementRule& tree = *rules[1];
    EXPECT_EQ(tree.object, L"Oak");
    EXPECT_TRUE(tree.clusters.empty());  // an object wins over a cluster
    EXPECT_EQ(tree.weight, 0.0f);

    // Depth window: the defaults admit only depth 0.
    EXPECT_TRUE(tree.isEligible(0));
    EXPECT_FALSE(tree.isEligible(1));
    // Both ends of the window are inclusive: with -1 to 3, depth 3 passes and 4 does not.
    EXPECT_TRUE(stones.isEligible(-1) && stones.isEligible(3));
    EXPECT_FALSE(stones.isEligible(4));

    // Weight 2048 always fires, 0 never, and a rule without objects never.
    boost::random::mt19937 random(99);
    // Rule 1 has an object but weight 0, while rule 2 has full weight but nothing to place, so the
    // two reasons for never firing are tested apart.
    int fired[3] = {};
    for (int i = 0; i < 500; ++i)
        for (int r = 0; r < 3; ++r)
            fired[r] += rules[r]->fires(random);
    EXPECT_EQ(fired[0], 500);
    EXPECT_EQ(fired[1], 0);
    EXPECT_EQ(fired[2], 0);

    // Each try draws once from the cell's generator, whether or not it fires.
    boost::random::mt19937 a(5), b(5);
    rules[2]->fires(a);
    PlacementRule::uniformFloat(b, 0.0f, 1.0f);
    // Equal next outputs show that both generators advanced by the same amount. If a rule with
    // nothing to place skipped its draw, every later decision taken from the same generator would
    // shift.
    EXPECT_EQ(a(), b());
}

}  // namespace
