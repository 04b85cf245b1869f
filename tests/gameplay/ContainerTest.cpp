/*
 * Exercises the object container: listing, removal from stacks, grouping by model for drawing,
 * searches, updating and clearing. The objects count their own updates, draws and deaths, while
 * the fixture's fakes record what reaches the renderers, the terrain and the log. Objects on a
 * test's stack are taken out with clear(false, false) before the test ends, so the container holds
 * no pointer to them when it goes.
 */
#include "Fakes.h"
#include "gameplay/GameObjectContainer.h"
#include "gameplay/GameObjectNoPhysics.h"
#include "gameplay/GameObjectSystem.h"

namespace {

// The deaths counter belongs to the test and must outlive the object; with the default null, a
// destruction goes uncounted. Setting keep to false makes update() report the object as finished.
struct Tracked : GameObjectNoPhysics {
    explicit Tracked(std::wstring n, int* deaths = nullptr) : deaths(deaths) { name = std::move(n); }
    ~Tracked() override {
        if (deaths)
            ++*deaths;
    }
    bool update() override {
        ++updates;
        return keep;
    }
    void draw() override { ++draws; }
    int* deaths;
    bool keep = true;
    int updates = 0;
    int draws = 0;
};

class Containers : public GameplayFixture {
protected:
    // A missing path and an emptied group both give 0, so the tests do not depend on whether the
    // container erases a group with its last entry.
    size_t groupEntries(const GameObjectContainer& c, int kind, const std::wstring& path) {
        const auto& g = c.getModelGroup(kind);
        auto it = g.find(path);
        return it == g.end() ? 0 : it->second.size();
    }
    FakeModel crate{L"Models/crate.obj", eModelKindStatic};
    FakeModel barrel{L"Models/barrel.obj", eModelKindStatic};
    FakeModel deer{L"Models/deer.fbx", eModelKindAnimated};
    FakeModel hands{L"Models/hands.fbx", eModelKindMorph};
};

// Writes both fields directly instead of going through setModel, so no list refiles the object.
// Call it before adding the object, since the groups are keyed by model path.
void giveModel(GameObject& o, FakeModel& m) {
    o.model = &m;
    o.modelPath = m.path;
}

}  // namespace

TEST_F(Containers, AddTwiceRemoveStacksAndUnknownObjects) {
    int deaths = 0;
    GameObjectContainer list(services);
    // On the heap, because the last removal below deletes it.
    auto* a = new Tracked(L"Crate", &deaths);
    giveModel(*a, crate);
    list.addGameObject(a);
    // A repeated add must change neither the list nor the model group; a second group entry would
    // draw the crate twice.
    list.addGameObject(a);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(groupEntries(list, eModelKindStatic, L"Models/crate.obj"), 1u);

    // Each removal takes one from the stack: 3 becomes 2 with the object still listed, then 1, and
    // the third call unlists and deletes it. The pointer is dead after that.
    a->stackCount = 3;
    list.removeGameObject(a, true);
    EXPECT_EQ(a->stackCount, 2);
    EXPECT_TRUE(list.isListed(a));
    list.removeGameObject(a, true);
    list.removeGameObject(a, true);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(groupEntries(list, eModelKindStatic, L"Models/crate.obj"), 0u);

    // This one lives on the stack, so deleting it would be an error; the death count staying at 1
    // shows that the container leaves unlisted objects alone. Removing null adds no death either.
    Tracked stranger(L"Stranger", &deaths);
    list.removeGameObject(&stranger, true);
    list.removeGameObject(nullptr, true);
    EXPECT_EQ(countLog(L"removeGameObject called with an object that's not in the container, Stranger!"), 1);
    EXPECT_EQ(deaths, 1);

    // A zero stack count counts as not listed: added again, and a removal warns.
    Tracked empty(L"Empty");
    list.addGameObject(&empty);
    empty.stackCount = 0;
    list.removeGameObject(&empty, false);
    EXPECT_EQ(countLog(L"not in the container, Empty!"), 1);
    list.clear(false, false);
}

TEST_F(Containers, DrawingByModelKindAndHeldMode) {
    Tracked a(L"A"), b(L"B"), c(L"C"), d(L"D"), selfDrawn(L"Self"), hidden(L"Hidden");
    giveModel(a, crate);
    giveModel(b, crate);
    giveModel(c, deer);
    giveModel(d, hands);
    // Has no model, just like selfDrawn, so its zero draw count comes from this flag alone.
    hidden.shouldRender = false;
    GameObjectContainer list(services);
    for (GameObject* o : std::initializer_list<GameObject*>{&a, &b, &c, &d, &selfDrawn, &hidden})
        list.addGameObject(o);

    list.draw();
    // The recorded calls read kind, path, count. Objects a and b share the crate model and go out
    // as one batch of 2, while the morph model takes two calls.
    EXPECT_EQ(renderers.calls,
              (std::vector<std::wstring>{L"static:Models/crate.obj:2", L"animated:Models/deer.fbx:1",
                                         L"morph:Models/hands.fbx:1", L"morphgroup:Models/hands.fbx:1"}));
    EXPECT_EQ(selfDrawn.draws, 1);
    EXPECT_EQ(hidden.draws, 0);

    renderers.calls.clear();
    list.heldMode = true;
    list.draw();
    // Held mode puts a pass over the animated and morph groups in front and then repeats the
    // ordinary pass: 3 held calls and 4 normal ones. The static group gets no held call.
    EXPECT_EQ(renderers.calls,
              (std::vector<std::wstring>{L"animated:Models/deer.fbx:1:held", L"morph:Models/hands.fbx:1:held",
                                         L"morphgroup:Models/hands.fbx:1:held", L"static:Models/crate.obj:2",
                                         L"animated:Models/deer.fbx:1", L"morph:Models/hands.fbx:1",
                                         L"morphgroup:Models/hands.fbx:1"}));

    renderers.calls.clear();
    list.drawShadow(nullptr);
    EXPECT_EQ(renderers.calls, std::vector<std::wstring>{L"shadow:Models/crate.obj:2"});
    list.clear(false, false);
}

TEST_F(Containers, SetModelRefilesInTheSystemsLists) {
    GameObjectSystem system(services);
    services.objects = &system;
    Tracked a(L"A");
    a.services = &services;
    a.setModel(&crate);
    EXPECT_EQ(a.modelPath, L"Models/crate.obj");
    // The object sits in two lists at once, so the model change below has to reach both.
    system.worldObjects().addGameObject(&a);
    system.unplacedObjects().addGameObject(&a);
    EXPECT_EQ(groupEntries(system.worldObjects(), eModelKindStatic, L"Models/crate.obj"), 1u);

    a.setModel(&deer);
    for (GameObjectContainer* c : {&system.worldObjects(), &system.unplacedObjects()}) {
        EXPECT_EQ(groupEntries(*c, eModelKindStatic, L"Models/crate.obj"), 0u);
        EXPECT_EQ(groupEntries(*c, eModelKindAnimated, L"Models/deer.fbx"), 1u);
    }
    EXPECT_EQ(system.heldObjects().size(), 0u);  // not listed there: nothing filed
    // The object is declared after the system and therefore destroyed first; emptying both lists
    // here keeps the system from holding a dead pointer.
    system.worldObjects().clear(false, false);
    system.unplacedObjects().clear(false, false);
}

TEST_F(Containers, Searches) {
    Tracked crateObject(L"Crate"), deerObject(L"Deer"), heldItem(L"Axe"), heldObject(L"Lamp"), far(L"Far");
    // Shares the crate's position, so where the results differ between the two, the type or the
    // name made the difference.
    deerObject.objectType = eObjectTypeCharacter;
    crateObject.setPosition({1, 0, 0});
    deerObject.setPosition({1, 0, 0});
    heldItem.setPosition({0, 0, 0});
    heldObject.setPosition({0, 0, 0});
    far.setPosition({3, 4, 0});  // exactly 5 away
    // Both held things lie at distance 0 from the search centre, yet are missing from the results:
    // the radius search passes over what the player holds.
    player.heldItem = &heldItem;
    player.heldObject = &heldObject;
    GameObjectContainer list(services);
    for (GameObject* o : std::initializer_list<GameObject*>{&crateObject, &deerObject, &heldItem, &heldObject, &far})
        list.addGameObject(o);

    GameObjectContainer::ObjectList found;
    // The radius is inclusive: the far object at sqrt(9 + 16) = 5 is found with 5.0 and missed
    // with 4.99. The deer is within reach but left out as a character.
    list.findObjectsInRadius(found, {0, 0, 0}, 5.0f);
    EXPECT_EQ(found, (GameObjectContainer::ObjectList{&crateObject, &far}));
    found.clear();
    list.findObjectsInRadius(found, {0, 0, 0}, 4.99f);
    EXPECT_EQ(found, GameObjectContainer::ObjectList{&crateObject});

    found.clear();
    list.findCharactersInRange(found, {1, 0, 0}, 2.0f);
    EXPECT_EQ(found, GameObjectContainer::ObjectList{&deerObject});
    found.clear();
    list.findCharactersInRange(found, {0.5, 0, 0}, 2.0f);  // dot of the two positions is 0.5
    EXPECT_TRUE(found.empty());

    EXPECT_TRUE(list.hasObjectAt({3, 4, 0}));
    // Positions are compared exactly; a millionth in x is enough to miss.
    EXPECT_FALSE(list.hasObjectAt({3.000001, 4, 0}));

    // Lookups by number go through this name table, so 12 means Crate, while 13 has no name here
    // and finds nothing even with a matching key.
    network.names[12] = L"Crate";
    crateObject.placementKey = -1.0;
    EXPECT_EQ(list.findByPlacementKey(-1.0, 12), &crateObject);
    EXPECT_EQ(list.findByPlacementKey(-1.0, 13), nullptr);
    EXPECT_EQ(list.findByPosition({1, 0, 0}, 12), &crateObject);
    EXPECT_EQ(list.findByPosition({1, 0, 0.5}, 12), nullptr);
    EXPECT_EQ(list.findByPlacementKey(-1.0, std::wstring(L"Crate")), &crateObject);
    // Crate and deer share this position, so the name decides which one is returned.
    EXPECT_EQ(list.findByPosition({1, 0, 0}, std::wstring(L"Deer")), &deerObject);
    EXPECT_EQ(list.findByName(L"Deer"), &deerObject);
    crateObject.stackCount = 4;
    EXPECT_EQ(list.getStackCountByName(L"Crate"), 4);
    // Names are case-sensitive, and an unknown name counts as 0.
    EXPECT_EQ(list.getStackCountByName(L"crate"), 0);
    list.clear(false, false);
}

TEST_F(Containers, UpdateHandsFinishedObjectsToTheTerrain) {
    Tracked a(L"A"), b(L"B"), c(L"C");
    b.keep = false;
    // Would finish too, but is never asked: the two updates counted below are those of a and b.
    c.shouldProcess = false;
    c.keep = false;
    GameObjectContainer list(services);
    list.addGameObject(&a);
    list.addGameObject(&b);
    list.addGameObject(&c);
    list.updateObjects();
    EXPECT_EQ(a.updates + b.updates + c.updates, 2);
    ASSERT_EQ(terrain.calls.size(), 1u);
    // The request is a removal, sent for b alone and with the announce flag set.
    EXPECT_FALSE(terrain.calls[0].add);
    EXPECT_EQ(terrain.calls[0].object, &b);
    EXPECT_TRUE(terrain.calls[0].announce);
    EXPECT_EQ(list.size(), 3u);  // the container itself keeps them
    list.clear(false, false);
}

TEST_F(Containers, ClearReleasesAndDeletesOnlyWhenAsked) {
    int deaths = 0;
    GameObjectContainer list(services);
    auto* a = new Tracked(L"A", &deaths);
    a->model = new FakeModel();
    Tracked kept(L"Kept", &deaths);
    list.addGameObject(a);
    list.clear(true, true);
    EXPECT_EQ(deaths, 1);
    list.addGameObject(&kept);
    list.clear(false, false);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.size(), 0u);
}
