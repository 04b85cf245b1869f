/*
 * Drives what the player's hands do to the world: picking up, eating, placing, deleting and
 * throwing objects, with the drops and dust that follow, and the placement preview that trails the
 * aim. The fixture defines its own small set of objects, builds the HUD and player on top, and
 * connects HandActions to them through callbacks that record or answer. A typical test puts an
 * object in the world, sets the aim by hand, calls the primary or secondary action, and then
 * compares the world, the inventories and the records. Game mode and tool are read through those
 * callbacks, so a test can switch them at any time.
 */
#include "app/states/EditingTools.h"
#include "app/states/HandActions.h"
#include "app/session/ObjectDrops.h"
#include "app/states/PlacementObject.h"
#include "app/states/PlayingHud.h"
#include "app/states/PlayingInventory.h"
#include "app/session/TerrainEditHooks.h"
#include "gameplay/CrafterObject.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/MaterialSystem.h"
#include "gameplay/ObjectFakes.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/Player.h"
#include "render/BaseCamera.h"
#include "render/NullTextureArrayFactory.h"
#include "support/RecordingRenderer.h"
#include "ui/UIBackpack.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include "ui/UIManager.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace {

// The fixture cuts this text after each closing brace that stands alone at the start of a line.
// Inner braces must therefore stay indented, and the last block needs its final line break, or it
// would not be defined at all. Many expected numbers below come from here, such as masses, tiers,
// drop amounts and the bench's offset.
const char* kPlaceables = R"(PlaceableObject
{
	Pebble
	{
		model = "Models/pebble.obj"
		resource = 1
		category = "Stone"
		tier = 2
		Drops
		{
			Pebble
			{
				dropChance = 0
				dropMinAmount = 2
				dropMaxAmount = 3
			}
		}
	}
	Boulder
	{
		model = "Models/boulder.obj"
		mass = 1000
	}
	Crate
	{
		model = "Models/crate.obj"
		mass = 550
	}
	Berry
	{
		model = "Models/berry.obj"
		consumable = 1
		healthModifier = 5
		staminaModifier = -3
	}
}
Craft
{
	Stick
	{
		icon = "stick.png"
	}
}
Crafter
{
	Work Bench
	{
		model = "Models/bench.obj"
		survivalPosOffset = <0, 0.5, 0>
	}
}
Equipable
{
	Pick
	{
		model = "Models/pick.obj"
		category = "Stone"
		tier = 2
	}
}
PlaceableMaterial
{
	Rock Block
	{
		material = "Rock"
		model = "Models/block.obj"
		resource = 1
		category = "Stone"
		tier = 3
		Drops
		{
			Rock Block
			{
				dropChance = 1
				dropMinAmount = 1
				dropMaxAmount = 1
			}
		}
	}
	Dirt Block
	{
		material = "Dirt"
		model = "Models/block.obj"
	}
}
Character
{
	Marsh Hare
	{
		scale = 0.6
		Models
		{
			Body
			{
				model = "Models/hare.fbx"
			}
		}
	}
}
Player
{
	Player Seedling Male
	{
		health = 10
		stamina = 64
	}
}
)";

// The hands with the real object factory, physics world, HUD and player;
// the aim is set by hand, the playing state's side is recorded.
class HandActionsTest : public ObjectFixture {
protected:
    // The steps build on each other: the blocks must be defined before the player can be made by
    // name, the inventory needs that player, and the HUD needs the UI manager it is built into.
    HandActionsTest() {
        config.fallbackDirectory = VORRICK_SOURCE_DIR L"/Assets";
        config.searchFolders.clear();
        materials = std::make_unique<MaterialSystem>(noGpu);
        materials->load();
        globals->materialSystem = materials.get();
        config.gameMode = 1;
        // One top block a file.
        const std::string all = kPlaceables;
        // Each turn takes one block including its closing brace and line break, three characters
        // from the match, then starts the next search right behind it: after the PlaceableObject
        // block, "from" points at "Craft". The loop ends when no such brace is left.
        for (size_t from = 0, end; (end = all.find("\n}\n", from)) != std::string::npos; from = end + 3)
            define(all.substr(from, end + 3 - from));
        player = make<Player>(L"Player Seedling Male");
        player->health = 10.0f;
        views.player = player;
        services.player = &views;
        inventory.attach(objects.get(), player);
        ui = std::make_unique<UIManager>(renderer);
        ui->Initialize();
        ui->setScale(1920.0f, 1080.0f);
        globals->uiManager = ui.get();
        hud.build(*ui, nullptr, [](bool) {});
        services.hud = &hud;
        view.position = glm::dvec3(0.0, 2.0, 10.0);
        view.update();

        HandActions::Host h;
        // Put together anew on each call, so a test that sets the game mode to 0 halfway is in
        // creative from the next call on.
        h.world = [this] {
            HandActions::World w;
            w.objects = objects.get();
            w.physics = physics.get();
            w.player = player;
            w.hud = &hud;
            w.camera = &view;
            w.survival = config.gameMode != 0;
            return w;
        };
        h.controlTool = [this] { return tool; };
        h.setControlTool = [this](int32_t t) { tool = t; };
        // Mirrors the hand slot into the player: the item's name for ordinary items, an empty name
        // when the slot is empty or holds an equipable.
        h.refreshEquippedItem = [this] {
            auto* item = dynamic_cast<GameObject*>(hud.handSlot->item());
            player->setHeldItem(item && item->objectType != eObjectTypeEquipable ? item->name : L"");
        };
        // Counts the request and reports success, so a count of 0 proves that no block was ever
        // asked for.
        h.removeAimedBlock = [this] { return ++blocksRemoved > 0; };
        h.spawnDrops = [this](GameObject* o, const glm::dvec3&) { dropsOf.push_back(o->name); };
        h.sendHealthChange = [this](double change) { healthSent.push_back(change); };
        h.uiSound = [this](const std::wstring& name) { uiSounds.push_back(name); };
        // The hands work with the fixture's placement, which is declared before them and so is
        // destroyed after them.
        hands = std::make_unique<HandActions>(h, placement);
    }
    // The slots are emptied while the UI they were built in still exists. The members of this
    // class die before the base fixture does, so the shared pointers to the UI, the materials, the
    // HUD and the player's views are cleared here; otherwise the base would be left with dangling
    // ones.
    ~HandActionsTest() override {
        hud.backpack->clear();
        hud.hotBar->clear();
        hud.handSlot->deleteItem();
        ui.reset();
        globals->uiManager = nullptr;
        globals->materialSystem = nullptr;
        services.hud = nullptr;
        services.player = nullptr;
    }
    // Placed in the world as the game places a static object.
    PlaceableObject* placeInWorld(const std::wstring& name, const glm::dvec3& at) {
        auto* object = make<PlaceableObject>(name);
        object->placeAt(at);
        objects->addToWorld(object, false, false);
        return object;
    }
    // Sets the result of the aim directly, with the surface facing up. A null object with a point
    // stands for aiming at something that is not an object, as when the bench is placed.
    void aimAt(GameObject* object, const glm::dvec3& point) {
        physics->hit = true;
        physics->hitObject = object;
        physics->hitPoint = point;
        physics->hitNormal = glm::vec3(0.0f, 1.0f, 0.0f);
    }
    bool inWorld(GameObject* object) { return objects->worldObjects().isListed(object); }
    // Counts by name, which also works when the object is a copy the test has no pointer to, or
    // has been removed.
    int countInWorld(const std::wstring& name) {
        int n = 0;
        for (GameObject* o : objects->worldObjects().getObjects())
            n += o->name == name;
        return n;
    }

    NullTextureArrayFactory noGpu;
    std::unique_ptr<MaterialSystem> materials;
    FakePlayer views;
    Player* player = nullptr;
    PlayingInventory inventory;
    RecordingRenderer renderer;
    std::unique_ptr<UIManager> ui;
    PlayingHud hud{inventory};
    BaseCamera view;
    PlacementObject placement;
    std::unique_ptr<HandActions> hands;
    int32_t tool = 0;
    int blocksRemoved = 0;
    std::vector<std::wstring> dropsOf, uiSounds;
    std::vector<double> healthSent;
};

TEST_F(HandActionsTest, DropCountsFromTheSeededGenerator) {
    struct Case {
        float chance;
        int expected;
    } cases[] = {{0.0f, 2}, {1.0f, 3}};
    // This is the shared template, so changes to its drops apply to each later spawn in the test.
    auto* pebble = templateOf<PlaceableObject>(L"Pebble");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chance);
        pebble->drops[0].dropChance = c.chance;
        // Drops from the earlier round are still in the world: the second round starts with 2
        // pebbles and ends with 5, so only the difference counts.
        const int before = countInWorld(L"Pebble");
        EXPECT_EQ(ObjectDrops::spawn(*objects, random, pebble, glm::dvec3(1, 2, 3)), c.expected);
        EXPECT_EQ(countInWorld(L"Pebble") - before, c.expected);
    }
    // Each thrown up, with a spread and spin within one unit.
    for (GameObject* o : objects->worldObjects().getObjects()) {
        auto* body = dynamic_cast<GameObjectWithPhysics*>(o);
        ASSERT_TRUE(body && body->rigidBody);
        EXPECT_TRUE(body->activePhysics) << "drops fall";
        const btVector3 v = body->rigidBody->getLinearVelocity();
        EXPECT_DOUBLE_EQ(v.y(), 3.0);
        EXPECT_LE(std::abs(v.x()), 1.0);
        EXPECT_LE(std::abs(v.z()), 1.0);
        // Each of the three spin components stays within 1, so the longest possible vector is the
        // square root of 3.
        EXPECT_LE(body->rigidBody->getAngularVelocity().length(), std::sqrt(3.0));
    }
    // The same seed gives the same drops.
    pebble->drops[0].dropChance = 0.5f;
    // A wide range, 2 to 40, makes it unlikely that two different sequences end in the same count
    // by chance.
    pebble->drops[0].dropMaxAmount = 40;
    std::mt19937 a(7), b(7);
    EXPECT_EQ(ObjectDrops::spawn(*objects, a, pebble, glm::dvec3(0.0)),
              ObjectDrops::spawn(*objects, b, pebble, glm::dvec3(0.0)));
    // A drop without a body ends the spawning.
    pebble->drops = {{L"Stick", 1.0f, 3, 3}, {L"Pebble", 1.0f, 1, 1}};
    // The stick has an icon but no model. One is created, then the spawning stops: the result is
    // 1, not 3 sticks and a pebble, and the second entry is never reached.
    EXPECT_EQ(ObjectDrops::spawn(*objects, random, pebble, glm::dvec3(4, 5, 6)), 1);
    EXPECT_EQ(countInWorld(L"Stick"), 1);
}

TEST_F(HandActionsTest, DugVoxelsGiveDropsDustAndOneRemovalLine) {
    std::vector<std::pair<std::wstring, glm::dvec3>> drops;
    TerrainEditHooks::World w;
    w.objects = [this] { return objects.get(); };
    w.particles = [this]() -> IParticleEffects* { return &particles; };
    w.hitPosition = [] { return glm::dvec3(7, 8, 9); };
    // Drops appear where the aim hits, (7, 8, 9), and not at the voxel, so the two positions are
    // kept apart on purpose.
    w.spawnDrops = [&](GameObject* o, const glm::dvec3& at) { drops.push_back({o->name, at}); };
    TerrainEditHooks edits(w);
    const uint8_t rock = uint8_t(materials->findMaterial(L"Rock")->index);
    const uint8_t dirt = uint8_t(materials->findMaterial(L"Dirt")->index);
    templateOf<PlaceableObject>(L"Dirt Block")->miningEmitter = L"Dirt Dust";
    // Each change is a position, the old material and the new one, with 0 for empty. Only the
    // first two end empty; the third fills a voxel and the fourth swaps rock for dirt, so neither
    // counts as a removal.
    const VoxelChangeList changes = {{1, 2, 3, rock, 0}, {2, 2, 3, dirt, 0}, {3, 2, 3, 0, rock}, {4, 2, 3, rock, dirt}};
    edits.onVoxelsRemoved(changes);
    ASSERT_EQ(drops.size(), 2u) << "one for each removed voxel";
    EXPECT_EQ(drops[0].first, L"Rock Block");
    EXPECT_EQ(drops[1].first, L"Dirt Block");
    EXPECT_EQ(drops[0].second, glm::dvec3(7, 8, 9));
    // One line covers the whole edit, although two voxels went.
    EXPECT_EQ(countLog(L"Removed: "), 1);
    edits.spawnMiningEmitters(changes);
    ASSERT_EQ(particles.queued.size(), 2u);
    // The rock block names no emitter and gets the general one, while the dirt block uses the one
    // set above. Dust rises at the voxel's own position, unlike the drops.
    EXPECT_EQ(particles.queued[0].first, L"Mining Emitter");
    EXPECT_EQ(particles.queued[0].second, glm::dvec3(1, 2, 3));
    EXPECT_EQ(particles.queued[1].first, L"Dirt Dust");

    // No drops of its own: still the line; nothing removed: nothing.
    edits.onVoxelsRemoved({{1, 1, 1, dirt, 0}});
    EXPECT_EQ(countLog(L"Removed: Dirt Block"), 1);
    edits.onVoxelsRemoved({});
    // Still two from the earlier edits: an empty list adds no line.
    EXPECT_EQ(countLog(L"Removed: "), 2);
}

TEST_F(HandActionsTest, SurvivalPicksResourcesUpUntilTheBackpackIsFull) {
    PlaceableObject* pebble = placeInWorld(L"Pebble", glm::dvec3(0, 1, 0));
    aimAt(pebble, glm::dvec3(0, 1, 0));
    hands->primaryAction();
    // The same object moves from the world to the unplaced list and the player's inventory; it is
    // not copied.
    EXPECT_FALSE(inWorld(pebble));
    EXPECT_TRUE(objects->unplacedObjects().isListed(pebble));
    EXPECT_TRUE(player->getInventory().isListed(pebble));
    EXPECT_EQ(hud.backpack->countItems(L"Pebble"), 1);
    EXPECT_EQ(physics->hitObject, nullptr) << "the aim let go";
    EXPECT_EQ(tool, EditingTools::eToolMove);

    // Not a resource: a swing, nothing taken.
    PlaceableObject* boulder = placeInWorld(L"Boulder", glm::dvec3(2, 1, 0));
    aimAt(boulder, glm::dvec3(2, 1, 0));
    hands->primaryAction();
    EXPECT_TRUE(inWorld(boulder));

    // The assertion also ends the loop: if the backpack refused an item without being full, the
    // loop would never finish.
    while (!hud.backpack->isFull())
        ASSERT_TRUE(hud.backpack->addItem(make<PlaceableObject>(L"Pebble")));
    PlaceableObject* last = placeInWorld(L"Pebble", glm::dvec3(0, 1, 3));
    aimAt(last, glm::dvec3(0, 1, 3));
    hands->primaryAction();
    // A refused pickup leaves the object standing and tells the player once, by log line and by
    // sound.
    EXPECT_TRUE(inWorld(last));
    EXPECT_EQ(countLog(L"Backpack is full trying to pick up Pebble!"), 1);
    EXPECT_EQ(uiSounds, std::vector<std::wstring>{L"InventoryFull"});
    // An equipable still goes into an empty hand.
    auto* pick = dynamic_cast<EquipableObject*>(objects->createGameObject(L"Pick", true));
    pick->placeAt(glm::dvec3(0, 1, 5));
    objects->addToWorld(pick, false, false);
    aimAt(pick, glm::dvec3(0, 1, 5));
    hands->primaryAction();
    // The hand slot is a separate place, so a full backpack does not stop the pick from being
    // taken.
    EXPECT_EQ(hud.handSlot->item(), pick);
}

TEST_F(HandActionsTest, EatingSendsTheHealthChangeAndRefillsTheHand) {
    auto* berry = make<PlaceableObject>(L"Berry");
    auto* next = make<PlaceableObject>(L"Berry");
    // An item in the hand is listed in two places, the HUD slot and the player's inventory, and
    // eating has to clear both.
    hud.handSlot->setItem(berry);
    player->getInventory().addGameObject(berry);
    hud.backpack->addItem(next);
    const float stamina = player->stamina;
    // With nothing under the aim, the click goes to the berry in the hand.
    physics->clearAim();
    hands->primaryAction();
    // The two modifiers take different routes: health +5 is sent out and not applied here, while
    // stamina -3 changes the player at once.
    EXPECT_EQ(healthSent, std::vector<double>{5.0}) << "the server applies it";
    EXPECT_FLOAT_EQ(player->stamina, stamina - 3.0f);
    // The next berry moves from the backpack into the hand, so the backpack count drops to 0.
    EXPECT_EQ(hud.handSlot->item(), next);
    EXPECT_EQ(hud.backpack->countItems(L"Berry"), 0);
    EXPECT_FALSE(player->getInventory().isListed(berry));
    // Two berries were made and only the one now in the hand may remain, which shows that the
    // eaten one was deleted and not just taken out of the slot.
    int unplaced = 0;
    for (GameObject* o : objects->unplacedObjects().getObjects())
        unplaced += o->name == L"Berry";
    EXPECT_EQ(unplaced, 1) << "the eaten one is gone";
    EXPECT_EQ(blocksRemoved, 0) << "eating digs nothing";
}

TEST_F(HandActionsTest, SurvivalPlacesAWorkBenchFromTheHand) {
    auto* bench = make<CrafterObject>(L"Work Bench");
    hud.handSlot->setItem(bench);
    player->getInventory().addGameObject(bench);
    player->setHeldItem(L"Work Bench");
    aimAt(nullptr, glm::dvec3(4, 1, 4));
    hands->secondaryAction();
    ASSERT_EQ(countInWorld(L"Work Bench"), 1);
    GameObject* placed = nullptr;
    // Secondary action returns nothing, so the placed bench has to be found by its name.
    for (GameObject* o : objects->worldObjects().getObjects())
        if (o->name == L"Work Bench")
            placed = o;
    EXPECT_NE(placed, bench) << "a copy stands there";
    // The aimed height 1 plus the 0.5 of the bench's survivalPosOffset gives 1.5.
    EXPECT_EQ(placed->getPosition(), glm::dvec3(4, 1.5, 4));
    EXPECT_FALSE(static_cast<CrafterObject*>(placed)->activePhysics);
    ASSERT_FALSE(terrain.calls.empty());
    EXPECT_EQ(terrain.calls.back().object, placed) << "filed in its cell";
    EXPECT_TRUE(terrain.calls.back().announce);
    EXPECT_EQ(hud.handSlot->item(), nullptr) << "the hand's bench is used up";
    EXPECT_FALSE(player->getInventory().isListed(bench));
    EXPECT_EQ(countLog(L"Placed Work Bench at (4.00, 1.50, 4.00)"), 1);
}

TEST_F(HandActionsTest, CreativeDeleteToolRemovesTheAimedObjectWithItsDrops) {
    config.gameMode = 0;
    tool = EditingTools::eToolDelete;
    PlaceableObject* pebble = placeInWorld(L"Pebble", glm::dvec3(0, 1, 0));
    // Slightly off the object's own position, so the dust check below can tell the hit point from
    // the object's origin.
    aimAt(pebble, glm::dvec3(0.2, 1.1, 0));
    hands->primaryAction();
    // Checked by name, because the pointer must not be used once the object has been deleted.
    EXPECT_EQ(countInWorld(L"Pebble"), 0);
    EXPECT_EQ(dropsOf, std::vector<std::wstring>{L"Pebble"});
    EXPECT_EQ(countLog(L"Removed: Pebble"), 1);
    // The aim is cleared with the object, so that a second click cannot reach something that is
    // gone.
    EXPECT_FALSE(physics->hit);
    EXPECT_EQ(physics->hitObject, nullptr);
    ASSERT_FALSE(particles.queued.empty());
    EXPECT_EQ(particles.queued.back().second, glm::dvec3(0.2, 1.1, 0));
    // Nothing aimed: nothing happens.
    hands->primaryAction();
    EXPECT_EQ(dropsOf.size(), 1u);
}

// What an operator's "/spawn" puts where it looks: an item is placed with
// its body, an animal spawns on its own feet at its own size.
TEST_F(HandActionsTest, ObjectsAndAnimalsDropIntoTheWorld) {
    const int bodies = bodiesInWorld();
    auto* hare = dynamic_cast<Character*>(inventory.dropIntoWorld(L"Marsh Hare", {3.0, 0.0, 4.0}));
    ASSERT_NE(hare, nullptr);
    EXPECT_EQ(bodiesInWorld(), bodies + 1) << "the hare's capsule";
    EXPECT_FLOAT_EQ(hare->getScale(), 0.6f);
    // The hare's position is expected 2 units above the requested point: asked for at height 0, it
    // reports 2. The small tolerance allows for rounding on the way through the physics body.
    EXPECT_NEAR(glm::distance(hare->getPosition(true), glm::dvec3(3.0, 2.0, 4.0)), 0.0, 1e-3);
    EXPECT_TRUE(objects->worldObjects().isListed(hare));
    auto* crate = dynamic_cast<GameObjectWithPhysics*>(inventory.dropIntoWorld(L"Crate", {0.0, 1.0, 0.0}));
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->hasBody());
    EXPECT_TRUE(objects->worldObjects().isListed(crate));
    // An unknown name gives null and not an empty object, so callers can report that it was not
    // found.
    EXPECT_EQ(inventory.dropIntoWorld(L"Nothing", {0.0, 0.0, 0.0}), nullptr);
}

TEST_F(HandActionsTest, ThrowsSlowDownWithMass) {
    struct Case {
        const wchar_t* name;
        double speed;
    } cases[] = {{L"Pebble", 16.0}, {L"Crate", 8.0}, {L"Boulder", 0.0}};
    // The speed is the throw speed of 16 times the mass factor: the pebble keeps all 16, the crate
    // of 550 gets half, and the boulder of 1000 does not move.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceableObject* object = placeInWorld(c.name, glm::dvec3(0, 5, 0));
        ASSERT_FALSE(object->activePhysics);
        // The arguments are the direction, the full speed and the axis of the spin.
        HandActions::throwObject(object, glm::vec3(1, 0, 0), HandActions::kThrowSpeed, glm::vec3(0, 0, 1));
        EXPECT_TRUE(object->activePhysics) << "thrown objects fall";
        EXPECT_NEAR(object->rigidBody->getLinearVelocity().x(), c.speed, 1e-4);
        // Spin shrinks with speed: -6 for the pebble, -3 for the crate, 0 for the boulder.
        EXPECT_NEAR(object->rigidBody->getAngularVelocity().z(), -6.0 * c.speed / 16.0, 1e-4);
    }
}

TEST_F(HandActionsTest, ToolRules) {
    auto* pick = make<EquipableObject>(L"Pick");
    const int rock = materials->findMaterial(L"Rock")->index, dirt = materials->findMaterial(L"Dirt")->index;
    PlaceableObject* pebble = placeInWorld(L"Pebble", glm::dvec3(0.0));
    PlaceableObject* boulder = placeInWorld(L"Boulder", glm::dvec3(3.0));
    boulder->tier = 0;
    // Bare hands: only creative.
    EXPECT_FALSE(hands->canToolAffectMaterial(rock));
    EXPECT_FALSE(hands->canToolAffectObject(pebble));
    EXPECT_TRUE(hands->canToolAffectObject(boulder)) << "tier 0 gives way to anything";
    config.gameMode = 0;
    EXPECT_TRUE(hands->canToolAffectMaterial(rock));
    EXPECT_TRUE(hands->canToolAffectObject(pebble));
    // The pick (stone, tier 2) against stone of tier 3 and 2, and dirt.
    player->heldItem = pick;
    // Creative is still on, so its freedom belongs to bare hands; with a tool held, category and
    // tier decide. Tier 2 is too low for rock at 3 but enough for the pebble at 2, so an equal
    // tier passes.
    EXPECT_FALSE(hands->canToolAffectMaterial(rock));
    EXPECT_FALSE(hands->canToolAffectMaterial(dirt)) << "another category";
    EXPECT_TRUE(hands->canToolAffectObject(pebble));
    pick->tier = 3;
    EXPECT_TRUE(hands->canToolAffectMaterial(rock));
    // A tool without a category is not tied to one kind, so the tier alone decides and the stone
    // pebble gives way.
    pick->category.clear();
    EXPECT_TRUE(hands->canToolAffectObject(pebble));
    // The test set this pointer directly, so it takes it back before the fixture is torn down.
    player->heldItem = nullptr;
}

TEST(PlacementObject, FollowsTheAimSnapsAndKeepsItsLimits) {
    GameObjectWithPhysics object;
    PlacementObject placement;
    PlacementObject::View view;
    view.cameraPosition = glm::dvec3(0, 10, 0);
    view.viewDirection = glm::vec3(0, 0, -1);
    view.hitPosition = glm::dvec3(0.4, 9.2, -5.6);
    placement.update(&object, EditingTools::eToolMove, view);
    EXPECT_EQ(object.getPosition(), view.hitPosition) << "on the aimed surface";
    view.snap = true;
    placement.update(&object, EditingTools::eToolMove, view);
    // Rounding gives x 0.4 to 0 and z -5.6 to -6. Height 9.2 would round to 9, under the surface,
    // so the hit height is kept.
    EXPECT_EQ(object.getPosition(), glm::dvec3(0, 9.2, -6)) << "whole units, not below the surface";
    view.ignoreSurface = true;
    placement.update(&object, EditingTools::eToolMove, view);
    // With the surface ignored the object hangs 15 units along the view from the camera: (0, 10,
    // 0) becomes (0, 10, -15).
    EXPECT_EQ(placement.lastPlacementPosition, glm::dvec3(0, 10, -15)) << "at the hold distance";
    view.snap = view.ignoreSurface = false;
    view.hitPosition = glm::dvec3(0, 10, -40);
    placement.update(&object, EditingTools::eToolRotate, view);
    // The hit is 40 units away, so the object stays at the hold distance instead of jumping there.
    EXPECT_EQ(object.getPosition(), glm::dvec3(0, 10, -15)) << "beyond reach";
    placement.update(&object, EditingTools::eToolSelect, view);
    placement.update(&object, EditingTools::eToolDelete, view);
    view.hitPosition = glm::dvec3(0, 10, -3);
    // The hit point is now within reach, so an update that did move the object would show.
    placement.update(&object, EditingTools::eToolDelete, view);
    EXPECT_EQ(object.getPosition(), glm::dvec3(0, 10, -15)) << "select and delete leave it";

    // The move tool with the right button pushes it within the mode's range.
    struct Case {
        // The rows share one placement and so carry the distance on. Survival holds it to between
        // 2 and 6, and creative lets it go up to 18. Moving the mouse down pulls the object
        // closer: 20 units take 18 to 17, or 0.05 for each unit.
        bool survival;
        float dy, expected;
    } cases[] = {{true, -1000.0f, 6.0f}, {true, 1000.0f, 2.0f}, {false, -1000.0f, 18.0f}, {false, 20.0f, 17.0f}};
    for (const Case& c : cases) {
        EXPECT_TRUE(
            placement.onMouseMove(&object, EditingTools::eToolMove, 0.0f, c.dy, true, c.survival, view.viewDirection));
        EXPECT_FLOAT_EQ(placement.holdDistance, c.expected);
    }
    // The result tells the caller whether the movement was used. False leaves it free to turn the
    // view, and so does having no object to move.
    EXPECT_FALSE(placement.onMouseMove(&object, EditingTools::eToolMove, 3.0f, 3.0f, false, false, view.viewDirection))
        << "without the button the view turns";
    EXPECT_FALSE(
        placement.onMouseMove(nullptr, EditingTools::eToolRotate, 3.0f, 3.0f, false, false, view.viewDirection));
}

}  // namespace
