/*
 * Tests foliage from the kinds in a text file, through the packages that hold placed billboards,
 * to the number drawn at a distance. A kind expands one placement into one or more crossed quads.
 * A package groups placements by kind and builds a vertex list relative to its origin in rebuild,
 * which the tests call after adding or removing and before they read counts or vertices. The last
 * two tests belong together: far packages draw fewer instances, so the first part of the uploaded
 * order has to be an even sample.
 */
#include "environment/BillboardPackage.h"
#include "environment/BillboardSystem.h"
#include "environment/FoliageRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <tuple>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

class FoliageTest : public ::testing::Test {
protected:
    // The stream is a temporary and closes with its statement, so load finds the whole text on
    // disk.
    void load(const std::string& text) {
        const auto path = folder.path / "billboard.txt";
        std::ofstream(path) << text;
        kinds.load(path.wstring());
    }
    // For tests that remove nothing by voxel, so its value makes no difference to them.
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
    // The second Plain stays in the list, though a lookup by name does not reach it.
    ASSERT_EQ(kinds.getKinds().size(), 3u);
    auto plain = kinds.getBillboard(L"Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->crossSections, 1);
    EXPECT_FLOAT_EQ(plain->size, 32.0f);  // the first of a name wins
    auto cross = kinds.getBillboard(L"Cross");
    // 3.7 is cut down to 3, not rounded to 4.
    EXPECT_EQ(cross->crossSections, 3);
    EXPECT_FLOAT_EQ(cross->topLeftX, 64.0f);
    EXPECT_EQ(kinds.getBillboard(L"None"), nullptr);

    cross->addInstances({10, 0, 10}, 0.0f, 1.0f, 2.0f, kVoxel);
    ASSERT_EQ(cross->instances.size(), 3u);
    // The quads stand 0.5 from the centre, a third of a turn apart. The first is at z - 0.5; the
    // others are 0.5 * sin 120° = 0.433 to either side and 0.25 towards larger z.
    const glm::dvec3 expected[3] = {{10, 0, 9.5}, {10 - 0.4330127, 0, 10.25}, {10 + 0.4330127, 0, 10.25}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cross->instances[i].position.x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(cross->instances[i].position.z, expected[i].z, 1e-5) << i;
        // The angles share out half a turn, here in steps of 60 degrees, because a quad turned by
        // half a turn lies in the same plane again.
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
    // Voxels are given separately from positions: removeNear goes by the position relative to the
    // origin, removeInBox by the voxel.
    const int32_t a[3] = {1, 1, 1}, b[3] = {5, 5, 5};
    EXPECT_TRUE(package.add(L"Grass", {33, 40, 70}, 0, 0, 1, a));
    EXPECT_TRUE(package.add(L"Flower", {40, 40, 70}, 0, 0, 1, b));
    EXPECT_TRUE(package.add(L"Grass", {36, 40, 70}, 0, 0, 1, b));
    EXPECT_FALSE(package.add(L"Tree", {0, 0, 0}, 0, 0, 1, a));
    package.rebuild(1, 1, 2, 0.0f, false);
    // The package coordinates times 32 give the origin.
    EXPECT_EQ(package.origin(), glm::dvec3(32, 32, 64));
    // Two Grass quads and the Flower's two crossed ones; the unknown Tree was refused and adds
    // nothing.
    EXPECT_EQ(package.getInstanceCount(), 4u);
    EXPECT_FLOAT_EQ(package.getSpriteSheetSize(), 256.0f);
    EXPECT_FLOAT_EQ(package.getVertices()[0].position[0], 1.0f);  // origin-relative
    // 36 - 32 is 4: the second Grass comes ahead of the Flower that was added before it.
    EXPECT_FLOAT_EQ(package.getVertices()[1].position[0], 4.0f);  // groups in order of first use

    package.removeNear(1, 8, 6, 0.0f);  // radius 0 removes nothing
    package.removeNear(1, 8, 6, 3.0f);  // (4, 8, 6) lies exactly at 3: stays
    package.rebuild(1, 1, 2, 0.0f, true);
    // The first Grass, at (1, 8, 6) from the origin, is gone. The other Grass and the Flower's two
    // quads are left.
    EXPECT_EQ(package.getInstanceCount(), 3u);
    package.removeInBox(5, 5, 5, 5, 5, 5);  // bounds included
    package.rebuild(1, 1, 2, 0.0f, true);
    // Both billboards left were added with voxel (5, 5, 5), so a box of that single voxel takes
    // them.
    EXPECT_EQ(package.getInstanceCount(), 0u);
    EXPECT_FALSE(package.hasBillboards());
    EXPECT_FALSE(package.prepareDraw());
}

TEST(FoliageContent, ShippedKindsCoverTheMaterials) {
    BillboardSystem kinds;
    // Reads the project's real data file, so renaming or dropping one of these kinds there fails
    // the test. The macro must expand to a string literal to join with the wide one after it.
    kinds.load(VORRICK_SOURCE_DIR L"/Assets/Data/billboard.txt");
    for (const wchar_t* name : {L"Grass Tuft", L"Wildflowers", L"Fern", L"Bush"})
        EXPECT_NE(kinds.getBillboard(name), nullptr);
    EXPECT_FLOAT_EQ(kinds.getSpriteSheetSize(), 256.0f);
}

}

// The uploaded order keeps every quad once and each billboard's crossed
// quads together; a first part of it takes billboards from all over the
// package, not the first kind or the first corner placed.
TEST_F(FoliageTest, UploadOrderThinsEvenlyWhenCutShort) {
    load("Billboards\n{\n\tGrass\n\t{\n\t\tcrossSections = 2\n\t}\n\tFern\n\t{\n\t\tcrossSections = 3\n\t}\n}\n");
    BillboardPackage package(&kinds);
    // Grass takes 0 to 99 and Fern 100 to 199, in rows of 32. The rotation of i * 0.01 differs
    // from billboard to billboard and so identifies each one after the reordering.
    for (int i = 0; i < 200; ++i) {
        const int32_t voxel[3] = {i % 32, 0, i / 32};
        ASSERT_TRUE(package.add(i < 100 ? L"Grass" : L"Fern", {double(i % 32), 0, double(i / 32)}, 0,
                                float(i) * 0.01f, 1, voxel));
    }
    package.rebuild(0, 0, 0, 0.0f, false);
    const std::vector<BillboardVertex>& built = package.getVertices();
    const std::vector<BillboardVertex> drawn = BillboardPackage::thinningOrder(built);
    ASSERT_EQ(drawn.size(), built.size());
    // Comparing these as multisets ignores the order but still shows a quad that was lost or
    // doubled.
    auto key = [](const BillboardVertex& v) { return std::make_tuple(v.rotation, v.crossAngle, v.size); };
    std::multiset<std::tuple<float, float, float>> before, after;
    for (size_t i = 0; i < built.size(); ++i) {
        before.insert(key(built[i]));
        after.insert(key(drawn[i]));
    }
    EXPECT_EQ(before, after);
    // The order itself must change as well, or returning the input untouched would pass the check
    // above.
    EXPECT_NE(std::memcmp(drawn.data(), built.data(), built.size() * sizeof(BillboardVertex)), 0);

    // Whole billboards: each run of one rotation starts at angle 0 and holds
    // its kind's count of quads.
    int grassInFirstQuarter = 0, fernInFirstQuarter = 0;
    size_t billboards = 0;
    for (size_t i = 0; i < drawn.size();) {
        ASSERT_EQ(drawn[i].crossAngle, 0.0f) << i;
        // The last Grass has rotation 0.99 and the first Fern 1.0, so 0.995 tells them apart with
        // room for rounding.
        const size_t sections = drawn[i].rotation < 0.995f ? 2 : 3;  // grass first in the placement
        for (size_t k = 0; k < sections; ++k)
            ASSERT_EQ(drawn[i + k].rotation, drawn[i].rotation) << i;
        // 50 of the 200 billboards are the first quarter. A perfectly even mix has 25 of each kind
        // there, and the checks below ask for at least 13.
        if (billboards < 50)
            (sections == 2 ? grassInFirstQuarter : fernInFirstQuarter)++;
        ++billboards;
        i += sections;
    }
    EXPECT_EQ(billboards, 200u);
    EXPECT_GT(grassInFirstQuarter, 12);
    EXPECT_GT(fernInFirstQuarter, 12);
}

TEST(FoliageDensity, FullNearThenByTheSquareOfTheDistance) {
    // The full number is drawn up to a distance of 40, then it is multiplied by (40 / distance)
    // squared. At 80 that is a quarter, 250; at 160 a sixteenth, 62.5, which becomes 63. Very far
    // away one instance remains, unless there were none to begin with.
    const struct {
        uint32_t instances;
        float distance;
        uint32_t drawn;
    } cases[] = {
        {1000, 0.0f, 1000},  {1000, 40.0f, 1000}, {1000, 80.0f, 250}, {1000, 160.0f, 63},
        {1000, 1e6f, 1},     {0, 100.0f, 0},      {7, 1e9f, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoliageRenderer::drawnInstances(c.instances, c.distance), c.drawn)
            << c.instances << " at " << c.distance;
}
