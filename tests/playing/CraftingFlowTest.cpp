/*
 * Drives CraftingFlow with made-up times against a fake world that answers its questions from maps
 * and sets and records what it asks for. start() looks for a recipe, update() moves the craft
 * along with later absolute times, and the result is requested once the recipe's craftTime has
 * passed. The recipe search is the real CraftingSystem, filled by the fixture. Objects count as
 * present only while they have an entry in the positions map.
 */
#include "app/session/CraftingFlow.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "gameplay/GameObject.h"
#include "support/LogCapture.h"
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace {

// Objects at hand-set places, a station point, the real recipe search and
// a record of what the flow asked for.
struct FakeWorld : CraftingFlow::World {
    glm::dvec3 playerPosition() const override { return player; }
    // The radius is inclusive. The map is ordered by pointer, so the order of the found objects
    // has nothing to do with the order of placing; tests therefore compare ingredients as sets.
    std::vector<GameObject*> placedWithin(const glm::dvec3& point, float radius) const override {
        std::vector<GameObject*> found;
        for (const auto& [object, at] : positions)
            if (glm::distance(at, point) <= double(radius))
                found.push_back(object);
        return found;
    }
    bool isStation(GameObject* object) const override { return stations.count(object) != 0; }
    bool playerFaces(GameObject* station) const override { return faced.count(station) != 0; }
    // The craft point floats one unit above the station, and its radius of 4 takes in the station
    // itself, which can thereby serve as an ingredient.
    bool stationPoint(GameObject* station, glm::dvec3& point, glm::quat& rotation, float& radius) const override {
        point = positions.at(station) + glm::dvec3(0.0, 1.0, 0.0);
        rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        radius = 4.0f;
        return true;
    }
    // at() throws for an object without an entry, so asking for the place of an ingredient that
    // was taken away fails the test.
    glm::dvec3 positionOf(GameObject* object) const override { return positions.at(object); }
    glm::quat rotationOf(GameObject*) const override { return glm::quat(1.0f, 0.0f, 0.0f, 0.0f); }
    const CraftingRecipe* findRecipe(const std::vector<GameObject*>& offered, std::wstring& resultName,
                                     std::vector<GameObject*>& used) override {
        return recipes.findRecipe(offered, resultName, used);
    }
    GameObject* complete(const std::wstring& resultName, const std::vector<GameObject*>& used, const glm::dvec3& point,
                         const glm::quat&) override {
        // The request is recorded before the outcome is chosen, so a failed craft also leaves an
        // entry in made. A success returns the same member object each time, which the world
        // keeps.
        made.push_back({resultName, used, point});
        return resultMissing ? nullptr : &result;
    }
    void playSound(const std::wstring& name) override { sounds.push_back(name); }
    void showBar(bool shown, float fraction) override {
        barShown = shown;
        barValue = fraction;
    }

    struct Made {
        std::wstring name;
        std::vector<GameObject*> used;
        glm::dvec3 point;
    };
    glm::dvec3 player{100.0, 20.0, 100.0};
    std::map<GameObject*, glm::dvec3> positions;
    std::set<GameObject*> stations, faced;
    CraftingSystem recipes;
    std::vector<Made> made;
    std::vector<std::wstring> sounds;
    bool barShown = false;
    // Outside the range of a fraction, so a value of 0 shows that the bar was really set.
    float barValue = -1.0f;
    bool resultMissing = false;
    GameObject result;
};

class CraftingFlowTest : public ::testing::Test {
protected:
    CraftingFlowTest() {
        auto pickaxe = std::make_unique<CraftingRecipe>();
        pickaxe->name = L"Pickaxe";
        pickaxe->ingredients = {L"Stick", L"Rock Block"};
        pickaxe->craftTime = 2.0f;
        pickaxe->craftSound = L"CraftStone";
        world.recipes.addRecipe(std::move(pickaxe));
        auto table = std::make_unique<CraftingRecipe>();
        table->name = L"Table";
        table->ingredients = {L"Plank", L"Work Bench"};
        table->craftTime = 1.0f;
        world.recipes.addRecipe(std::move(table));
    }
    // The offset's length is the distance from the player. The objects vector keeps each object
    // alive even after its entry in positions is gone, so pointers held by the flow stay valid.
    GameObject* place(const wchar_t* name, const glm::dvec3& offset) {
        objects.push_back(std::make_unique<GameObject>());
        objects.back()->name = name;
        world.positions[objects.back().get()] = world.player + offset;
        return objects.back().get();
    }

    LogCapture log;
    FakeWorld world;
    CraftingFlow flow{world};
    std::vector<std::unique_ptr<GameObject>> objects;
};

TEST_F(CraftingFlowTest, CraftsWhatLiesWithinSixUnitsOneUnitAboveTheFirstIngredient) {
    GameObject* stick = place(L"Stick", {5.0, 0.0, 0.0});
    GameObject* rock = place(L"Rock Block", {0.0, 0.0, -3.0});
    ASSERT_TRUE(flow.start(10.0));
    EXPECT_TRUE(log.contains(L"Crafting Pickaxe..."));
    EXPECT_TRUE(flow.inProgress());
    EXPECT_TRUE(world.barShown);
    EXPECT_FLOAT_EQ(world.barValue, 0.0f);

    flow.update(11.0);
    EXPECT_FLOAT_EQ(world.barValue, 0.5f);
    EXPECT_TRUE(world.made.empty());

    // Started at 10 with a craftTime of 2, the craft is half done at 11 and finishes exactly at
    // 12.
    flow.update(12.0);
    ASSERT_EQ(world.made.size(), 1u);
    const FakeWorld::Made& made = world.made.front();
    EXPECT_EQ(made.name, L"Pickaxe");
    EXPECT_EQ(std::set<GameObject*>(made.used.begin(), made.used.end()), (std::set<GameObject*>{stick, rock}));
    const glm::dvec3 first = world.positions.at(made.used.front());
    EXPECT_EQ(made.point, first + glm::dvec3(0.0, 1.0, 0.0));
    EXPECT_EQ(world.sounds, std::vector<std::wstring>{L"CraftStone"});
    EXPECT_FALSE(world.barShown);
    EXPECT_FALSE(flow.inProgress());
}

TEST_F(CraftingFlowTest, NothingToCraftBeyondTheRadius) {
    // One unit too far; the rock alone, which is in reach, makes no recipe.
    place(L"Stick", {7.0, 0.0, 0.0});
    place(L"Rock Block", {0.0, 0.0, 1.0});
    EXPECT_FALSE(flow.start(0.0));
    EXPECT_TRUE(log.contains(L"Nothing to craft!"));
    EXPECT_EQ(world.sounds, std::vector<std::wstring>{L"CraftFail"});
    EXPECT_FALSE(flow.inProgress());
    EXPECT_FALSE(world.barShown);
    flow.update(100.0);
    EXPECT_TRUE(world.made.empty());
}

TEST_F(CraftingFlowTest, ACraftEndsWithoutResultWhenCancelledOrTheObjectsChanged) {
    struct Case {
        const char* what;
        std::function<void(GameObject* stick)> during;
    } cases[] = {
        {"the player moved", [&](GameObject*) { flow.cancel(); }},
        {"an ingredient was taken", [&](GameObject* stick) { world.positions.erase(stick); }},
        {"an ingredient was renamed", [&](GameObject* stick) { stick->name = L"Bone"; }},
    };
    // All cases share one flow, so each later start also shows that the case before left it ready
    // for another craft.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.positions.clear();
        world.made.clear();
        GameObject* stick = place(L"Stick", {1.0, 0.0, 0.0});
        place(L"Rock Block", {2.0, 0.0, 0.0});
        ASSERT_TRUE(flow.start(0.0));
        c.during(stick);
        flow.update(1.0);
        flow.update(5.0);
        EXPECT_TRUE(world.made.empty());
        EXPECT_FALSE(flow.inProgress());
        EXPECT_FALSE(world.barShown);
    }
}

TEST_F(CraftingFlowTest, AFacedStationOffersWhatLiesAtItsCraftPoint) {
    GameObject* bench = place(L"Work Bench", {8.0, 0.0, 0.0});
    world.stations.insert(bench);
    GameObject* plank = place(L"Plank", {9.0, 0.0, 1.0});  // 9 from the player, 1.7 from the point

    EXPECT_FALSE(flow.start(0.0)) << "the player looks away";
    EXPECT_TRUE(log.contains(L"Not facing Work Bench"));

    world.faced.insert(bench);
    // The bench is itself 8 units from the player, but only 1 below its craft point, so it is
    // offered along with the plank and completes the Table recipe.
    ASSERT_TRUE(flow.start(0.0));
    flow.update(1.0);
    ASSERT_EQ(world.made.size(), 1u);
    EXPECT_EQ(world.made.front().name, L"Table");
    EXPECT_EQ(std::set<GameObject*>(world.made.front().used.begin(), world.made.front().used.end()),
              (std::set<GameObject*>{plank, bench}));
}

TEST_F(CraftingFlowTest, AResultThatCannotBeMadeIsSilent) {
    place(L"Stick", {1.0, 0.0, 0.0});
    place(L"Rock Block", {2.0, 0.0, 0.0});
    world.resultMissing = true;
    ASSERT_TRUE(flow.start(0.0));
    flow.update(2.0);
    EXPECT_EQ(world.made.size(), 1u);
    // The recipe has a craftSound, so silence here means it is played only for a result that
    // exists.
    EXPECT_TRUE(world.sounds.empty());
    EXPECT_FALSE(flow.inProgress());
}

}  // namespace
