/*
 * Turns one seed into a text report and holds it against a stored copy. describeWorld seeds the
 * noise, prints a few raw samples, then loads each generator and prints one line per column of a
 * 15 by 15 grid. The test sets up the materials and the asset folder first, since the generators
 * are loaded with both, and then either rewrites the file or compares the two texts.
 */
#include "WorldGenFixture.h"
#include "core/StringUtils.h"
#include "world/generation/Material.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Pins the generated world of one seed: biome weights, surface heights and
// surface materials of a few hundred columns of both shipped generators must
// equal the committed file bit for bit. Set VORRICK_UPDATE_GOLDEN=1 to
// rewrite the file after an intended change.
namespace {

const char* kGoldenPath = VORRICK_SOURCE_DIR "/tests/generation/golden/columns_seed20261216.txt";

std::string name(const Biome* b) {
    return b ? toNarrow(b->name) : "-";
}
std::string name(const Material* m) {
    if (!m)
        return "-";
    return toNarrow(m->customName.empty() ? m->name : m->customName);
}

std::string describeWorld(MaterialTable& materials, GameConfig& config, unsigned seed) {
    std::ostringstream out;
    char line[512];
    // The noise functions take no seed argument, so seeding has to come before the samples and
    // before a generator is used.
    seedGradientNoise(seed);
    // Seventeen significant digits tell any two different doubles apart, so a change in the last
    // bit shows in the text.
    std::snprintf(line, sizeof line, "noise %.17g %.17g %.17g\n", gradientNoise2D(0.5, 0.25),
                  gradientNoise3D(0.1, 0.2, 0.3), fractalNoise2D(12.34, 56.78, 0.5, 2.0, 6));
    out << line;
    for (const wchar_t* generatorName : {L"Creative", L"Survival"}) {
        TerrainGenerator g(&materials, &config, 5);
        g.load(generatorName, 1);
        if (generatorName == std::wstring(L"Creative")) {
            // Folds the bytes into one number that depends on their order: 1, 2 gives 33 while 2,
            // 1 gives 63. Unsigned overflow simply wraps.
            unsigned jitter = 0;
            for (uint8_t b : g.layerJitter)
                jitter = jitter * 31u + b;
            out << "jitter " << jitter << "\n";
        }
        out << "generator " << toNarrow(generatorName) << "\n";
        for (int j = 0; j < 15; ++j)
            for (int i = 0; i < 15; ++i) {
                const double x = 48000.0 + i * 211.5, z = 51000.0 + j * 187.25;
                const BiomeWeights w = g.getBiomes(x * 24, z * 24);
                Biome* dominant = nullptr;
                // Fills dominant, so it has to run before the material queries below.
                const double h = g.getSurfaceHeight(x, z, &dominant);
                // The three normals point up, sideways and down, the last one 40 below the
                // surface. (0.8, 0.6, 0) has length 1, as 0.64 + 0.36 = 1.
                const Material* flat = dominant->chooseMaterial({x, h, z}, {0.0f, 1.0f, 0.0f}, 255);
                const Material* steep = dominant->chooseMaterial({x, h, z}, {0.8f, 0.6f, 0.0f}, 255);
                const Material* cave = dominant->chooseMaterial({x, h - 40, z}, {0.0f, -1.0f, 0.0f}, 253);
                std::snprintf(line, sizeof line, "%.2f|%.2f|%s|%.17g|%s|%.17g|%.17g|%s|%s|%s|%s\n", x, z,
                              name(w.first).c_str(), w.firstWeight, name(w.second).c_str(), w.secondWeight, h,
                              name(dominant).c_str(), name(flat).c_str(), name(steep).c_str(), name(cave).c_str());
                out << line;
            }
    }
    return out.str();
}

TEST_F(WorldGenTest, GoldenColumnsForOneSeed) {
    MaterialTable materials;
    ASSERT_TRUE(materials.loadFile(VORRICK_SOURCE_DIR L"/Assets/Data/materials.txt"));
    config->fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
    config->searchFolders.clear();
    const std::string actual = describeWorld(materials, *config, 20261216u);

    if (const char* update = std::getenv("VORRICK_UPDATE_GOLDEN"); update && *update == '1') {
        // The temporary stream closes at the end of this statement. Binary mode keeps the line
        // ends as written.
        std::ofstream(kGoldenPath, std::ios::binary) << actual;
        GTEST_SKIP() << "golden file rewritten";
    }
    std::ifstream in(kGoldenPath, std::ios::binary);
    ASSERT_TRUE(in) << kGoldenPath;
    std::stringstream expected;
    expected << in.rdbuf();

    // Compare line by line so a failure names the first column that moved.
    std::istringstream a(actual), e(expected.str());
    std::string la, le;
    int lineNumber = 0;
    while (true) {
        // Both texts advance before either result is checked, so one that ends early fails as a
        // differing line count.
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreE = static_cast<bool>(std::getline(e, le));
        ++lineNumber;
        ASSERT_EQ(moreA, moreE) << "line count differs at line " << lineNumber;
        if (!moreA)
            break;
        ASSERT_EQ(la, le) << "line " << lineNumber;
    }

    // The world differs with the seed.
    EXPECT_NE(describeWorld(materials, *config, 1u), actual);
}

}  // namespace
