/*
 * Loads the real material files from the source tree without a GPU, checks lookup by name, index
 * and custom variant, and then lets two terrain generators work out a surface height and biome
 * from them.
 */
#include "Fakes.h"
#include "core/StringUtils.h"
#include "gameplay/MaterialSystem.h"
#include "render/NullTextureArrayFactory.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"

// The shipped materials feed the shipped generators through the registry.
TEST_F(GameplayFixture, ShippedMaterialsDriveTheShippedGenerators) {
    config.fallbackDirectory = toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets");
    NullTextureArrayFactory noGpu;  // as a server loads them
    MaterialSystem materials(noGpu);
    materials.load();
    ASSERT_GT(materials.getMaterialCount(), 1u);
    Material* rock = materials.findMaterial(L"Rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(materials.findMaterialByIndex(rock->index), rock);
    EXPECT_EQ(materials.findMaterial(L"NoSuchMaterial"), nullptr);
    Material* custom = materials.getCustomMaterial(L"Rock", L"Mossy");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->index, rock->index);
    EXPECT_EQ(materials.getCustomMaterial(L"Rock", L"Mossy"), custom);

    // The noise is seeded before a generator samples it, and with a fixed number so that runs are
    // repeatable.
    seedGradientNoise(1234);
    for (const wchar_t* name : {L"Creative", L"Survival"}) {
        // A new generator for each name keeps the first definition's state out of the second.
        TerrainGenerator generator(&materials, &config, 10);
        generator.load(name, 1);
        // Starts null, so the check below proves that getSurfaceHeight filled it in.
        Biome* biome = nullptr;
        double h = generator.getSurfaceHeight(50000.0, 50000.0, &biome);
        EXPECT_TRUE(std::isfinite(h)) << toNarrow(name);
        EXPECT_NE(biome, nullptr) << toNarrow(name);
    }
}
