#include "support_gpu/EngineGpuTest.h"
#include "render/GpuTextureArrayFactory.h"
#include "gameplay/MaterialSystem.h"

namespace {
// An uncompressed 32-bit TGA of one colour.
std::string tga(uint32_t size, uint8_t r, uint8_t g, uint8_t b) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(size);
    bytes[14] = char(size);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (uint32_t i = 0; i < size * size; ++i)
        bytes += {char(b), char(g), char(r), char(255)};
    return bytes;
}

gpu::Texture2D* textureOf(const IGpuTextureArray* handle) {
    auto* h = dynamic_cast<const GpuTextureArrayFactory::Handle*>(handle);
    if (!h || !h->textureArray().getSRV())
        return nullptr;
    return static_cast<gpu::Texture2D*>(h->textureArray().getSRV()->resource().get());
}
}  // namespace

class MaterialArraysGpuTest : public EngineGpuTest {
protected:
    void SetUp() override {
        EngineGpuTest::SetUp();
        std::filesystem::create_directories(folder / "Materials" / "textures");
        std::filesystem::create_directories(folder / "Data");
    }
    GpuTextureArrayFactory factory;
};

// The registry's three arrays are built on the device: one diffuse and one
// normal slice per material (null textures where a file is not named), and a
// glow array with the glow null at slice 0.
TEST_F(MaterialArraysGpuTest, RegistryBuildsItsArraysOnTheDevice) {
    write("Materials/textures/rock.tga", tga(8, 120, 120, 120));
    write("Materials/textures/grass.tga", tga(8, 40, 160, 40));
    write("Materials/textures/grass_n.tga", tga(8, 128, 128, 255));
    write("Materials/textures/lava_g.tga", tga(8, 255, 80, 0));
    write("Data/materials.txt",
          "Materials\n{\nNaturalMaterials\n{\n"
          "Rock\n{\nname = \"Rock\"\ndiffuseFile = \"rock.tga\"\n}\n"
          "Grass\n{\nname = \"Grass\"\ndiffuseFile = \"grass.tga\"\nnormalFile = \"grass_n.tga\"\n}\n"
          "Lava\n{\nname = \"Lava\"\nglowFile = \"lava_g.tga\"\n}\n"
          "}\n}\n");
    MaterialSystem materials(factory);
    materials.load();
    ASSERT_EQ(materials.getMaterialCount(), 3u);

    gpu::Texture2D* diffuse = textureOf(materials.getDiffuseArray());
    gpu::Texture2D* normal = textureOf(materials.getNormalArray());
    gpu::Texture2D* glow = textureOf(materials.getGlowArray());
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(diffuse->desc().arraySize, 3u);
    EXPECT_EQ(normal->desc().arraySize, 3u);
    EXPECT_EQ(glow->desc().arraySize, 2u) << "the glow null, then Lava's glow";
    EXPECT_EQ(materials.findMaterial(L"Lava")->glowIndex, 1);
    EXPECT_EQ(materials.findMaterial(L"Rock")->glowIndex, 0);
    EXPECT_EQ(materials.getGlowIndices().size(), MaterialSystem::kTableSize);

    // Grass's normal slice holds its own texels.
    std::vector<uint8_t> texels;
    ASSERT_TRUE(context()->readTexture(normal, 0, materials.findMaterial(L"Grass")->index, texels));
    ASSERT_GE(texels.size(), 4u);
    EXPECT_EQ(texels[2], 255);
}

// A slice that cannot be read leaves the registry without that array and the
// rest of the game running.
TEST_F(MaterialArraysGpuTest, AnUnreadableTextureGivesNoArray) {
    write("Materials/textures/broken.tga", "not an image");
    write("Data/materials.txt",
          "Materials\n{\nNaturalMaterials\n{\n"
          "Broken\n{\nname = \"Broken\"\ndiffuseFile = \"broken.tga\"\n}\n}\n}\n");
    MaterialSystem materials(factory);
    materials.load();
    EXPECT_EQ(materials.getMaterialCount(), 1u);
    EXPECT_EQ(materials.getDiffuseArray(), nullptr);
    EXPECT_NE(materials.findMaterial(L"Broken"), nullptr);
}
