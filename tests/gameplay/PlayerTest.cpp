/*
 * Tests drive a player and its hands through fakes for models, camera, physics and the play
 * session, then read back the packets, log lines, overlays and clips those fakes recorded. The
 * fixture defines the content as text, builds the player from it and wires the player to the
 * services and cameras. Time moves when a test steps the clock, so a test sets timers and
 * positions first, steps, and then calls the update or handler it is about. The final test stands
 * apart from the fixture and checks the random character looks by seed.
 */
#include "ObjectFakes.h"
#include "gameplay/CharacterController.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/FirstPersonHands.h"
#include "gameplay/GearLook.h"
#include "gameplay/Player.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

namespace {

// The tests count on these numbers: health 10 leaves the 7.00 logged after 3 damage, and "Hands"
// must match the section name in the Hand block that the fixture defines next.
const char* kDefinitions = R"(Player
{
	Player Seedling Male
	{
		health = 10
		energy = 5
		stamina = 64
		staminaDrainFastCrawl = 2
		firstpersonhands = "Hands"
		Equipment Slots
		{
			Tool
		}
		Models
		{
			SeedModel
			{
				model = "Models/seed.fbx"
			}
		}
	}
}
)";

class PlayerTest : public ObjectFixture {
protected:
    PlayerTest() {
        // The clip lengths matter later: a swing of 0.5 seconds is what the restart checks at 0.3
        // and 0.5 elapsed are measured against.
        models.bones = {{"Bn_Tool01", 7}};
        models.clips = {{L"ItemHSwing", 0.5}, {L"ItemVSwing", 0.5}, {L"Hurt", 0.5}, {L"Death", 1.0}};
        models.slotNames = {Player::kHandsSlot, Character::kUpperTorsoSlot, Character::kFullBodySlot};
        define(kDefinitions);
        define(R"(Hand
{
	Hands
	{
		model = "Models/hands.fbx"
		Offset = <0.1, -0.2, 0.3>
		Rotation Offset = <90, 0, 0>
		Diffuse
		{
			Geo_R_Hand01 = "tex/hand.png"
		}
		Normal
		{
			Geo_R_Hand01 = "tex/hand_n.png"
		}
	}
}
)");
        define("Character\n{\n\tVictim\n\t{\n\t\thealth = 10\n\t}\n}\n");
        define(R"(Equipable
{
	Sword
	{
		category = "Weapon"
		damageToCharacters = 2
		weaponRange = 3
		durability = 50
		durabilityLossOnCorrect = 1
		durabilityLossOnIncorrect = 5
	}
	Shovel
	{
		durability = 50
		durabilityLossOnCorrect = 2
	}
})");
        // The factory's containers own the player, as in the game.
        player = make<Player>(L"Player Seedling Male");
        // The player is reachable both directly and through the services, so code that looks it up
        // there finds the same object the test holds.
        views.player = player;
        services.player = &views;
        camera.position = glm::dvec3(100, 10, 100);
        player->firstPersonCamera = &camera;
        player->thirdPersonCamera = &thirdPerson;
    }
    // The services outlive this fixture's members, so the pointer to views is cleared before views
    // is destroyed.
    ~PlayerTest() override { services.player = nullptr; }
    // The clock steps before physics, so the physics update sees the time at the end of the step.
    // The default is one sixtieth of a second, so 120 calls make two seconds.
    void frame(double dt = 1.0 / 60.0) {
        clock.step(dt);
        physics->update(dt, clock.timer.getTime(), aimInputs());
    }
    // A made object starts in the unplaced container. Passing false takes it out without deleting
    // it, since the same pointer goes into the world container on the next line.
    Character* placeVictim(const glm::dvec3& at) {
        auto* v = make<Character>(L"Victim");
        v->health = v->maxHealth = 10.0f;
        v->position = at;
        objects->unplacedObjects().removeGameObject(v, false);
        objects->worldObjects().addGameObject(v);
        return v;
    }

    FakePlayer views;
    FakeCamera thirdPerson;
    Player* player = nullptr;
};

// Each case starts 300 up and drops by the given distance: 265.0 leaves y at 35 and is survived,
// 265.5 leaves 34.5 and kills. A new chat line is the sign of death, so the chat size is taken
// just before the update.
TEST_F(PlayerTest, FallDeathOnlyAboveTheLimit) {
    config.gameMode = 1;
    struct Case {
        double drop;
        bool dies;
    } cases[] = {{265.0, false}, {265.5, true}, {100.0, false}};
    for (const Case& c : cases) {
        player->reset();
        player->spawnPosition = glm::dvec3(50, 60, 70);
        player->spawn(glm::dvec3(0, 300, 0));
        player->fallCheckHeight = 300.0;
        player->setPosition(glm::dvec3(0, 300.0 - c.drop, 0));
        // A check time one second in the past makes the fall check due in this very update.
        player->nextFallCheck = clock.timer.getTime() - 1.0;
        size_t chat = playing.chat.size();
        player->update();
        EXPECT_EQ(playing.chat.size() > chat, c.dies) << c.drop;
        if (!c.dies)
            continue;
        // Death moves the player back near the spawn point: 5 above its height of 60, which gives
        // 65, and at most 10 away along x and z.
        glm::dvec3 p = player->getPosition(true);
        EXPECT_NEAR(p.y, 65.0, 1e-9);
        EXPECT_LE(std::abs(p.x - 50.0), 10.0);
        EXPECT_LE(std::abs(p.z - 70.0), 10.0);
        EXPECT_DOUBLE_EQ(player->respawnFreeze, 5.0);
        EXPECT_EQ(playing.chat.back(), config.playerName + L" has been killed by " + config.playerName + L"\n");
        EXPECT_EQ(playing.inventoryDrops, 0);
        // The log is not cleared between cases, so a count of one also shows that the survived
        // drops wrote no such line.
        EXPECT_EQ(countLog(L"Fell to death\n"), 1);
    }
}

TEST_F(PlayerTest, DoubleTapTogglesFlyingInCreativeOnly) {
    addGround(glm::dvec3(0, -1, 0), glm::dvec3(50, 1, 50));
    player->spawn(glm::dvec3(0.0));
    // Two seconds of frames let the player settle on the ground, because the jump tests below need
    // canJump to hold at the start.
    for (int i = 0; i < 120; ++i)
        frame();
    ASSERT_TRUE(player->getController()->canJump());
    // The pair ends with the key still down. Callers release it before the next pair, or the next
    // first press would not be a fresh one.
    auto doubleTap = [&] {
        player->jumpKey(true);
        player->jumpKey(false);
        clock.step(0.1);
        player->jumpKey(true);
    };
    config.gameMode = 0;
    // The tap timer is put at a fixed 1.0 before each pair, so the result does not depend on what
    // earlier taps left in it.
    player->jumpTapTimer = 1.0;
    doubleTap();
    EXPECT_EQ(player->flying, 1);
    // Flying turns falling off by setting the fall speed to zero, and leaving flight must bring
    // back 55, or the player would hang in the air.
    EXPECT_EQ(player->getController()->getFallSpeed(), 0.0);
    player->jumpKey(false);
    player->jumpTapTimer = 1.0;
    doubleTap();
    EXPECT_EQ(player->flying, 0);
    EXPECT_EQ(player->getController()->getFallSpeed(), 55.0);

    // The first press of each tap pair jumped: land again.
    for (int i = 0; i < 240; ++i)
        frame();
    ASSERT_TRUE(player->getController()->canJump());
    config.gameMode = 1;
    player->jumpKey(false);
    player->jumpTapTimer = 1.0;
    // Clearing the flag makes the later value of 1 proof that this pair jumped, not the pairs from
    // mode 0.
    player->jumped = 0;
    doubleTap();
    EXPECT_EQ(player->flying, 0);
    EXPECT_EQ(player->jumped, 1);
    EXPECT_EQ(player->playerState, Character::eStateInAir);
}

TEST_F(PlayerTest, SpeedAndStateTable) {
    addGround(glm::dvec3(0, -1, 0), glm::dvec3(50, 1, 50));
    player->spawn(glm::dvec3(0.0));
    for (int i = 0; i < 120; ++i)
        frame();
    // Sprint key 2 stands for held and 3 for just released. Walking by default and sprinting while
    // crouched share speed 0.2 and one state, so the speed alone does not tell which start state
    // led there. Zero stamina makes a held sprint key count for nothing.
    struct Case {
        int sprintKey;
        int startState;
        float stamina;
        float speed;
        int state;
    } cases[] = {
        {0, Character::eStateStanding, 64, 0.2f, Character::eStateSneakingFast},  // default walking
        {2, Character::eStateStanding, 64, 0.3f, Character::eStateRunning},
        {2, Character::eStateStanding, 0, 0.2f, Character::eStateSneakingFast},
        {0, Character::eStateCrouching, 64, 0.1f, Character::eStateSneaking},
        {2, Character::eStateCrouching, 64, 0.2f, Character::eStateSneakingFast},
    };
    for (const Case& c : cases) {
        // Exhaustion is cleared per row, so the row with zero stamina cannot slow the rows after
        // it.
        player->exhausted = 0;
        player->playerState = c.startState;
        player->stamina = c.stamina;
        playing.sprint = c.sprintKey;
        player->moveForwardKey(true);
        player->update();
        EXPECT_FLOAT_EQ(player->currentSpeed, c.speed) << c.sprintKey << " " << c.startState;
        EXPECT_EQ(player->playerState, c.state) << c.sprintKey << " " << c.startState;
        // The low collision shape goes with the slow crawl at 0.1. A fast crawl at 0.2 starts from
        // crouching too, yet uses the standing shape.
        EXPECT_EQ(player->crouchedShapeApplied(), c.speed == 0.1f);
        frame();
    }
    // Exhausted: Shift does nothing until released.
    player->playerState = Character::eStateStanding;
    player->exhausted = 1;
    playing.sprint = 2;
    player->selectSpeed();
    EXPECT_FLOAT_EQ(player->currentSpeed, 0.2f);
    // The release itself lifts the exhaustion, during the same selectSpeed call that sees it.
    playing.sprint = 3;
    player->selectSpeed();
    EXPECT_EQ(player->exhausted, 0);

    // Crouch key toggles; standing still after moving returns to a rest state.
    player->playerState = Character::eStateStanding;
    player->crouchKey(true);
    EXPECT_EQ(player->playerState, Character::eStateCrouching);
    // A second press without a release between changes nothing, so a repeating held key does not
    // flip the stance. After the release the next press stands the player up.
    player->crouchKey(true);
    EXPECT_EQ(player->playerState, Character::eStateCrouching);
    player->crouchKey(false);
    player->crouchKey(true);
    EXPECT_EQ(player->playerState, Character::eStateStanding);
}

TEST_F(PlayerTest, StarvationAndDamageOverTimeSendHealthPackets) {
    config.gameMode = 1;
    player->energy = 0.0f;
    // Without regeneration the energy stays at zero, so each of the three one-second steps finds
    // the player starving and sends one packet of -1.
    player->energyRegenPerSecond = 0.0f;
    for (int i = 0; i < 3; ++i) {
        clock.step(1.0);
        player->regenerateEnergy();
    }
    ASSERT_EQ(playing.packets.size(), 3u);
    for (const auto& p : playing.packets) {
        EXPECT_EQ(p.type, 4);
        EXPECT_EQ(p.sourceId, -1);
        EXPECT_EQ(p.targetId, playing.ownId);
        EXPECT_DOUBLE_EQ(p.value, -1.0);
        EXPECT_TRUE(p.includeSender);
    }
    EXPECT_TRUE(player->flags & Character::eFlagStarving);

    playing.packets.clear();
    // Energy above zero keeps starvation packets out of the damage-over-time counts that follow.
    player->energy = 5.0f;
    player->dotDamagePerTick = 2.0f;
    player->dotTickLength = 1.0f;
    player->dotTicksLeft = 3;
    // With one tick per second, 2.5 seconds hold two whole ticks. Both go into a single packet of
    // 2 * -2 = -4, and one tick remains, so the flag stays set.
    clock.step(2.5);
    player->regenerateHealth();
    ASSERT_EQ(playing.packets.size(), 1u);
    EXPECT_DOUBLE_EQ(playing.packets[0].value, -4.0);
    EXPECT_TRUE(player->flags & Character::eFlagDamageOverTime);
    clock.step(1.0);
    player->regenerateHealth();
    ASSERT_EQ(playing.packets.size(), 2u);
    // The last tick sends -2 and ends the effect, which also resets the damage per tick. The log
    // has a line per tick, hence three lines for two packets.
    EXPECT_DOUBLE_EQ(playing.packets[1].value, -2.0);
    EXPECT_FALSE(player->flags & Character::eFlagDamageOverTime);
    EXPECT_EQ(player->dotDamagePerTick, 0.0f);
    EXPECT_EQ(countLog(L"Applying DoT damage.\n"), 3);
}

TEST_F(PlayerTest, DamageFlashesOnlyWhileAlive) {
    config.gameMode = 1;
    player->modifyHealth(-3.0f, nullptr);
    ASSERT_EQ(playing.overlays.size(), 1u);
    EXPECT_EQ(playing.overlays[0], std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(countLog(L"You took 3.00 damage!  Health Left: 7.00\n"), 1);
    EXPECT_EQ(playing.packets.back().text, L"Hurt");
    // A blow of 30 against the 7 health left is a kill. It takes the death path, so the usual
    // damage line is not logged for it.
    player->modifyHealth(-30.0f, nullptr);
    EXPECT_EQ(countLog(L"You took 30.00 damage!  Health Left: 0.00\n"), 0);
    // The kill: no attacker drops the inventory and flashes the long overlay.
    EXPECT_EQ(playing.inventoryDrops, 1);
    EXPECT_EQ(playing.overlays.back(), std::make_pair(0.85f, 4.0f));
    EXPECT_EQ(playing.deathSequences, 1);
    EXPECT_EQ(gameSounds.plays.back(), L"stereo:Death");
}

TEST_F(PlayerTest, SwingHitsAlongTheLook) {
    config.gameMode = 1;
    player->createHands();
    ASSERT_NE(player->firstPersonHands, nullptr);
    player->spawn(glm::dvec3(100, 8, 100));
    player->setCamera(&camera);
    auto* sword = make<EquipableObject>(L"Sword");
    player->attachHeldItem(sword);
    ASSERT_EQ(player->heldItem, sword);
    // Victims are placed relative to the position read after spawning, so the distances in the
    // table are measured from the player itself.
    glm::dvec3 origin = player->getPosition(true);
    player->yaw = 0.0f;
    player->pitch = 0.0f;  // looking along -z

    // The sword's range is 3, so a victim 2 ahead is hit and one 4 ahead is not. The third stands
    // 2 away as well, so its angle alone rules it out.
    struct Case {
        glm::dvec3 offset;
        bool hit;
    } cases[] = {
        {glm::dvec3(0, 0, -2), true},
        {glm::dvec3(0, 0, -4), false},
        // 60 degrees off the look: dot 0.5.
        {glm::dvec3(2 * std::sin(glm::radians(60.0)), 0, -2 * std::cos(glm::radians(60.0))), false},
    };
    for (const Case& c : cases) {
        Character* victim = placeVictim(origin + c.offset);
        playing.ids[victim] = 42;
        playing.packets.clear();
        player->onSwingHit(L"ItemHSwing");
        if (c.hit) {
            // A hit sends a packet of type 8 first and then the health change, which is the
            // sword's damageToCharacters of 2 with its sign turned. The correct use costs 1
            // durability, 50 to 49.
            ASSERT_EQ(playing.packets.size(), 2u);
            EXPECT_EQ(playing.packets[0].type, 8);
            EXPECT_EQ(playing.packets[1].type, 4);
            EXPECT_DOUBLE_EQ(playing.packets[1].value, -2.0);
            EXPECT_EQ(playing.packets[1].targetId, 42);
            EXPECT_FLOAT_EQ(sword->currentDurability, 49.0f);
        } else {
            EXPECT_TRUE(playing.packets.empty());
        }
        // The victim is deleted before the next case, so a swing is tested against one character
        // at a time.
        objects->worldObjects().removeGameObject(victim, true);
    }
    // A clip that is not a swing is refused, and the return value tells the caller so.
    EXPECT_FALSE(player->onSwingHit(L"Place"));
}

TEST_F(PlayerTest, SwingBreaksTheAimedObjectOrRunsTheScript) {
    config.gameMode = 1;
    define("PlaceableObject\n{\n\tPebble\n\t{\n\t\ttier = 0\n\t}\n\tBoulder\n\t{\n\t\ttier = 2\n\t}\n}\n");
    player->createHands();
    player->setCamera(&camera);
    auto* shovel = make<EquipableObject>(L"Shovel");
    player->attachHeldItem(shovel);
    // A tier 0 object breaks even when the tool has no effect on it, and costs no durability. A
    // tier 2 object needs a fitting tool, which then loses its durabilityLossOnCorrect of 2, so 50
    // becomes 48.
    struct Case {
        const wchar_t* name;
        bool toolAffects;
        bool broken;
        float durability;
    } cases[] = {{L"Pebble", false, true, 50}, {L"Boulder", false, false, 50}, {L"Boulder", true, true, 48}};
    for (const Case& c : cases) {
        auto* target = make<PlaceableObject>(c.name);
        objects->addToWorld(target, false, false);
        // The aim is set by hand on the fake physics. Breaking deletes the target, and the aim
        // dropping to null is how the test sees it.
        physics->hitObject = target;
        physics->hit = true;
        playing.toolAffects = c.toolAffects;
        player->onSwingHit(L"ItemVSwing");
        EXPECT_EQ(physics->hitObject == nullptr, c.broken) << c.name;
        EXPECT_FLOAT_EQ(shovel->currentDurability, c.durability);
        if (!c.broken)
            objects->removeFromWorld(target, true, false, false);
        // Deleting the aimed object lets the aim go too.
        EXPECT_EQ(physics->hitObject, nullptr);
    }
    // One drop for each of the two broken objects; the Boulder that held gave none.
    EXPECT_EQ(playing.dropsSpawned, 2);

    // With a primary action set, the swing goes to the script instead. The test looks just at the
    // recorded call, so the pointer stands for no real function.
    shovel->primaryAction = reinterpret_cast<CaldrithFunction*>(&playing);
    player->onSwingHit(L"ItemVSwing");
    ASSERT_EQ(playing.scriptCalls.size(), 1u);
}

TEST_F(PlayerTest, BareHandsSwingAtRandomAndToolsSwingVertically) {
    player->createHands();
    auto* rig = dynamic_cast<FakeRiggedModel*>(player->firstPersonHands->morphModel);
    ASSERT_NE(rig, nullptr);
    std::set<std::wstring> seen;
    // If both swings are equally likely, 40 tries miss one of them with odds of about 2 to the
    // power -39. The clip is cleared before each try so that no swing counts as still in progress.
    for (int i = 0; i < 40; ++i) {
        rig->slots[Player::kHandsSlot].clip.clear();
        player->swingEquippedItem();
        seen.insert(rig->slots[Player::kHandsSlot].clip);
    }
    EXPECT_EQ(seen, (std::set<std::wstring>{L"ItemHSwing", L"ItemVSwing"}));
    player->setCamera(&camera);
    player->attachHeldItem(make<EquipableObject>(L"Shovel"));
    rig->slots[Player::kHandsSlot].clip.clear();
    player->swingEquippedItem();
    EXPECT_EQ(rig->slots[Player::kHandsSlot].clip, L"ItemVSwing");
    // A swing in progress cannot restart before the clip's length.
    rig->slotPlays.clear();
    rig->slots[Player::kHandsSlot].elapsed = 0.3;
    player->swingEquippedItem();
    EXPECT_TRUE(rig->slotPlays.empty());
    // At 0.5 seconds the clip's full length has passed, so the same call that was refused at 0.3
    // now plays.
    rig->slots[Player::kHandsSlot].elapsed = 0.5;
    rig->slots[Player::kHandsSlot].clip = L"ItemHSwing";
    player->swingEquippedItem();
    EXPECT_FALSE(rig->slotPlays.empty());
}

TEST_F(PlayerTest, InventoryIdsSkipUnknownAndStayWithinOneUpdate) {
    define("PlaceableObject\n{\n\tStone\n\t{\n\t}\n\tSecret\n\t{\n\t}\n}\n");
    playing.typeIds = {{L"Stone", 3}};
    // One Secret among 100 items leaves 99 with a known id, still more than the limit of 81, so
    // both the skipping and the cut are tested.
    for (int i = 0; i < 100; ++i)
        player->addToInventory(objects->createGameObject(i == 1 ? L"Secret" : L"Stone", true));
    // The stale 99 must disappear: the list is replaced, not added to, or the check that every id
    // is 3 would fail.
    std::vector<int32_t> ids = {99};
    player->collectInventoryIds(ids);
    EXPECT_EQ(ids.size(), Player::kMaxInventoryIds);
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](int32_t id) { return id == 3; }));
    player->collectInventoryIds(ids);
    // Two oversized collections give one log line, so repeated updates do not flood the log.
    EXPECT_EQ(countLog(L"Inventory too large for a player update, sending the first 81 items.\n"), 1);
    // 81 ids of four bytes and the update's other fields fit 512 bytes.
    EXPECT_LE(Player::kMaxInventoryIds * sizeof(int32_t), 512u - 188u);

    player->getInventory().clear(false, false);
    player->addToInventory(objects->findTemplate(L"Stone") ? objects->createGameObject(L"Secret", true) : nullptr);
    player->collectInventoryIds(ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(PlayerTest, HandsFollowTheirDefinition) {
    player->createHands();
    FirstPersonHands* hands = player->firstPersonHands;
    ASSERT_NE(hands, nullptr);
    EXPECT_TRUE(objects->heldObjects().isListed(hands));
    // The definition gives degrees and the hands keep radians, so 90 becomes about 1.5708.
    EXPECT_NEAR(hands->rotationOffset.x, 1.5707963f, 1e-6f);
    EXPECT_EQ(hands->handOffset, glm::vec3(0.1f, -0.2f, 0.3f));
    EXPECT_EQ(hands->renderOffset, hands->handOffset);
    auto* rig = dynamic_cast<FakeRiggedModel*>(hands->morphModel);
    // The prefix is the texture slot: entries from the Diffuse block go to 0 and those from Normal
    // go to 3.
    EXPECT_EQ(rig->textures, (std::vector<std::wstring>{L"0:Geo_R_Hand01", L"3:Geo_R_Hand01"}));
    EXPECT_GE(rig->slots[Player::kHandsSlot].callbackTime, 0.11666);
    // A blend of 0.5 is neutral. Below it the second value grows as 1 - 2 * blend, above it the
    // first as 2 * blend - 1, so 0.25 and 0.75 both give 0.5, on opposite sides.
    struct Case {
        float blend, first, second;
    } cases[] = {{0.25f, 0, 0.5f}, {0.75f, 0.5f, 0}, {0.5f, 0, 0}};
    for (const Case& c : cases) {
        hands->setPaletteBlend(c.blend);
        EXPECT_FLOAT_EQ(rig->palette.first, c.first);
        EXPECT_FLOAT_EQ(rig->palette.second, c.second);
    }
}

TEST(GearLook, RandomLooksKeepTheirConstraints) {
    for (uint32_t seed = 0; seed < 2000; ++seed) {
        CharacterGearState g;
        // The held item is set first because randomizing must leave it alone: it changes the look
        // and not what the character carries.
        g.heldItemId = 17;
        g.heldItemDurability = 3.5f;
        randomizeGearState(g, seed);
        ASSERT_GE(g.hairStyle, 0);
        ASSERT_LE(g.hairStyle, 8);
        ASSERT_LE(g.appearanceExtra, 9);
        ASSERT_LE(g.leftArm, 3);
        ASSERT_LE(g.rightFoot, 1);
        // Hair styles 1 to 3 and 6 to 8 allow torsos 1 to 4. Styles 0, 4 and 5 leave the torso
        // free up to 5.
        bool restricted = g.hairStyle == 1 || g.hairStyle == 2 || g.hairStyle == 3 || g.hairStyle >= 6;
        if (restricted) {
            ASSERT_GE(g.torso, 1);
            ASSERT_LE(g.torso, 4);
        } else {
            ASSERT_LE(g.torso, 5);
        }
        // The hips depend on the torso: torso 2 goes with hips 0, and the others with hips 1.
        ASSERT_EQ(g.hips, g.torso == 2 ? 0 : 1);
        ASSERT_EQ(g.backpack, 1);
        ASSERT_EQ(g.paletteBlend, 0.0f);
        ASSERT_EQ(g.heldItemId, 17);
        ASSERT_EQ(g.heldItemDurability, 3.5f);
        // The same seed applied to a fresh state must give the same look. The held item fields are
        // copied by hand, since randomizing does not set them and the comparison covers the whole
        // state.
        CharacterGearState again;
        randomizeGearState(again, seed);
        again.heldItemId = 17;
        again.heldItemDurability = 3.5f;
        ASSERT_EQ(again, g);
    }
}

}  // namespace
