/*
 * Tests how a material block is read into fields and how the material table numbers, finds and
 * copies its entries. The single-material tests call parseBlock, parseString or parseNumber on a
 * bare object, while the table tests load whole groups and then query by name or index. Index
 * order matters throughout: it follows the table's own group order, and lookups by number must
 * agree with the index stored in each material.
 */
#include "WorldGenFixture.h"
#include "world/generation/Material.h"

#include <cfloat>

namespace {

using MaterialTest = WorldGenTest;

TEST_F(MaterialTest, Defaults) {
    Material m;
    EXPECT_EQ(m.index, -1);
    EXPECT_EQ(m.materialType, 0);
    EXPECT_TRUE(m.name.empty() && m.customName.empty() && m.diffuseFile.empty());
    EXPECT_EQ(m.minAngle, -1.0f);
    EXPECT_EQ(m.maxAngle, 1.0f);
    EXPECT_EQ(m.inverseTextureScale, 1.0f);
    EXPECT_EQ(m.glowIndex, 0);
    EXPECT_EQ(m.placementSize[0], 1.0f);
    EXPECT_EQ(m.placementStep, 0.5);
    EXPECT_EQ(m.placementLacunarity, 1.0);
    EXPECT_EQ(m.placementOctaves, 1);
    EXPECT_EQ(m.placementClampMin, 0.0);
    EXPECT_EQ(m.placementClampMax, 1.0);
    EXPECT_EQ(m.minHeight, 0.0);
    EXPECT_EQ(m.maxHeight, DBL_MAX);
    EXPECT_TRUE(m.billboards.empty());
    EXPECT_EQ(m.noiseOffset, 27170.24609375f);
    // A second fresh material must carry the same offset, so the value is a constant and not drawn
    // anew for each object.
    EXPECT_EQ(Material().noiseOffset, m.noiseOffset);
}

// Every key gets a value different from its default, so a key that was silently skipped would
// show. The unknown key must be passed over without disturbing the Billboards block that follows
// it.
TEST_F(MaterialTest, ReadsEveryKey) {
    auto file = parseText(R"(Stone
{
	name = "Stone"
	materialType = "Artificial"
	diffuseFile = "stone_d.png"
	normalFile = "stone_n.png"
	glowFile = "stone_g.png"
	displacementFile = "stone_h.png"
	carvedMaterial = "Gravel"
	minAngle = 0.25
	maxAngle = 0.75
	textureScale = 4
	placementSize = <8, 9, 10>
	placementStep = 0.3
	placementLacunarity = 1.7
	placementOctaves = 2.9
	placementClampMin = 0.1
	placementClampMax = 0.8
	minHeight = 9990
	maxHeight = 10050
	quality = -1.7
	unknownKey = 5
	Billboards
	{
		Tuft
		{
			billboardMinAngle = 0.5
			billboardMaxAngle = 0.95
			billboardDensity = 2.5
			billboardMinScale = 0.6
			billboardMaxScale = 1.4
			billboardVerticalOffset = 0.3
		}
		Flower
		{
		}
	}
}
)");
    Material m;
    m.parseBlock(file->root.get());
    EXPECT_EQ(m.name, L"Stone");
    EXPECT_EQ(m.materialType, Material::eMaterialArtificial);
    EXPECT_EQ(m.diffuseFile, L"stone_d.png");
    EXPECT_EQ(m.normalFile, L"stone_n.png");
    EXPECT_EQ(m.glowFile, L"stone_g.png");
    EXPECT_EQ(m.displacementFile, L"stone_h.png");
    EXPECT_EQ(m.carvedMaterial, L"Gravel");
    EXPECT_EQ(m.minAngle, 0.25f);
    EXPECT_EQ(m.maxAngle, 0.75f);
    // The texture scale is stored inverted: 4 becomes 1 / 4 = 0.25.
    EXPECT_EQ(m.inverseTextureScale, 0.25f);
    EXPECT_EQ(m.placementSize[0], 8.0f);
    EXPECT_EQ(m.placementSize[1], 9.0f);
    EXPECT_EQ(m.placementSize[2], 10.0f);
    EXPECT_EQ(m.placementStep, 0.3);
    EXPECT_EQ(m.placementLacunarity, 1.7);
    EXPECT_EQ(m.placementOctaves, 2);
    EXPECT_EQ(m.placementClampMin, 0.1);
    EXPECT_EQ(m.placementClampMax, 0.8);
    EXPECT_EQ(m.minHeight, 9990.0);
    EXPECT_EQ(m.maxHeight, 10050.0);
    // Truncation goes towards zero, so -1.7 gives -1 and not -2.
    EXPECT_EQ(m.quality, -1);
    ASSERT_EQ(m.billboards.size(), 2u);
    const MaterialBillboard& tuft = m.billboards[0];
    EXPECT_EQ(tuft.name, L"Tuft");
    EXPECT_EQ(tuft.billboardMinAngle, 0.5f);
    EXPECT_EQ(tuft.billboardMaxAngle, 0.95f);
    EXPECT_EQ(tuft.billboardDensity, 2.5f);
    EXPECT_EQ(tuft.billboardMinScale, 0.6f);
    EXPECT_EQ(tuft.billboardMaxScale, 1.4f);
    EXPECT_EQ(tuft.billboardVerticalOffset, 0.3f);
    // An empty block still adds a billboard, filled with defaults.
    const MaterialBillboard& flower = m.billboards[1];
    EXPECT_EQ(flower.name, L"Flower");
    EXPECT_EQ(flower.billboardMinAngle, 0.9f);
    EXPECT_EQ(flower.billboardDensity, 1.0f);
    EXPECT_EQ(flower.billboardVerticalOffset, 0.1f);
}

TEST_F(MaterialTest, TypeNamesAndHugeCounts) {
    struct Case {
        const wchar_t* text;
        int type;
    } cases[] = {{L"Natural", 1}, {L"Artificial", 2}, {L"Vegetation", 3},
                 {L"natural", 0}, {L"VEGETATION", 0}, {L"Stone", 0}};
    for (const Case& c : cases) {
        Material m;
        // Starting from 2 shows that an unknown or wrongly cased name resets the type to 0 and
        // does not leave the earlier one in place.
        m.materialType = 2;
        m.parseString(L"materialType", c.text);
        EXPECT_EQ(m.materialType, c.type) << std::wstring(c.text);
    }
    Material m;
    m.parseNumber(L"placementOctaves", 1e12);
    m.parseNumber(L"quality", -1e30);
    // The octave count stops at its own limit of 64, whereas quality has no such limit and
    // saturates at the end of the integer range.
    EXPECT_EQ(m.placementOctaves, 64);
    EXPECT_EQ(m.quality, INT32_MIN);
}

// The file lists the vegetation group first, yet the natural group is numbered first: the two
// Rocks get 0 and 2, the unnamed one between them gets 1, and Moss gets 3.
TEST_F(MaterialTest, TableNumbersFilesAndMakesCustomCopies) {
    auto table = makeMaterials(R"(Materials
{
	VegetationMaterial
	{
		Moss
		{
			name = "Moss"
		}
	}
	NaturalMaterials
	{
		First
		{
			name = "Rock"
			Billboards
			{
				Lichen
				{
				}
			}
		}
		Unnamed
		{
		}
		Second
		{
			name = "Rock"
		}
	}
}
)");
    // Groups in their fixed order, children in file order; an unnamed one
    // keeps its group's name.
    ASSERT_EQ(table->size(), 4u);
    EXPECT_EQ(table->findMaterialByIndex(1)->name, L"NaturalMaterials");
    // Two materials are called "Rock", and the lookup by name returns the later one, index 2. The
    // earlier one can still be reached by its number.
    EXPECT_EQ(table->findMaterial(L"Rock")->index, 2);
    EXPECT_EQ(table->findMaterial(L"Moss")->index, 3);
    EXPECT_EQ(table->findMaterial(L"rock"), nullptr);
    EXPECT_EQ(table->findMaterialByIndex(-1), nullptr);
    // With four entries the valid indices are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(table->findMaterialByIndex(4), nullptr);

    Material* custom = table->getCustomMaterial(L"Rock", L"Desert");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->customName, L"Rock_Desert");
    // A custom copy keeps the index of its base, so it shares that number and adds no new one to
    // the table.
    EXPECT_EQ(custom->index, 2);
    // Asking again for the same pair returns the same object, while another suffix makes a
    // separate one. Callers may therefore compare the pointers.
    EXPECT_EQ(table->getCustomMaterial(L"Rock", L"Desert"), custom);
    EXPECT_NE(table->getCustomMaterial(L"Rock", L"Tundra"), custom);

    Material copy(*table->findMaterialByIndex(0));
    EXPECT_EQ(copy.index, 0);
    ASSERT_EQ(copy.billboards.size(), 1u);
    EXPECT_EQ(copy.billboards[0].name, L"Lichen");

    // A missing base yields null and one log line, not an empty material.
    EXPECT_EQ(table->getCustomMaterial(L"Nope", L"Desert"), nullptr);
    EXPECT_EQ(countLog(L"Custom material based on Nope requested, but the base material was not found!"), 1);
}

TEST_F(MaterialTest, ShippedMaterialsLoad) {
    MaterialTable table;
    // Loading is asserted, since the lookups below dereference their results at once and would
    // crash on an empty table.
    ASSERT_TRUE(table.loadFile(VORRICK_SOURCE_DIR L"/Assets/Data/materials.txt"));
    EXPECT_EQ(table.findMaterial(L"Air")->index, 0);  // number 0 is the empty voxel
    EXPECT_EQ(table.findMaterial(L"Rock")->index, 1);
    EXPECT_FALSE(table.findMaterial(L"Grass")->billboards.empty());
    EXPECT_EQ(table.findMaterial(L"Leaves")->materialType, Material::eMaterialVegetation);
}

}  // namespace
