/*
 * Checks the rules behind the editing tools (tool order for the held item, block sizes, throw
 * strength, drop counts, use of the held item) and the timed fade that follows a death. The tool
 * rules are free functions fed from small tables, so their rows stand alone. The death sequence is
 * one object that adds up time from row to row, so its steps must keep their order.
 */
#include "app/states/DeathSequence.h"
#include "app/states/EditingTools.h"
#include <gtest/gtest.h>
#include <random>

using namespace EditingTools;

TEST(EditingTools, ToolCyclesFollowTheHeldItem) {
    struct Case {
        Held item;
        int32_t from, next, previous;
    } cases[] = {
        // Nothing held: only select and delete are reachable.
        {Held::Nothing, eToolSelect, eToolDelete, eToolDelete},
        {Held::Nothing, eToolDelete, eToolDelete, eToolSelect},
        {Held::Nothing, eToolTerrain, eToolSelect, eToolDelete},
        {Held::Nothing, eToolInvalid, eToolDelete, eToolInvalid},
        // A material: terrain, select, delete.
        {Held::Material, eToolTerrain, eToolSelect, eToolDelete},
        {Held::Material, eToolSelect, eToolDelete, eToolTerrain},
        {Held::Material, eToolDelete, eToolTerrain, eToolSelect},
        // Another item: select to delete, round again.
        {Held::Other, eToolSelect, eToolMove, eToolDelete},
        {Held::Other, eToolMove, eToolRotate, eToolSelect},
        {Held::Other, eToolScale, eToolDelete, eToolRotate},
        {Held::Other, eToolDelete, eToolSelect, eToolScale},
        {Held::Other, eToolTerrain, eToolSelect, eToolDelete},
    };
    for (const Case& c : cases) {
        // Names the failing row by held item and starting tool, since both expectations sit on the
        // same two lines for the whole table.
        SCOPED_TRACE(testing::Message() << int(c.item) << " from " << c.from);
        EXPECT_EQ(nextTool(c.from, c.item), c.next);
        EXPECT_EQ(previousTool(c.from, c.item), c.previous);
    }
    EXPECT_FALSE(mayChoose(eToolMove, Held::Material)) << "a material cannot be moved";
    EXPECT_FALSE(mayChoose(eToolTerrain, Held::Nothing));
    EXPECT_FALSE(mayChoose(eToolMax, Held::Other));
    EXPECT_TRUE(mayChoose(eToolScale, Held::Other));
    EXPECT_EQ(survivalTool(Held::Nothing), eToolSelect);
    EXPECT_EQ(survivalTool(Held::Material), eToolTerrain);
    EXPECT_EQ(survivalTool(Held::Other), eToolMove);
}

TEST(EditingTools, BlockSizesThrowsAndDrops) {
    // From 1: next gives 4 then 2; previous gives 2.
    EXPECT_EQ(kBlockSizes[nextBlockSizeIndex(0)], 4);
    EXPECT_EQ(kBlockSizes[nextBlockSizeIndex(nextBlockSizeIndex(0))], 2);
    EXPECT_EQ(kBlockSizes[previousBlockSizeIndex(0)], 2);
    EXPECT_EQ(previousBlockSizeIndex(2), 0);

    struct Mass {
        double mass, factor;
    } masses[] = {{1000.0, 0.0}, {550.0, 0.5}, {100.0, 1.0}, {5.0, 1.0}, {-3.0, 1.0}, {5000.0, 0.0}};
    // The factor falls between 100 and 1000: 550 is halfway, (1000 - 550) / 900 = 0.5. Masses
    // beyond either end, even a negative one, stay within 0 and 1.
    for (const Mass& m : masses)
        EXPECT_DOUBLE_EQ(throwFactor(m.mass), m.factor) << m.mass;

    std::mt19937 random(42);
    // Chance 0 gives the minimum and chance 1 the maximum, so the results do not depend on the
    // seed.
    EXPECT_EQ(rollDrops(random, 0.0, 2, 3), 2);
    EXPECT_EQ(rollDrops(random, 1.0, 2, 3), 3);
    EXPECT_EQ(rollDrops(random, 0.5, 0, 0), 0);
    // A fair chance over many draws: about half, and the same for the same seed.
    std::mt19937 a(7), b(7);
    const int32_t many = rollDrops(a, 0.5, 0, 1000);
    EXPECT_EQ(many, rollDrops(b, 0.5, 0, 1000));
    EXPECT_GT(many, 400);
    EXPECT_LT(many, 600);

    // The item is used up only when both flags are true.
    EXPECT_TRUE(consumesHandItem(true, true));
    EXPECT_FALSE(consumesHandItem(true, false)) << "a refused placement keeps the item";
    EXPECT_FALSE(consumesHandItem(false, true));
}

TEST(DeathSequence, TheTextFadesAndThePlayerBecomesAWispAfterFiveSeconds) {
    int wisps = 0;
    DeathSequence death([&] { ++wisps; });
    death.start();
    struct Step {
        double dt, alpha;
        int wisps;
    } steps[] = {{0.5, 0.5, 0},  {0.5, 1.0, 0},    {2.0, 1.0, 0}, {1.0, 0.5, 0},
                 {0.5, 0.25, 0}, {0.25, 0.125, 0}, {0.25, 0.0, 1}};
    // Time adds up to 0.5, 1, 3, 4, 4.5, 4.75 and 5 seconds: one second fading in, full until 3,
    // then two fading out, so at 4.5 alpha is (5 - 4.5) / 2 = 0.25. The steps are exact binary
    // fractions, so their sum reaches 5 without rounding.
    for (const Step& s : steps) {
        death.update(s.dt);
        EXPECT_NEAR(death.textAlpha(), s.alpha, 1e-9);
        EXPECT_EQ(wisps, s.wisps);
    }
    EXPECT_FALSE(death.isRunning());
    death.update(10.0);
    EXPECT_EQ(wisps, 1) << "once";
}
