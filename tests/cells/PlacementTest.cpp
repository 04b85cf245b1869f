/*
 * Runs ObjectPlacer on small cells against a fake object host and checks which objects end up in
 * the world, where they stand and how they are scaled and turned. The host follows an object from
 * creation through placing to being filed or discarded, so the tests can also see that none is
 * left halfway. Most cells are flat and filled by hand, which makes the expected counts simple
 * sums; the cluster test builds a generated cell because it compares heights with the generator.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CellFixtures.h"
#include "world/terrain/ObjectPlacer.h"
#include "world/terrain/CellObjects.h"

using namespace cells_test;

// The world library only passes objects through; the test gives them a body.
class GameObject {
public:
    std::wstring name;
    double position[3] = {0, 0, 0};
    float scale = 1.0f;
    float yaw = 0.0f;
    bool placed = false;
    bool physicsOff = false;
    cellKey key = 0;
};

namespace {

// A factory with templates of boxes of the given half size; "Ghost" has no
// model, "Loose" no rigid body.
struct FakeHost : CellObjects {
    // A new object starts in the unplaced list and leaves it through fileInWorld or
    // discardUnplaced. The unique pointers keep its address fixed while the vector grows, so the
    // raw pointers in the other lists stay valid.
    GameObject* createGameObject(const std::wstring& name) override {
        if (name == L"Unknown")
            return nullptr;
        objects.push_back(std::make_unique<GameObject>());
        objects.back()->name = name;
        unplaced.push_back(objects.back().get());
        return objects.back().get();
    }
    bool hasObjectAt(const double p[3]) override {
        // Positions are compared exactly, without tolerance, so a test that plants an object must
        // compute its coordinates just as the placer does.
        for (GameObject* o : world)
            if (o->position[0] == p[0] && o->position[1] == p[1] && o->position[2] == p[2])
                return true;
        return false;
    }
    std::wstring getName(GameObject* o) override { return o->name; }
    bool hasModel(GameObject* o) override { return o->name != L"Ghost"; }
    void getScaleRange(GameObject*, float& lo, float& hi) override {
        // Both ends are 2, so an object that takes the template's range gets exactly 2.0 and can
        // be told from one scaled by a rule.
        lo = 2.0f;
        hi = 2.0f;
    }
    bool getBodyBounds(GameObject* o, Box& box) override {
        // There are no bounds before the object has a position, so the placer has to call placeAt
        // before it can test for overlap. The box does not grow with the scale.
        if (!o->placed || o->name == L"Loose")
            return false;
        for (int k = 0; k < 3; ++k) {
            box.low[k] = o->position[k] - half;
            box.high[k] = o->position[k] + half;
        }
        return true;
    }
    void setScale(GameObject* o, float s) override { o->scale = s; }
    void rotateBy(GameObject* o, const float axis[3], float angle) override {
        // Objects may turn about the vertical axis alone.
        EXPECT_EQ(axis[1], 1.0f);
        o->yaw = angle;
    }
    void placeAt(GameObject* o, const double p[3]) override {
        std::copy(p, p + 3, o->position);
        o->placed = true;
    }
    void deactivatePhysics(GameObject* o) override { o->physicsOff = true; }
    void discardUnplaced(GameObject* o) override {
        // The object leaves the list but stays in objects, so the size of objects is the number
        // ever created.
        std::erase(unplaced, o);
        ++discarded;
    }
    void fileInWorld(GameObject* o, cellKey key) override {
        std::erase(unplaced, o);
        o->key = key;
        world.push_back(o);
    }
    // The server's records are not part of placement.
    GameObject* createFromRecord(const std::wstring&, const Pallidor::Common::AddedGameObject&, Arrival) override {
        return nullptr;
    }
    GameObject* findByPlacementKey(double, const std::wstring&) override { return nullptr; }
    GameObject* findByPosition(const double[3], const std::wstring&) override { return nullptr; }
    void destroyObject(GameObject*, bool) override {}
    void clearAimingHit() override {}
    cellKey getCellKey(GameObject* o) override { return o->key; }
    void setCellKey(GameObject* o, cellKey key) override { o->key = key; }
    void describe(GameObject*, Pallidor::Common::AddedGameObject&) override {}
    double computePlacementKey(GameObject*) override { return 0.0; }

    double half = 0.4;
    std::vector<std::unique_ptr<GameObject>> objects;
    std::vector<GameObject*> unplaced, world;
    int discarded = 0;
};

std::string rules(const std::string& body) {
    return "\t\tPlacementRules\n\t\t{\n" + body + "\t\t}\n";
}

// Flat ground at local height 10.5 in cell (1, 312, 2): one surface voxel per
// column at grid height 10, each of depth 0.
void flatCell(Cell& cell) {
    cell.setKey(makeCellKey(1, 312, 2));
    fillGrid(cell, [](int, int y, int) { return std::uint8_t(y <= 10 ? 2 : 0); });
    // Column heights are world heights: cell row 312 starts at 312 * 32 = 9984. They must agree
    // with the voxels filled above.
    std::fill(cell.columnHeight.begin(), cell.columnHeight.end(), 9984.0 + 10.5);
}

}  // namespace

TEST(Placement, SingleObjectsStandOnEverySurfaceVoxelWhereTheyFit) {
    World world(generationText("",
                               rules("\t\t\tTree\n\t\t\t{\n\t\t\t\tobject = \"Tree\"\n\t\t\t\tweight = 2048\n"
                                     "\t\t\t\tminScale = 0.5\n\t\t\t\tmaxScale = 1.5\n\t\t\t}\n"),
                               ""));
    FakeHost host;
    Cell cell;
    flatCell(cell);
    // One object already stands exactly at the surface point of column (5, 5).
    GameObject standing;
    // The cell starts at (32, 9984, 64), and the default offset is added to the grid position. It
    // is computed in float and then widened, because the host's comparison needs equal bits.
    standing.position[0] = 32.0 + 5 + double(127.0f / 255.0f);
    standing.position[1] = 9984.0 + 10 + double(127.0f / 255.0f);
    standing.position[2] = 64.0 + 5 + double(127.0f / 255.0f);
    host.world.push_back(&standing);

    ObjectPlacer::placeObjects(*world.generator, cell, host);
    // Boxes of half size 0.4 standing one unit apart leave a gap of 0.2, so nothing is lost to
    // overlap and just the occupied column is short.
    EXPECT_EQ(cell.placedObjects.size(), static_cast<std::size_t>(Cell::kColumns - 1));
    // The equal sizes show that the position is tested first: for the occupied column no object
    // was even created.
    EXPECT_EQ(host.objects.size(), cell.placedObjects.size());
    EXPECT_TRUE(host.unplaced.empty());
    for (GameObject* o : cell.placedObjects) {
        EXPECT_EQ(o->key, cell.key);
        EXPECT_TRUE(o->physicsOff);
        EXPECT_GE(o->scale, 0.5f);
        EXPECT_LT(o->scale, 1.5f);
        EXPECT_GE(o->yaw, 0.0f);
        // The upper limit is a full turn in radians.
        EXPECT_LT(o->yaw, 6.2831855f);
    }
    // The same cell and seed place the same objects.
    FakeHost again;
    Cell twin;
    flatCell(twin);
    ObjectPlacer::placeObjects(*world.generator, twin, again);
    ASSERT_EQ(twin.placedObjects.size(), static_cast<std::size_t>(Cell::kColumns));
    // Up to the skipped column both runs drew the same numbers.
    for (int i = 0; i < 5 * Cell::kGrid + 5; ++i) {
        EXPECT_EQ(twin.placedObjects[i]->scale, cell.placedObjects[i]->scale) << i;
        EXPECT_EQ(twin.placedObjects[i]->yaw, cell.placedObjects[i]->yaw) << i;
    }
}

TEST(Placement, TouchingBoxesKeepOnlyTheFirst) {
    World world(generationText("",
                               rules("\t\t\tRock\n\t\t\t{\n\t\t\t\tobject = \"Boulder\"\n\t\t\t\tweight = 2048\n"
                                     "\t\t\t}\n"),
                               ""));
    FakeHost host;
    host.half = 0.5;  // neighbours one unit apart touch
    Cell cell;
    flatCell(cell);
    ObjectPlacer::placeObjects(*world.generator, cell, host);
    // Along each row every second object touches the one before it.
    int inFirstRow = 0;
    for (GameObject* o : cell.placedObjects)
        inFirstRow += o->position[2] < 65.0;
    // Column 0 keeps its object, column 1 touches it and loses its own, and column 2 is free again
    // because a discarded object blocks nothing. Columns 0, 2 and so on up to 32 make 17. The
    // first row stands at z of about 64.5 and the next at 65.5, hence the limit of 65.
    EXPECT_EQ(inFirstRow, 17);
    EXPECT_GT(host.discarded, 0);
    // An object that was created is either placed or discarded, with none lost in between.
    EXPECT_EQ(cell.placedObjects.size() + host.discarded, host.objects.size());
    for (GameObject* o : cell.placedObjects)
        EXPECT_EQ(o->scale, 2.0f);  // rule range 0: the template's own
}

TEST(Placement, ClustersFollowTheGeneratedSurfaceAndStayInTheirCell) {
    World world(generationText("",
                               rules("\t\t\tGrove\n\t\t\t{\n\t\t\t\tweight = 2048\n\t\t\t\tObjectCluster\n\t\t\t\t{\n"
                                     "\t\t\t\t\tBush\n\t\t\t\t\t{\n\t\t\t\t\t\toffset = <0.25, 7, 0.25>\n\t\t\t\t\t}\n"
                                     "\t\t\t\t\tFar\n\t\t\t\t\t{\n\t\t\t\t\t\toffset = <100, 0, 0>\n\t\t\t\t\t}\n"
                                     "\t\t\t\t\tGhost\n\t\t\t\t\t{\n\t\t\t\t\t}\n"
                                     "\t\t\t\t}\n\t\t\t}\n"),
                               ""));
    FakeHost host;
    Cell cell;
    cell.build(makeCellKey(1, 312, 2), 5, world.context);
    ObjectPlacer::placeObjects(*world.generator, cell, host);
    ASSERT_FALSE(cell.placedObjects.empty());
    for (GameObject* o : cell.placedObjects) {
        EXPECT_EQ(o->name, L"Bush");
        // The height is the generator's at the object's own x and z, so the 7 in the middle of
        // Bush's offset has no effect.
        EXPECT_EQ(o->position[1], world.generator->getSurfaceHeight(o->position[0], o->position[2]));
        // Dividing by the cell width of 32 gives back the cell's x and z from the key, so an
        // offset may not carry an object across the border.
        EXPECT_EQ(static_cast<int>(o->position[0] / 32.0), 1);
        EXPECT_EQ(static_cast<int>(o->position[2] / 32.0), 2);
        EXPECT_EQ(o->scale, 2.0f);
    }
    // An offset of 100 leads out of any 32 unit cell, and such an object is rejected before the
    // host is asked to create it.
    for (const auto& o : host.objects)
        EXPECT_NE(o->name, L"Far");
    // Objects without a model are not left in the unplaced list.
    EXPECT_TRUE(host.unplaced.empty());
}

TEST(Placement, TheFirstColumnWithoutRulesEndsPlacement) {
    // The default world has no placement rules, so the very first column stops the run and the
    // host is never asked for an object.
    World world;
    FakeHost host;
    Cell cell;
    flatCell(cell);
    ObjectPlacer::placeObjects(*world.generator, cell, host);
    EXPECT_TRUE(host.objects.empty());
    EXPECT_TRUE(cell.placedObjects.empty());
}
