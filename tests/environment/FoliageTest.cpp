#include "environment/BillboardPackage.h"
#include "environment/BillboardSystem.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

class FoliageTest : public ::testing::Test {
protected:
    void load(const std::string& text) {
        const auto path = folder.path / "billboard.txt";
        std::ofstream(path) << text;
        kinds.load(path.wstring());
    }
    static constexpr int32_t kVoxel[3] = {1, 2, 3};

    LogCapture logs;
    TempFolder folder;
    BillboardSystem kinds;
};

TEST_F(FoliageTest, KindsAndTheirDefaults) {
    load(
        "Billboards\n{\n\tPlain\n\t{\n\t}\n\tCross\n\t{\n\t\tcrossSections = 3.7\n\t\tcrossSpacing = 0.5\n"
        "\t\ttopLeftX = 64\n\t\tsize = 16\n\t}\n\tPlain\n\t{\n\t\tsize = 99\n\t}\n}\n");
    EXPECT_FLOAT_EQ(kinds.getSpriteSheetSize(), BillboardSystem::kDefaultSheetSize);  // not given
    ASSERT_EQ(kinds.getKinds().size(), 3u);
    auto plain = kinds.getBillboard(L"Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->crossSections, 1);
    EXPECT_FLOAT_EQ(plain->size, 32.0f);  // the first of a name wins
    auto cross = kinds.getBillboard(L"Cross");
    EXPECT_EQ(cross->crossSections, 3);
    EXPECT_FLOAT_EQ(cross->topLeftX, 64.0f);
    EXPECT_EQ(kinds.getBillboard(L"None"), nullptr);

    cross->addInstances({10, 0, 10}, 0.0f, 1.0f, 2.0f, kVoxel);
    ASSERT_EQ(cross->instances.size(), 3u);
    const glm::dvec3 expected[3] = {{10, 0, 9.5}, {10 - 0.4330127, 0, 10.25}, {10 + 0.4330127, 0, 10.25}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cross->instances[i].position.x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(cross->instances[i].position.z, expected[i].z, 1e-5) << i;
        EXPECT_NEAR(cross->instances[i].crossAngle, 3.1415927f / 3.0f * float(i), 1e-6f);
    }
}

TEST_F(FoliageTest, UnreadableFileMeansNoKinds) {
    kinds.load((folder.path / "missing.txt").wstring());
    EXPECT_TRUE(logs.contains(L"Failed to successfully parse billboard.txt!"));
    BillboardPackage package(&kinds);
    EXPECT_FALSE(package.add(L"Grass", {0, 0, 0}, 0, 0, 1, kVoxel));
}

TEST_F(FoliageTest, PackageRebuildsRemovesAndEmpties) {
    load("Billboards\n{\n\tspriteSheetSize = 256\n\tGrass\n\t{\n\t}\n\tFlower\n\t{\n\t\tcrossSections = 2\n\t}\n}\n");
    BillboardPackage package(&kinds);
    const int32_t a[3] = {1, 1, 1}, b[3] = {5, 5, 5};
    EXPECT_TRUE(package.add(L"Grass", {33, 40, 70}, 0, 0, 1, a));
    EXPECT_TRUE(package.add(L"Flower", {40, 40, 70}, 0, 0, 1, b));
    EXPECT_TRUE(package.add(L"Grass", {36, 40, 70}, 0, 0, 1, b));
    EXPECT_FALSE(package.add(L"Tree", {0, 0, 0}, 0, 0, 1, a));
    package.rebuild(1, 1, 2, 0.0f, false);
    EXPECT_EQ(package.origin(), glm::dvec3(32, 32, 64));
    EXPECT_EQ(package.getInstanceCount(), 4u);
    EXPECT_FLOAT_EQ(package.getSpriteSheetSize(), 256.0f);
    EXPECT_FLOAT_EQ(package.getVertices()[0].position[0], 1.0f);  // origin-relative
    EXPECT_FLOAT_EQ(package.getVertices()[1].position[0], 4.0f);  // groups in order of first use

    package.removeNear(1, 8, 6, 0.0f);  // radius 0 removes nothing
    package.removeNear(1, 8, 6, 3.0f);  // (4, 8, 6) lies exactly at 3: stays
    package.rebuild(1, 1, 2, 0.0f, true);
    EXPECT_EQ(package.getInstanceCount(), 3u);
    package.removeInBox(5, 5, 5, 5, 5, 5);  // bounds included
    package.rebuild(1, 1, 2, 0.0f, true);
    EXPECT_EQ(package.getInstanceCount(), 0u);
    EXPECT_FALSE(package.hasBillboards());
    EXPECT_FALSE(package.prepareDraw());
}

TEST(FoliageContent, ShippedKindsCoverTheMaterials) {
    BillboardSystem kinds;
    kinds.load(VORRICK_SOURCE_DIR L"/Assets/Data/billboard.txt");
    for (const wchar_t* name : {L"Grass Tuft", L"Wildflowers", L"Fern", L"Bush"})
        EXPECT_NE(kinds.getBillboard(name), nullptr);
    EXPECT_FLOAT_EQ(kinds.getSpriteSheetSize(), 256.0f);
}

}
