/*
 * Tests check how generation data is read from text or files, how a noise value picks and blends
 * biomes, and how a biome picks the material for a point. Loading selects a generator by name and
 * resolves its biomes, geomes, caves and materials to pointers; column queries then use those
 * pointers together with the gradient noise. That noise is seeded globally, so a fixture seeds it
 * before a generator is used. Where names do not resolve, the tests expect a fallback biome, a log
 * line or, for a generator name, an exception.
 */
#include "WorldGenFixture.h"
#include "support/TempFolder.h"
#include "world/generation/Cave.h"
#include "world/generation/Deposit.h"
#include "world/generation/DepositSet.h"
#include "world/generation/Geome.h"
#include "world/generation/Material.h"
#include "world/generation/Noise.h"
#include "world/generation/PlacementRule.h"
#include "world/generation/TerrainGenerator.h"

#include "core/StringUtils.h"

#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// The mistakes in this text are deliberate. Creative appears twice with different settings, and
// the earlier one names a cave and a biome that do not exist, so resolving the wrong block would
// show up in the log. Names differ in case from their definitions to test lookup without regard to
// case.
const char* kGeneration = R"(Generation
{
	version = 1
	Generators
	{
		Creative
		{
			TerrainSettings
			{
				biomeSize = 0
				biomeOverlap = 0.8
			}
			Underworld
			{
				Tunnels
				No Such Cave
			}
			Biomes
			{
				PLAINS
				Desert
				Ghost
			}
		}
		Lonely
		{
			Biomes
			{
				Desert
			}
		}
		Lost
		{
			TerrainSettings
			{
				biomeSize = 1
			}
			Biomes
			{
				Misspelled
				Ghost
			}
		}
		Creative
		{
			TerrainSettings
			{
				biomeOverlap = 0.5
			}
			Underworld
			{
				tunnels
			}
			Biomes
			{
				Plains
				Desert
				Plains
				Desert
			}
		}
	}
	Biomes
	{
		Plains
		{
			geome = "hills"
			depositSet = "Ores"
			dayAmbiance = "Birds"
			nightAmbiance = "Crickets"
			skyState = "Clear"
			mainMaterialStrength = 0.25
			Materials
			{
				Dirt
				Unknown Stuff
				Rock
			}
			MaterialLayers
			{
				Dirt = 3
				Nope = 2
				Rock = 10.8
			}
			PlacementRules
			{
				Oak
				{
					object = "Oak Tree"
					weight = 5
				}
			}
			Lighting
			{
				Ambient
				{
					Day
					{
						color = <255, 51, 0>
						intensity = 0.7
					}
					Night
					{
						color = <0, 0, 102>
						intensity = 0.1
					}
				}
				Directional
				{
					Day
					{
						color = <255, 255, 255>
					}
				}
			}
		}
		Desert
		{
			geome = "Dunes"
			Materials
			{
				Sand
				Dune Sand
				{
					minAngle = 0.1
					baseMaterial = "Sand"
					maxAngle = 0.5
					placementSize = <7, 8, 9>
				}
				Nothing
				{
					baseMaterial = "Unobtainium"
				}
				Tail
				{
					quality = 3
				}
			}
		}
		Misspelled
		{
			geome = "Hils"
		}
	}
	Geomes
	{
		Hills
		{
			noiseFunction = "PerlinNoise2D"
			amplitude = 600
			Caves
			{
				Pocket
			}
		}
		Dunes
		{
			noiseFunction = "SandDuneNoise2D"
			amplitude = 200
		}
	}
	Caves
	{
		Tunnels
		{
			caveFunction = "Grid Tunnels"
			wallMaterial = "Rock"
			floorMaterial = "Gravel"
		}
		Pocket
		{
			caveFunction = "Caverns"
			wallMaterial = "Dirt"
			floorMaterial = "Nope"
		}
	}
	Deposit Sets
	{
		Ores
		{
			Coal
			{
				name = "Rock"
			}
		}
	}
}
)";

class GeneratorTest : public WorldGenTest {
protected:
    // Missing names are logged in two wordings, so both are counted together.
    int countMissingNames() const {
        return countLog(L"requested, but not found!") + countLog(L"not found in the generation data");
    }
    void SetUp() override {
        WorldGenTest::SetUp();
        // A fixed seed makes the terrain the same in each run; the noise has to be seeded before
        // heights or biomes are asked for.
        seedGradientNoise(4242);
        materials = makeMaterials();
    }
    // The generator gets plain pointers to the materials and the configuration, which the fixture
    // keeps alive. The parsed file is gone when this returns, so the generator has to copy what it
    // needs from it.
    std::unique_ptr<TerrainGenerator> load(const std::wstring& name, const char* text = kGeneration) {
        auto g = std::make_unique<TerrainGenerator>(materials.get(), config.get(), 5);
        auto file = parseText(text);
        g->loadFromRoot(file->root.get(), name);
        return g;
    }
    std::unique_ptr<MaterialTable> materials;
};

TEST_F(GeneratorTest, SelectsTheLastGeneratorOfTheName) {
    auto g = load(L"Creative");
    EXPECT_EQ(g->requestedGenerator, L"Creative");
    EXPECT_EQ(g->version, 1);
    // Both Creative blocks stay in the list, giving four generators. Selection is a separate step,
    // and the later block wins: its overlap is 0.5, where the earlier one has 0.8.
    ASSERT_EQ(g->generators.size(), 4u);
    EXPECT_EQ(g->biomeOverlap, 0.5f);
    EXPECT_EQ(g->biomeFrequency, 0.6f);  // no "biomeSize": the raw default
    // Duplicates in the biome list are kept. Plains, Desert, Plains, Desert makes four bands over
    // the noise, though just two biomes are defined behind them.
    ASSERT_EQ(g->selectedBiomes.size(), 4u);
    EXPECT_EQ(g->selectedBiomes[0]->name, L"Plains");
    EXPECT_EQ(g->selectedBiomes[1]->name, L"Desert");
    ASSERT_EQ(g->worldCaves.size(), 1u);
    EXPECT_EQ(g->worldCaves[0]->name, L"Tunnels");
    // Biomes hold a pointer to the generator's own cave list, not a copy, so the generator must
    // stay in place while its biomes are used.
    EXPECT_EQ(g->selectedBiomes[0]->worldCaves, &g->worldCaves);
    EXPECT_EQ(g->fallbackBiome.worldCaves, &g->worldCaves);
    // The earlier Creative names Ghost and No Such Cave. A count of zero shows that names are
    // looked up for the selected block alone.
    EXPECT_EQ(countMissingNames(), 0);
    EXPECT_EQ(countLog(L"Biome Misspelled specifies Geome Hils, which is invalid!  Removing this biome from the list."),
              1);
    EXPECT_EQ(g->findBiome(L"misspelled"), nullptr);
    // Of the three biomes in the text, the one whose geome does not resolve is dropped, leaving
    // two.
    EXPECT_EQ(g->biomes.size(), 2u);
    // The frequency is kept as a float and widened, so the comparison uses 0.6f widened the same
    // way; the double 0.6 is a different number.
    EXPECT_EQ(g->biomeNoise->frequency, static_cast<double>(0.6f));
    EXPECT_EQ(g->baseHeight, 10000.0);
}

TEST_F(GeneratorTest, UnknownGeneratorNamesAndBiomeSizes) {
    struct Case {
        const wchar_t* name;
        float frequency;
        size_t biomes;
        int notFoundLines;
    } cases[] = {
        {L"Lonely", 0.6f, 1, 0},
        {L"Lost", 1.0f * -0.0000992f + 0.0001f, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.name));
        // Clearing the log makes the count of missing names belong to this case alone.
        logLines().clear();
        auto g = load(c.name);
        EXPECT_EQ(g->biomeFrequency, c.frequency);
        EXPECT_EQ(g->selectedBiomes.size(), c.biomes);
        EXPECT_EQ(countMissingNames(), c.notFoundLines);
    }
    // A larger biome size means a lower frequency and so wider biomes: size 0 gives 0.0001 and
    // size 1 gives 0.0000008.
    EXPECT_EQ(0.0f * -0.0000992f + 0.0001f, 0.0001f);
    EXPECT_NEAR(1.0f * -0.0000992f + 0.0001f, 0.0000008f, 1e-11);

    // A name the content does not define is refused (never another
    // generator in its place), naming the generators there are.
    logLines().clear();
    try {
        load(L"Nope");
        // Reaching this line means that no exception was thrown, which must count as a failure and
        // not pass in silence.
        ADD_FAILURE() << "a missing generator was replaced by another";
    } catch (const std::runtime_error& e) {
        // The check looks for part of the message, so wording before or after this piece may
        // change without breaking the test.
        EXPECT_NE(std::string(e.what()).find("\"Nope\" is not in the content, which has: Creative, Lonely, Lost"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(countLog(L"Generator Nope requested, but it is not found in the generation data!"), 1);
}

TEST_F(GeneratorTest, NoResolvableBiomeGivesTheFallbackEverywhere) {
    // Every name of "Lost" fails: no thresholds (not 2n - 2 = -2) and no crash.
    auto g = load(L"Lost");
    EXPECT_EQ(g->thresholdCount, 0);
    EXPECT_TRUE(g->biomeThresholds.empty());
    EXPECT_EQ(g->fallbackBiome.worldCaves, nullptr);
    for (double x : {0.0, 5e4, -3e5}) {
        // getBiomes takes coordinates that are 24 times those of getSurfaceHeight. The pair (x *
        // 24, x * 12) is therefore the same column as (x, x * 0.5) below.
        const BiomeWeights w = g->getBiomes(x * 24, x * 12);
        EXPECT_EQ(w.first, &g->fallbackBiome);
        EXPECT_EQ(w.second, nullptr);
        EXPECT_EQ(w.firstWeight, 1.0);
        Biome* dominant = nullptr;
        // The fallback terrain is flat, so the height is the base height of 10000 wherever the
        // column lies.
        EXPECT_EQ(g->getSurfaceHeight(x, x * 0.5, &dominant), 10000.0);
        EXPECT_EQ(dominant, &g->fallbackBiome);
    }

    // Data without any generators is treated more mildly than a wrong name among existing ones: it
    // is logged and loading goes on, with no exception.
    auto empty = load(L"Creative", "Generation\n{\n\tversion = 3\n}\n");
    EXPECT_EQ(empty->version, 3);
    EXPECT_EQ(countLog(L"Generator Creative requested, but it is not found in the generation data!"), 1);
    // No noise is set up in this case, so getBiomes has to give the fallback without touching it.
    EXPECT_FALSE(empty->biomeNoise.has_value());
    EXPECT_EQ(empty->getBiomes(100, 100).first, &empty->fallbackBiome);
}

TEST_F(GeneratorTest, Thresholds) {
    const std::string two = R"(Generation
{
	Generators
	{
		Two
		{
			TerrainSettings
			{
				biomeOverlap = 0.8
			}
			Biomes
			{
				Plains
				Desert
			}
		}
	}
	Biomes
	{
		Plains
		{
			geome = "Hills"
		}
		Desert
		{
			geome = "Hills"
		}
	}
	Geomes
	{
		Hills
		{
		}
	}
}
)";
    auto g = load(L"Two", two.c_str());
    // The noise range from 0.3 to 0.7 is shared out: n biomes get a band of width b each, and the
    // n - 1 blends between them get overlap * b. Two biomes at 0.8 give b = 0.4 / 2.8, about
    // 0.1429, and thresholds near 0.4429 and 0.5571. The sum is done in float before widening, to
    // match the generator's rounding.
    const double b = 0.4 / static_cast<double>(1.0f * 0.8f + 2.0f);
    ASSERT_EQ(g->thresholdCount, 2);
    EXPECT_DOUBLE_EQ(g->biomeThresholds[0], 0.3 + b);
    EXPECT_DOUBLE_EQ(g->biomeThresholds[1], 0.3 + b + static_cast<double>(0.8f) * b);

    // Four biomes: alternating own and shared bands, ending at 0.7 - b.
    auto four = load(L"Creative");
    // Four biomes at overlap 0.5 give b = 0.4 / 5.5, about 0.0727, and 2 * 4 - 2 = 6 thresholds,
    // the last near 0.6273.
    const double b4 = 0.4 / static_cast<double>(3.0f * 0.5f + 4.0f);
    ASSERT_EQ(four->thresholdCount, 6);
    EXPECT_DOUBLE_EQ(four->biomeThresholds[0], 0.3 + b4);
    // The last threshold is reached by adding up bands, so rounding builds up and a small
    // tolerance is allowed.
    EXPECT_NEAR(four->biomeThresholds[5], 0.7 - b4, 1e-12);
    // The thresholds must rise strictly, because blending divides by the distance between two
    // neighbours.
    for (int i = 1; i < 6; ++i)
        EXPECT_GT(four->biomeThresholds[i], four->biomeThresholds[i - 1]);

    // A value equal to a threshold belongs to the interval below it.
    struct Case {
        double v;
        int interval;
    } cases[] = {{0.0, 0},
                 {g->biomeThresholds[0], 0},
                 {std::nextafter(g->biomeThresholds[0], 1.0), 1},
                 {g->biomeThresholds[1], 1},
                 {0.99, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(g->findBiomeInterval(c.v), c.interval) << c.v;

    // One biome needs no thresholds, just as none does, but the result must be that biome and not
    // the fallback.
    auto one = load(L"Lonely");
    EXPECT_EQ(one->thresholdCount, 0);
    EXPECT_EQ(one->getBiomes(12345, 678).first->name, L"Desert");
}

TEST_F(GeneratorTest, BiomeWeightsAlongTheNoise) {
    auto g = load(L"Creative");
    const auto& t = g->biomeThresholds;
    // Dividing by the frequency here cancels it in the noise call: step i samples the noise at i *
    // 0.37 and i * 0.11. The path thus crosses many biomes whatever the frequency is.
    const double f = g->biomeNoise->frequency;
    int blends = 0;
    for (int i = 0; i < 3000; ++i) {
        const double wx = i * 0.37 / f / 24, wz = i * 0.11 / f / 24;
        const double X = wx * 24, Z = wz * 24;
        const BiomeWeights w = g->getBiomes(X, Z);
        // The test works out the noise value on its own, moved from around zero to around 0.5,
        // which is the scale the thresholds use.
        const double v = fractalNoise2D(f * X, f * Z, 0.5, 2.0, 3) * 0.5 + 0.5;
        const int k = g->findBiomeInterval(v);
        // Past the last threshold the last biome stands alone. This case leaves the loop body
        // early because t[k] would be beyond the end of the list.
        if (k == g->thresholdCount) {
            EXPECT_EQ(w.first, g->selectedBiomes.back());
            EXPECT_EQ(w.second, nullptr);
            continue;
        }
        // Even intervals belong to one biome and odd ones are blends. Interval 2 is biome 1 alone,
        // and interval 3 blends biomes 1 and 2.
        EXPECT_EQ(w.first, g->selectedBiomes[k / 2]);
        if (k % 2 == 0) {
            EXPECT_EQ(w.second, nullptr);
            EXPECT_EQ(w.firstWeight, 1.0);
            continue;
        }
        ++blends;
        EXPECT_EQ(w.second, g->selectedBiomes[k / 2 + 1]);
        // The first weight falls in a straight line from 1 at the lower threshold to 0 at the
        // upper one. Here k is odd, so t[k - 1] exists.
        EXPECT_DOUBLE_EQ(w.firstWeight, (t[k] - v) / (t[k] - t[k - 1]));
        EXPECT_DOUBLE_EQ(w.firstWeight + w.secondWeight, 1.0);
        EXPECT_GE(w.firstWeight, 0.0);
        EXPECT_LE(w.firstWeight, 1.0);

        // The surface blends the two heights by the second weight.
        Biome* dominant = nullptr;
        const double h = g->getSurfaceHeight(wx, wz, &dominant);
        const double h1 = w.first->geome->getHeight(X, Z), h2 = w.second->geome->getHeight(X, Z);
        // Geome heights are in the scaled units, so the blend is divided by 24 before the base
        // height is added.
        EXPECT_DOUBLE_EQ(h, ((h2 - h1) * w.secondWeight + h1) / 24 + 10000.0);
        EXPECT_EQ(dominant, w.firstWeight >= w.secondWeight ? w.first : w.second);
    }
    // Guards the test itself: with few blended columns the checks inside the loop would prove
    // little.
    EXPECT_GT(blends, 50);

    // At equal weights the first biome is the dominant one.
    BiomeWeights tie{&g->fallbackBiome, g->selectedBiomes[0], 0.5, 0.5};
    EXPECT_EQ(tie.dominant(), &g->fallbackBiome);
}

TEST_F(GeneratorTest, ColumnQueriesFromManyThreadsAgree) {
    auto g = load(L"Creative");
    const Material* noMaterial = nullptr;
    // The answers go into lists passed in by the caller, so each thread can fill its own and the
    // generator is the one thing they share.
    auto columns = [&](std::vector<double>& heights, std::vector<const Material*>& chosen) {
        for (int i = 0; i < 1500; ++i) {
            const double x = 100.0 + i * 0.731, z = 300.0 - i * 0.377;
            Biome* biome = nullptr;
            heights.push_back(g->getSurfaceHeight(x, z, &biome));
            // The material choice gets the height just computed, so an error in either query
            // changes the result. Code 255 asks for a surface material, not a cave one.
            chosen.push_back(biome ? biome->chooseMaterial({x, heights.back(), z}, {0, 1, 0}, 255) : noMaterial);
        }
    };
    std::vector<double> expectedHeights;
    std::vector<const Material*> expectedMaterials;
    // The expected lists come from a run on one thread, before the others start.
    columns(expectedHeights, expectedMaterials);

    // The outer lists get their full size before the threads start, so the references handed to
    // the threads stay valid.
    std::vector<std::vector<double>> heights(4);
    std::vector<std::vector<const Material*>> chosen(4);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads may still
    // be running.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { columns(heights[t], chosen[t]); });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        // Exact equality is right for these doubles: the same calculation on the same input must
        // give the same bits, and a difference would point to state shared between queries.
        EXPECT_EQ(heights[t], expectedHeights);
        EXPECT_EQ(chosen[t], expectedMaterials);
    }
}

TEST_F(GeneratorTest, ForcedBiome) {
    auto g = load(L"Creative");
    // The setting is changed after loading and still takes effect, so it is read at query time.
    // Case does not matter in the name.
    config->theOneBiome = L"desert";
    EXPECT_EQ(g->getBiomes(0, 0).first, g->findBiome(L"Desert"));
    // An unknown forced name gives the fallback biome; it does not return to picking by noise.
    config->theOneBiome = L"atlantis";
    const BiomeWeights w = g->getBiomes(4000, 9000);
    EXPECT_EQ(w.first, &g->fallbackBiome);
    EXPECT_EQ(w.second, nullptr);
}

TEST_F(GeneratorTest, ReadsBiomeBlocks) {
    auto g = load(L"Creative");
    const Biome& plains = *g->findBiome(L"plains");
    EXPECT_EQ(plains.geome, g->findGeome(L"HILLS"));
    EXPECT_EQ(plains.depositSet, g->findDepositSet(L"ores"));
    EXPECT_EQ(plains.dayAmbiance, L"Birds");
    EXPECT_EQ(plains.nightAmbiance, L"Crickets");
    EXPECT_EQ(plains.getSkyStateName(), L"Clear");
    EXPECT_EQ(plains.mainMaterialStrength, 0.25f);
    ASSERT_EQ(plains.materials.size(), 2u);  // unknown names are skipped silently
    EXPECT_EQ(plains.materials[0]->name, L"Dirt");
    ASSERT_EQ(plains.materialLayers.size(), 2u);
    // Layers keep the index of the material, not its name or a pointer.
    EXPECT_EQ(plains.materialLayers[0].materialIndex, materials->findMaterial(L"Dirt")->index);
    EXPECT_EQ(plains.materialLayers[0].start, 0);
    EXPECT_EQ(plains.materialLayers[0].thickness, 3);
    EXPECT_EQ(plains.materialLayers[1].materialIndex, materials->findMaterial(L"Rock")->index);
    // Each layer starts where the accepted ones before it end. The refused Nope layer of 2 takes
    // no room, so Rock starts at 3 and not at 5.
    EXPECT_EQ(plains.materialLayers[1].start, 3);
    // Thickness is a whole number and the fraction is cut off, so 10.8 becomes 10 and is not
    // rounded up to 11.
    EXPECT_EQ(plains.materialLayers[1].thickness, 10);
    EXPECT_EQ(countLog(L"Invalid material Nope, specified in the layers for biome Plains. Skipping!"), 1);
    ASSERT_EQ(plains.placementRules.size(), 1u);
    EXPECT_EQ(plains.placementRules[0]->object, L"Oak Tree");
    EXPECT_FLOAT_EQ(plains.dayAmbientColor.r, 1.0f);
    // Colors are written from 0 to 255 and kept from 0 to 1: 51 / 255 = 0.2 for this one, and 102
    // / 255 = 0.4 for the blue at night.
    EXPECT_FLOAT_EQ(plains.dayAmbientColor.g, 0.2f);
    EXPECT_FLOAT_EQ(plains.dayAmbientIntensity, 0.7f);
    EXPECT_FLOAT_EQ(plains.nightAmbientColor.b, 0.4f);
    EXPECT_FLOAT_EQ(plains.nightAmbientIntensity, 0.1f);
    EXPECT_FLOAT_EQ(plains.dayDirectionalColor.g, 1.0f);
    // The text has no directional night block, so that color stays black.
    EXPECT_EQ(plains.nightDirectionalColor, glm::vec3(0.0f));

    const Biome& desert = *g->findBiome(L"Desert");
    EXPECT_EQ(desert.depositSet, nullptr);
    // Without a skyState line the name falls back to "Normal", and the missing deposit set is
    // simply null.
    EXPECT_EQ(desert.getSkyStateName(), L"Normal");
    EXPECT_EQ(desert.dayAmbientIntensity, 0.0f);
    // The section's custom copy: lines after "baseMaterial" change it, the
    // line before it is refused, a missing base adds nothing, and the current
    // copy carries over to the next section.
    ASSERT_EQ(desert.materials.size(), 2u);
    const Material* dune = desert.materials[1];
    EXPECT_EQ(dune->customName, L"Sand_Desert");
    // The custom copy keeps the index of its base material, so places that go by index treat it as
    // Sand.
    EXPECT_EQ(dune->index, materials->findMaterial(L"Sand")->index);
    EXPECT_EQ(dune->minAngle, -1.0f);
    EXPECT_EQ(dune->maxAngle, 0.5f);
    EXPECT_EQ(dune->placementSize[2], 9.0f);
    // The change went to the copy alone. Sand is shared with other biomes and must keep its own
    // limit of 1.
    EXPECT_EQ(materials->findMaterial(L"Sand")->maxAngle, 1.0f);
    // The two refused lines are minAngle, which stands before its base in Dune Sand, and quality
    // in Tail, which comes after the base that was not found and has none of its own.
    EXPECT_EQ(countLog(L"Material variable added to a ModifiedMaterial section prior to the base material being set!"),
              2);
    EXPECT_EQ(countLog(L"Custom material based on Unobtainium requested"), 1);
}

TEST_F(GeneratorTest, LayersResolveNames) {
    auto g = load(L"Creative");
    const Geome& hills = *g->findGeome(L"hills");
    EXPECT_EQ(hills.cave, g->findCave(L"Pocket"));
    EXPECT_EQ(g->findCave(L"pocket")->wall, materials->findMaterial(L"Dirt"));
    // An unknown floor material leaves a null pointer and the cave is still loaded, so users of a
    // cave have to allow for a missing floor.
    EXPECT_EQ(g->findCave(L"pocket")->floor, nullptr);
    ASSERT_EQ(g->findDepositSet(L"Ores")->deposits.size(), 1u);
    // The deposit's material comes from its "name" line, Rock, and not from the section title,
    // Coal.
    EXPECT_EQ(g->findDepositSet(L"Ores")->deposits[0]->material, materials->findMaterial(L"Rock"));
    EXPECT_EQ(g->findGeome(L"nope"), nullptr);
}

TEST_F(GeneratorTest, FallbackBiome) {
    auto g = load(L"Creative");
    const Biome& f = g->fallbackBiome;
    EXPECT_EQ(f.name, L"Fallback Biome");
    ASSERT_NE(f.geome, nullptr);
    // The fallback has a geome of its own without noise, so height queries need no special case
    // for it.
    EXPECT_EQ(f.geome->noiseFunction, Geome::eNoiseNone);
    ASSERT_EQ(f.materials.size(), 1u);
    EXPECT_EQ(f.materials[0]->name, L"Rock");
    ASSERT_EQ(f.materialLayers.size(), 1u);
    EXPECT_EQ(f.materialLayers[0].materialIndex, materials->findMaterial(L"Rock")->index);
    EXPECT_EQ(f.materialLayers[0].thickness, 100);

    // With no materials at all, Rock cannot be found. The fallback then has empty lists, and
    // choosing a material gives null instead of failing.
    MaterialTable none;
    TerrainGenerator bare(&none, config.get(), 5);
    EXPECT_TRUE(bare.fallbackBiome.materials.empty());
    EXPECT_TRUE(bare.fallbackBiome.materialLayers.empty());
    EXPECT_EQ(bare.fallbackBiome.chooseMaterial({0, 10000, 0}, {0, 1, 0}, 255), nullptr);
}

TEST_F(GeneratorTest, JitterTableIsTheSameInEveryWorld) {
    TerrainGenerator a(materials.get(), config.get(), 5);
    // The noise is reseeded between the two generators, and they also differ in radius, so equal
    // tables show that neither has any influence.
    seedGradientNoise(1);
    TerrainGenerator b(materials.get(), config.get(), 9);
    std::mt19937 engine(0);
    for (int i = 0; i < 34 * 34; ++i) {
        // The top two bits of each 32-bit number give a value from 0 to 3. The C++ standard fixes
        // the sequence of mt19937 for a seed, so the table is the same on every platform. The
        // engine must be called once per entry, in order.
        EXPECT_EQ(a.layerJitter[i], engine() >> 30) << i;
        EXPECT_EQ(a.layerJitter[i], b.layerJitter[i]);
    }
    EXPECT_EQ(b.worldRadius, 9);
}

// Materials whose windows and placement scores are set so each case is decided.
class ChooseMaterialTest : public WorldGenTest {
protected:
    // Equal lower and upper clamps pin the placement score to one value whatever the noise gives,
    // so a case can be worked out by hand.
    Material* add(const wchar_t* name, float clampValue) {
        auto m = std::make_unique<Material>();
        m->name = name;
        m->placementClampMin = clampValue;
        m->placementClampMax = clampValue;
        return table.addMaterial(std::move(m));
    }
    void SetUp() override {
        WorldGenTest::SetUp();
        seedGradientNoise(77);
        main = add(L"Main", 0.0f);
        low = add(L"Low", 0.3f);
        high = add(L"High", 0.9f);
        high2 = add(L"High2", 0.9f);
        wall = add(L"Wall", 0.0f);
        floor = add(L"Floor", 0.6f);
    }
    MaterialTable table;
    // The table owns these materials; the pointers are for setting up cases and are valid as long
    // as the table is.
    Material *main, *low, *high, *high2, *wall, *floor;
};

TEST_F(ChooseMaterialTest, StrengthWindowsAndScores) {
    Biome biome;
    biome.mainMaterialStrength = 0.5f;
    const glm::dvec3 p{10.5, 10000.0, -3.25};
    const glm::vec3 up{0, 1, 0};

    // The first material in the list is the main one, and the others have to reach its strength
    // with their score to replace it.
    biome.materials = {main, low};
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), main);  // 0.3 does not reach 0.5
    biome.materials = {main, low, high, high2};
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), high);  // highest score, earlier on a tie

    // The main material outside its angle window keeps almost no strength.
    main->minAngle = 0.95f;
    biome.materials = {main, low};
    // The normal's upward part, 0.8, is what the angle window is compared with. It is below 0.95,
    // so the main material drops out and even a score of 0.3 wins.
    EXPECT_EQ(biome.chooseMaterial(p, glm::vec3(0.6f, 0.8f, 0.0f), 255), low);
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), main);
    main->minAngle = -1.0f;

    // A candidate outside its own angle window is never taken.
    high->maxAngle = 0.5f;
    // Flat ground has an upward part of 1, outside the limit of 0.5, so the score of 0.9 does not
    // help.
    biome.materials = {main, high};
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), main);
    high->maxAngle = 1.0f;

    // Height fade: 7.5 below minHeight halves the score (0.45 < 0.5).
    high->minHeight = p.y + 7.5;
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), main);
    // The faded score stays at 0.45; lowering the strength to 0.4 is enough to let it win.
    biome.mainMaterialStrength = 0.4f;
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), high);
    high->minHeight = 0.0;
    high->maxHeight = p.y - 20.0;  // beyond 15: no score at all
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), main);
    high->maxHeight = DBL_MAX;

    // A biome without materials gives null, which callers have to expect.
    biome.materials.clear();
    EXPECT_EQ(biome.chooseMaterial(p, up, 255), nullptr);
}

TEST_F(ChooseMaterialTest, CaveCodesTakeCaveMaterials) {
    Biome biome;
    biome.materials = {main, low};
    Geome geome;
    // Code 253 stands for world caves, 254 for the cave of the biome's geome and 255 for ground
    // outside caves. The two caves get different materials, so the result shows which one was
    // asked.
    Cave biomeCave, worldCave;
    biomeCave.wall = wall;
    biomeCave.floor = floor;
    worldCave.wall = low;
    worldCave.floor = nullptr;
    std::vector<Cave*> worldCaves;
    // The biome points at the list, so the cave added further down is seen without setting this
    // again.
    biome.worldCaves = &worldCaves;
    biome.geome = &geome;
    const glm::dvec3 p{1, 9990, 2};
    const glm::vec3 n{0, 1, 0};

    // No caves anywhere: biome materials for every code.
    for (uint8_t code : {253, 254, 255})
        EXPECT_EQ(biome.chooseMaterial(p, n, code), main);

    worldCaves.push_back(&worldCave);
    // The normal points up, which asks for the floor, but this cave has none, so its wall material
    // is used.
    EXPECT_EQ(biome.chooseMaterial(p, n, 253), low);
    EXPECT_EQ(biome.chooseMaterial(p, n, 254), low);  // the geome has no cave
    EXPECT_EQ(biome.chooseMaterial(p, n, 255), main);

    geome.cave = &biomeCave;
    // On a surface facing up, the floor competes with the wall by the same rule as ordinary
    // materials: its score has to reach the biome's main strength.
    EXPECT_EQ(biome.chooseMaterial(p, n, 254), floor);  // 0.6 reaches the strength 0.5
    EXPECT_EQ(biome.chooseMaterial(p, n, 253), low);

    worldCave.wall = nullptr;
    // With neither wall nor floor the result is null. Once a world cave exists, the biome's own
    // materials do not step in for it.
    EXPECT_EQ(biome.chooseMaterial(p, n, 253), nullptr);
}

class GeneratorFileTest : public WorldGenTest {
protected:
    void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete on disk before a search reads it.
        std::ofstream(file) << text;
    }
    // The version goes into the generator's name as well, so a test can tell from the loaded name
    // which file was read.
    std::string versionFile(int version) {
        return "Generation\n{\n\tversion = " + std::to_string(version) + "\n\tGenerators\n\t{\n\t\tFound" +
               std::to_string(version) + "\n\t\t{\n\t\t}\n\t}\n}\n";
    }
    TempFolder temp;
};

TEST_F(GeneratorFileTest, SearchesFallbackThenSearchFoldersByVersion) {
    write(temp.path / "Assets/Data/Generation/a.txt", versionFile(2));
    write(temp.path / "Assets/Data/Generation/b.txt", "Generation\n{\n}\n");  // keeps the last version read
    write(temp.path / "Mods/data/generation/gen.txt", versionFile(1));
    // A folder whose name ends like a data file must be passed over, not opened.
    std::filesystem::create_directories(temp.path / "Assets/Data/Generation/folder.txt");
    config->fallbackDirectory = toWide((temp.path / "Assets").string());
    // The first search folder does not exist and must be skipped without an error. One path ends
    // in a slash and the other does not, and both forms have to work.
    config->searchFolders = {toWide((temp.path / "Missing").string()) + L"/", toWide((temp.path / "Mods").string())};

    MaterialTable none;
    TerrainGenerator g(&none, config.get(), 5);
    // The fallback folder holds no version 1, so the search has to go on into the search folders
    // to find it.
    EXPECT_EQ(g.findGeneratorFile(1), toWide((temp.path / "Mods/data/generation/gen.txt").string()));
    EXPECT_EQ(g.findGeneratorFile(2), toWide((temp.path / "Assets/Data/Generation/a.txt").string()));

    TerrainGenerator loaded(&none, config.get(), 5);
    loaded.load(L"Found1", 1);
    ASSERT_EQ(loaded.generators.size(), 1u);
    EXPECT_EQ(loaded.generators[0]->name, L"Found1");
    EXPECT_EQ(countLog(L"requested, but it is not found"), 0);

    TerrainGenerator missing(&none, config.get(), 5);
    // Unlike a missing name, a missing version does not throw: one line is logged, nothing is
    // loaded, and queries still get the fallback biome.
    missing.load(L"Creative", 7);
    EXPECT_EQ(countLog(L"Cannot find any generators matching version number 7!"), 1);
    EXPECT_TRUE(missing.generators.empty());
    EXPECT_EQ(missing.getBiomes(1, 1).first, &missing.fallbackBiome);
}

TEST_F(GeneratorFileTest, AFileThatDoesNotParseEndsTheSearch) {
    write(temp.path / "Assets/Data/Generation/a.txt", "Broken\nno brace here\n");
    write(temp.path / "Assets/Data/Generation/b.txt", versionFile(1));
    config->fallbackDirectory = toWide((temp.path / "Assets").string());
    config->searchFolders.clear();
    MaterialTable none;
    TerrainGenerator g(&none, config.get(), 5);
    // b.txt has the version asked for, but the broken a.txt stops the search first, so the result
    // is empty and the log names the file at fault.
    EXPECT_FALSE(g.findGeneratorFile(1).has_value());
    EXPECT_EQ(countLog(L"Failed to successfully parse "), 1);
    EXPECT_NE(logLines().back().find(L"a.txt"), std::wstring::npos);
}

// This test reads the real content, so editing those data files can break it without a change in
// code.
TEST_F(GeneratorTest, ShippedGenerationLoadsCleanly) {
    MaterialTable shipped;
    ASSERT_TRUE(shipped.loadFile(VORRICK_SOURCE_DIR L"/Assets/Data/materials.txt"));
    config->fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
    config->searchFolders.clear();
    for (const wchar_t* name : {L"Creative", L"Survival"}) {
        SCOPED_TRACE(std::wstring(name));
        logLines().clear();
        TerrainGenerator g(&shipped, config.get(), 5);
        g.load(name, 1);
        // Any log line counts as a failure here, and comparing whole lists makes the test print
        // the unwanted lines.
        EXPECT_EQ(logLines(), std::vector<std::wstring>{});
        EXPECT_EQ(g.selectedBiomes.size(), 4u);
        EXPECT_GE(g.worldCaves.size(), 2u);
        for (const Biome* b : g.selectedBiomes) {
            EXPECT_FALSE(b->materials.empty()) << b->name;
            EXPECT_FALSE(b->materialLayers.empty()) << b->name;
        }
    }
    // Every height function and cave kind appears in the shipped file.
    TerrainGenerator g(&shipped, config.get(), 5);
    g.load(L"Creative", 1);
    std::set<int> functions;
    for (const auto& geome : g.geomes)
        functions.insert(geome->noiseFunction);
    // A set ignores repeats, so geomes may share a function, but dropping the last user of one, or
    // adding a new one, fails here.
    EXPECT_EQ(functions, (std::set<int>{1, 2, 3, 4, 5, 6}));
    std::set<std::wstring> kinds;
    for (const auto& cave : g.caves)
        kinds.insert(cave->caveFunction);
    EXPECT_EQ(kinds, (std::set<std::wstring>{L"Grid Tunnels", L"Caverns", L"Surface Noise", L"Worm Tunnels"}));
    EXPECT_FALSE(g.findGeome(L"Expression Moors")->useWeights);  // its expression compiled
}

}  // namespace
