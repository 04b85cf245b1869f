/*
 * Runs MaterialRegistry over a small materials file in a temporary folder and checks the ids,
 * lookup tables, texture paths and log lines that come out. The fixture points the configured
 * asset folder at that temporary tree and fills it with empty texture files, so only their
 * presence and names matter here. TestMaterial is the record type the registry fills from the
 * parsed blocks. A test writes materials.txt first, then builds a registry on the shared
 * textureArrays fake and calls load(), because ids, tables and array requests are all made during
 * that call.
 */
#include "Fakes.h"
#include "support/TempFolder.h"
#include "core/DataBlock.h"
#include "core/StringUtils.h"
#include "gameplay/MaterialRegistry.h"
#include <fstream>

namespace {

// The registry's view of a terrain material record.
struct TestMaterial {
    // The callbacks are set before process(), which feeds them the block's keys and values. They
    // capture this, so the record must not move while the block is processed. Keys not listed here
    // are ignored and leave the defaults in place.
    void parseBlock(DataBlock* blockPointer) {
        DataBlock& block = *blockPointer;
        block.stringCallback = [this](const std::wstring& k, const std::wstring& v) {
            if (k == L"name")
                name = v;
            else if (k == L"diffuseFile")
                diffuseFile = v;
            else if (k == L"normalFile")
                normalFile = v;
            else if (k == L"glowFile")
                glowFile = v;
        };
        // The scale is stored inverted: textureScale = 4 gives 1 / 4 = 0.25, the value the table
        // test expects for Brick.
        block.numberCallback = [this](const std::wstring& k, double v) {
            if (k == L"textureScale")
                inverseTextureScale = float(1.0 / v);
        };
        block.process();
    }
    // parseBlock leaves customName empty; CustomMaterials expects getCustomMaterial to fill it.
    std::wstring name, customName, diffuseFile, normalFile, glowFile;
    float inverseTextureScale = 1.0f;
    int index = -1;
    // 0 means no glow texture, so real glow entries count from 1.
    int glowIndex = 0;
};

using Registry = MaterialRegistry<TestMaterial>;

class Materials : public GameplayFixture {
protected:
    Materials() {
        // temp is a member, so the folder already exists when this body runs.
        config.fallbackDirectory = toWide((temp.path / "Assets").string());
        // nothere.dds and sand_n.dds are left out on purpose, so that the Missing and Sand
        // materials below are refused.
        for (const char* t : {"grass.dds", "grass_n.dds", "grass_g.dds", "dirt.dds", "rock_g.dds", "brick.dds",
                              "leaf.dds", "null_diffuse.tga", "nullnormal.bmp"})
            write(std::string("Assets/Materials/textures/") + t, "");
    }
    void write(const std::string& relative, const std::string& text) {
        auto path = temp.path / relative;
        // An ofstream does not create folders, so the parents have to be made first.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::wstring texture(const std::string& file) {
        // generic_string() gives forward slashes on every platform, the form the registry's paths
        // are compared in.
        return toWide((temp.path / "Assets/Materials/textures" / file).generic_string());
    }
    TempFolder temp;
};

// Ids follow the group order natural, artificial, vegetation, not the order in the file. Missing
// and Sand are refused and use up no id, so Grass, Dirt and Rock get 0 to 2, Brick, Plain and
// Again get 3 to 5, and Leaf, though written first, gets 6. Plain has no name of its own and is
// found under its group's name, ArtificialMaterials.
const char* kMaterials =
    "Materials\n{\n"
    "VegetationMaterial\n{\nLeaf\n{\nname = \"Leaf\"\ndiffuseFile = \"leaf.dds\"\n}\n}\n"
    "NaturalMaterials\n{\n"
    "Grass\n{\nname = \"Grass\"\ndiffuseFile = \"grass.dds\"\nnormalFile = \"grass_n.dds\"\nglowFile = "
    "\"grass_g.dds\"\n}\n"
    "Missing\n{\nname = \"Missing\"\ndiffuseFile = \"nothere.dds\"\n}\n"
    "Dirt\n{\nname = \"Dirt\"\ndiffuseFile = \"DIRT.dds\"\n}\n"
    "Sand\n{\nname = \"Sand\"\nnormalFile = \"sand_n.dds\"\n}\n"
    "Rock\n{\nname = \"Rock\"\nglowFile = \"rock_g.dds\"\n}\n"
    "}\n"
    "ArtificialMaterials\n{\n"
    "Brick\n{\nname = \"Brick\"\ndiffuseFile = \"brick.dds\"\ntextureScale = 4\n}\n"
    "Plain\n{\n}\n"
    "Again\n{\nname = \"Dirt\"\n}\n"
    "}\n"
    "}\n";

}  // namespace

TEST_F(Materials, IdsGlowIndicesAndTables) {
    write("Assets/Data/materials.txt", kMaterials);
    Registry registry(textureArrays);
    registry.load();

    // A glow index is the place in the glow path list plus one: grass_g.dds comes first and gives
    // 1, rock_g.dds second and gives 2. Dirt is checked apart because two materials share that
    // name.
    struct Expect {
        const wchar_t* name;
        int index, glowIndex;
    } expected[] = {
        {L"Grass", 0, 1}, {L"Rock", 2, 2}, {L"Brick", 3, 0}, {L"ArtificialMaterials", 4, 0}, {L"Leaf", 6, 0}};
    for (const Expect& e : expected) {
        TestMaterial* m = registry.getMaterialByName(e.name);
        ASSERT_NE(m, nullptr) << toNarrow(e.name);
        EXPECT_EQ(m->index, e.index) << toNarrow(e.name);
        EXPECT_EQ(m->glowIndex, e.glowIndex) << toNarrow(e.name);
        EXPECT_EQ(registry.getMaterialById(e.index), m);
    }
    // A later material of a name replaces the earlier one in the name map only.
    EXPECT_EQ(registry.getMaterialByName(L"Dirt")->index, 5);
    EXPECT_EQ(registry.getMaterialById(1)->name, L"Dirt");
    EXPECT_EQ(registry.getMaterialByName(L"Missing"), nullptr);
    EXPECT_EQ(registry.getMaterialByName(L"Sand"), nullptr);
    // Material names are matched with regard to case, unlike texture file names.
    EXPECT_EQ(registry.getMaterialByName(L"grass"), nullptr);
    EXPECT_EQ(registry.getMaterialById(7), nullptr);
    EXPECT_EQ(registry.getMaterialCount(), 7u);
    // The message is expected to spell the materials folder in lower case, while paths of files
    // that were found carry the spelling on disk, as texture() builds it.
    std::wstring missingPath = toWide((temp.path / "Assets/materials/textures/nothere.dds").generic_string());
    EXPECT_EQ(countLog(L"Invalid diffuse material specified! " + missingPath + L" was not found."), 1);
    EXPECT_EQ(countLog(L"Invalid normal material specified!"), 1);

    const auto& scales = registry.getInverseTextureScales();
    const auto& glows = registry.getGlowIndices();
    // Both tables have a fixed 256 entries, whatever the number of materials.
    ASSERT_EQ(scales.size(), 256u);
    ASSERT_EQ(glows.size(), 256u);
    EXPECT_EQ(scales[3], 0.25f);
    EXPECT_EQ(scales[6], 1.0f);
    // Id 7 belongs to no material, so its entry is 0 rather than the default scale of 1 that Leaf
    // has at id 6.
    EXPECT_EQ(scales[7], 0.0f);
    EXPECT_EQ(scales[255], 0.0f);
    EXPECT_EQ(std::vector<int>(glows.begin(), glows.begin() + 8), (std::vector<int>{1, 0, 2, 0, 0, 0, 0, 0}));

    // The arrays through the GPU layer, with the formats the terrain reads.
    ASSERT_EQ(textureArrays.requests.size(), 3u);
    EXPECT_EQ(textureArrays.requests[0].format, 72);
    EXPECT_EQ(textureArrays.requests[0].nullKind, 0);
    EXPECT_EQ(textureArrays.requests[1].format, 28);
    EXPECT_EQ(textureArrays.requests[2].nullKind, 3);
    // Glow paths list just the materials that name one, so there are two here against seven
    // diffuse paths.
    EXPECT_EQ(registry.getGlowPaths(), (std::vector<std::wstring>{texture("grass_g.dds"), texture("rock_g.dds")}));
    EXPECT_EQ(registry.getDiffusePaths()[1], texture("dirt.dds"));  // found without regard to case
}

TEST_F(Materials, AnEmptyTextureNameDoesNotStopTheArrays) {
    write("Assets/Data/materials.txt", kMaterials);
    Registry registry(textureArrays);
    registry.load();
    // "Rock" and "Plain" name no diffuse file: the null texture stands in.
    EXPECT_EQ(registry.getDiffusePaths()[2], texture("null_diffuse.tga"));
    EXPECT_EQ(registry.getNormalPaths()[4], texture("nullnormal.bmp"));
    // Each of the seven accepted materials has its own diffuse entry, null texture or not, which
    // keeps the list in step with the ids.
    EXPECT_EQ(registry.getDiffusePaths().size(), 7u);
    EXPECT_NE(registry.getDiffuseArray(), nullptr);
    EXPECT_NE(registry.getNormalArray(), nullptr);
    EXPECT_NE(registry.getGlowArray(), nullptr);
}

TEST_F(Materials, CustomMaterials) {
    write("Assets/Data/materials.txt", kMaterials);
    Registry registry(textureArrays);
    registry.load();
    // A custom material is a separate record that keeps the base's id and files, so it needs no
    // table entry of its own and the count below stays at 7.
    TestMaterial* wet = registry.getCustomMaterial(L"Grass", L"wet");
    ASSERT_NE(wet, nullptr);
    EXPECT_EQ(wet->customName, L"Grass_wet");
    EXPECT_EQ(wet->index, 0);
    EXPECT_EQ(wet->diffuseFile, L"grass.dds");
    EXPECT_NE(wet, registry.getMaterialByName(L"Grass"));
    // Asking again for the same base and suffix must give back the same record, not a second copy.
    EXPECT_EQ(registry.getCustomMaterial(L"Grass", L"wet"), wet);
    EXPECT_NE(registry.getCustomMaterial(L"Grass", L"dry"), wet);
    EXPECT_EQ(registry.getMaterialByName(L"Grass_wet"), nullptr);
    EXPECT_EQ(registry.getMaterialCount(), 7u);

    EXPECT_EQ(registry.getCustomMaterial(L"Lava", L"hot"), nullptr);
    // Asked twice to show that a failed request is logged on both calls.
    EXPECT_EQ(registry.getCustomMaterial(L"Lava", L"hot"), nullptr);
    EXPECT_EQ(countLog(L"Custom material based on Lava requested, but the base material was not found!"), 2);
}

TEST_F(Materials, FileForms) {
    // This registry must load before any file is written. The array requests are checked before
    // the second registry loads, since both share textureArrays.
    Registry missing(textureArrays);
    missing.load();
    EXPECT_EQ(countLog(L"Failed to successfully parse materials.txt!"), 1);
    EXPECT_EQ(missing.getMaterialCount(), 0u);
    // After a failed load the tables are empty, not filled with 256 zeros.
    EXPECT_TRUE(missing.getInverseTextureScales().empty());
    EXPECT_TRUE(textureArrays.requests.empty());

    // A file whose root block is one of the groups.
    write("Assets/Data/materials.txt", "NaturalMaterials\n{\nGrass\n{\nname = \"Grass\"\n}\n}\n");
    Registry single(textureArrays);
    single.load();
    ASSERT_NE(single.getMaterialByName(L"Grass"), nullptr);
    EXPECT_EQ(single.getMaterialByName(L"Grass")->index, 0);
}
