/*
 * Checks how a character is built from its text definition and how it moves, tires, heals, dies
 * and carries gear, with fakes recording what it asks of models, sounds and chat. define() turns
 * the text into a template, make() creates characters from it, and tests then read their fields or
 * the fakes' records. Time is advanced by stepping the clock, which makes intervals exact; frame()
 * runs the physics as well, for tests that need the ground. survival() must come first where
 * damage or stamina is tested.
 */
#include "ObjectFakes.h"
#include "core/StringUtils.h"
#include "gameplay/Character.h"
#include "gameplay/CharacterController.h"
#include "gameplay/EquipableObject.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

namespace {

// Holds irregular entries for the first test: a second Health in other case, SeedModel given twice
// and Broken without a model line. Other tests work out their numbers from these values, so a
// change here reaches them too.
const char* kCharacter = R"(Character
{
	Villager
	{
		health = 10
		stamina = 20
		staminaDrainRunning = 10
		staminaDrainFastCrawl = 4
		staminaRegenerationRate = 3
		healthRegenPerSecond = 1
		movementSpeed = 0.2
		Health = 99
		Equipment Slots
		{
			Tool
			Back
		}
		Models
		{
			SeedModel
			{
				model = "Models/seed.fbx"
			}
			SeedModel
			{
				model = "Models/other.fbx"
			}
			WispModel
			{
				model = "Models/wisp.fbx"
			}
			Broken
			{
			}
		}
	}
}
)";

class CharacterTest : public ObjectFixture {
protected:
    // Bones, clips and slot names are set before define(), because defining the character already
    // gives its template a model.
    CharacterTest() {
        models.bones = {{"Bn_Tool01", 7}};
        models.clips = {{L"Idle", 1.0}, {L"Hurt", 0.5}, {L"Death", 2.0}};
        models.slotNames = {Character::kUpperTorsoSlot, Character::kFullBodySlot};
        define(kCharacter);
    }
    Character* villager() { return make<Character>(L"Villager"); }
    // Looks at the model in use now. Once the character changes to another model, a pointer taken
    // earlier no longer stands for the current one.
    FakeRiggedModel* rig(Character* c) { return dynamic_cast<FakeRiggedModel*>(c->model); }
    // The clock goes first, so the physics gets the time at the end of the step it is about to
    // simulate.
    void frame(double dt = 1.0 / 60.0) {
        clock.step(dt);
        physics->update(dt, clock.timer.getTime(), aimInputs());
    }
    // In mode 0 a character takes no damage, though its energy still drops; the regeneration test
    // checks both.
    void survival() { config.gameMode = 1; }
};

// Of the four entries under Models two remain: the second SeedModel and Broken are skipped with a
// log line, and the first SeedModel wins. Slots are numbered in the order of their lines, so Tool
// is 0 and Back is 1.
TEST_F(CharacterTest, DefinitionModelsAndOneOwnerForEach) {
    Character* t = templateOf<Character>(L"Villager");
    EXPECT_FLOAT_EQ(t->health, 10.0f);
    EXPECT_FLOAT_EQ(t->maxHealth, 10.0f);
    EXPECT_EQ(t->models.size(), 2u);
    EXPECT_EQ(t->currentModelName, L"SeedModel");
    EXPECT_EQ(t->model->getPath(), L"Models/seed.fbx");
    EXPECT_EQ(countLog(L"Duplicate models named 'SeedModel' found in configuration for 'Villager', skipping."), 1);
    EXPECT_EQ(countLog(L"Error parsing model named 'Broken' in configuration file 'Villager', skipping."), 1);
    EXPECT_EQ(dynamic_cast<FakeRiggedModel*>(t->models[L"WispModel"].get())->rootLeaf, L"Wisp Idle Node:Idle");
    EXPECT_EQ(t->equipmentSlotIndex.at(L"Back"), 1);

    Character* c = villager();
    EXPECT_NE(c->model, t->model);
    EXPECT_EQ(c->currentModelName, L"SeedModel");
    EXPECT_FLOAT_EQ(c->stamina, 20.0f);
    // Releasing through the object and through the list frees once (ASan).
    c->releaseModel();
    objects->unplacedObjects().removeGameObject(c, true);
}

// The texture blocks load their lines for a character with an animated
// model (the "Models" block gives it one wherever the blocks stand); the
// effects on a model's bones keep one offset per effect.
TEST_F(CharacterTest, TextureLinesAndEffectOffsetsOfTheModels) {
    define(R"(Character
{
	Glowkin
	{
		Diffuse
		{
			Textures/glowkin.png
		}
		Models
		{
			Body
			{
				model = "Models/glowkin.fbx"
				Emitters
				{
					Head
					{
						Glow
						offset = <0, 1, 0>
					}
				}
				Attractors
				{
					Head
					{
						Pull
						offset = <0, 0.5, 0>
						Swirl
					}
					Tail
					{
						Drag
						offset = <0, 0, -1>
					}
				}
			}
		}
		Normal
		{
			Textures/glowkin_normal.png
		}
	}
	Shade
	{
		Diffuse
		{
			Textures/shade.png
		}
		Models
		{
			Body
			{
				model = "Models/missing.fbx"
			}
		}
	}
}
)");
    // Glowkin has one texture block before Models and one after it, and both are loaded. Shade
    // gets no model from its file, so shade.png must not appear.
    EXPECT_EQ(models.textureLoads, (std::vector<std::string>{"Textures/glowkin.png", "Textures/glowkin_normal.png"}))
        << "a character without a model loads none";
    // An offset line belongs to the effect named above it. Swirl has none and gets a zero offset,
    // which keeps the three lists in step: index 1 is Swirl, Head and (0, 0, 0).
    const IBoneEffects::Definition& body = templateOf<Character>(L"Glowkin")->modelEffectDefinitions.at(L"Body");
    EXPECT_EQ(body.emitterOffsets, (std::vector<glm::vec3>{{0, 1, 0}}));
    EXPECT_EQ(body.attractorNames, (std::vector<std::wstring>{L"Pull", L"Swirl", L"Drag"}));
    EXPECT_EQ(body.attractorBones, (std::vector<std::wstring>{L"Head", L"Head", L"Tail"}));
    EXPECT_EQ(body.attractorOffsets, (std::vector<glm::vec3>{{0, 0.5f, 0}, {0, 0, 0}, {0, 0, -1}}));
}

// The ghost stands 2 units above the spawn point, so y = 20 becomes 22. Spawning again while in
// the world must reuse the ghost and add no second body; after a despawn the body is added once
// more.
TEST_F(CharacterTest, SpawnPlacesTheGhostAboveThePoint) {
    Character* c = villager();
    int before = bodiesInWorld();
    c->spawn(glm::dvec3(10, 20, 30));
    ASSERT_NE(c->getGhost(), nullptr);
    EXPECT_EQ(c->getPosition(true), glm::dvec3(10, 22, 30));
    EXPECT_NEAR(c->getModelOffset().y, -1.56f, 1e-6f);
    EXPECT_EQ(bodiesInWorld(), before + 1);
    EXPECT_TRUE(objects->worldObjects().isListed(c));
    btPairCachingGhostObject* ghost = c->getGhost();
    c->spawn(glm::dvec3(0, 0, 0));
    EXPECT_EQ(c->getGhost(), ghost);
    EXPECT_EQ(bodiesInWorld(), before + 1);
    c->despawn();
    EXPECT_EQ(bodiesInWorld(), before);
    c->spawn(glm::dvec3(0, 0, 0));
    EXPECT_EQ(bodiesInWorld(), before + 1);
    EXPECT_EQ(rig(c)->played.back(), L"loop:");
}

TEST_F(CharacterTest, WalkStepFollowsYawSpeedAndModifier) {
    Character* c = villager();
    c->spawn(glm::dvec3(0.0));
    // update() uses up the move request, so moveForward() has to be called again for every step.
    auto walk = [&](double dt) {
        clock.step(dt);
        c->moveForward();
        c->update();
        return c->getController()->getWalkDirection();
    };
    // The step per update does not depend on the frame time: 0.01 s and 0.033333 s both give 0.2 x
    // 0.033333, about 0.00667.
    btVector3 slow = walk(0.01);
    btVector3 normal = walk(0.033333);
    EXPECT_EQ(slow, normal);
    EXPECT_NEAR(normal.z(), -0.2 * 0.033333, 1e-7);
    EXPECT_NEAR(normal.x(), 0.0, 1e-7);

    define("Equipable\n{\n\tSlow Boots\n\t{\n\t\tmovementSpeedModifier = 0.5\n\t}\n}\n");
    // The held item scales the speed: 0.2 x 0.5 = 0.1.
    c->heldItem = make<EquipableObject>(L"Slow Boots");
    EXPECT_NEAR(walk(0.033333).z(), -0.1 * 0.033333, 1e-7);
    c->heldItem = nullptr;

    // x + z zero: the body keeps its rotation for that frame.
    c->yaw = 1.0f;
    c->moveForward();
    c->update();
    glm::quat turned = c->getRotation();
    c->moveRequest = glm::vec3(1, 0, -1);
    c->update();
    EXPECT_EQ(c->getRotation(), turned);

    c->moveLeft(false);
    c->moveUp(true);
    EXPECT_EQ(c->moveRequest, glm::vec3(0.0f));
    c->health = 0.0f;
    c->moveLeft(true);
    c->moveRight(true);
    EXPECT_EQ(c->moveRequest, glm::vec3(0.0f));
}

// Measured on this build: 60 frames at 1/60 s carry 0.4 units (one step
// per substep), within a few hundredths.
TEST_F(CharacterTest, OneSecondOfWalkingOnTheGround) {
    // The box is centred at y = -1 with a half height of 1, which puts its top at y = 0.
    addGround(glm::dvec3(0, -1, 0), glm::dvec3(50, 1, 50));
    Character* c = villager();
    c->spawn(glm::dvec3(0, 0, 0));
    // Two seconds without a move request let the character fall from its spawn height and settle,
    // so the fall does not enter the measured way.
    for (int i = 0; i < 120; ++i) {
        c->update();
        frame();
    }
    ASSERT_TRUE(c->getController()->onGround());
    glm::dvec3 start = c->getPosition(true);
    EXPECT_NEAR(start.y, 1.6, 0.1);
    // 60 steps of 0.2 x 0.033333 add up to 0.4 along negative z.
    for (int i = 0; i < 60; ++i) {
        c->moveForward();
        c->update();
        frame();
    }
    glm::dvec3 moved = c->getPosition(true) - start;
    EXPECT_NEAR(moved.z, -0.4, 0.03);
    EXPECT_NEAR(moved.x, 0.0, 1e-6);
}

TEST_F(CharacterTest, StepSoundIntervalsByState) {
    addGround(glm::dvec3(0, -1, 0), glm::dvec3(50, 1, 50));
    gameSounds.known = {{L"StepStone", 2}};
    Character* c = villager();
    c->spawn(glm::dvec3(0, 0, 0));
    for (int i = 0; i < 120; ++i)
        frame();
    ASSERT_TRUE(c->getController()->canJump());
    // An interval of 0.0 marks the state that makes no step sound; there nextStepTime must stay
    // untouched.
    struct Case {
        int state;
        double interval;
    } cases[] = {{Character::eStateWalking, 0.5},
                 {Character::eStateRunning, 0.25},
                 {Character::eStateSneaking, 1.0},
                 {Character::eStateStanding, 0.0}};
    for (const Case& c2 : cases) {
        c->playerState = c2.state;
        // Makes the next step due at once, whatever the case before has scheduled.
        c->nextStepTime = 0.0;
        gameSounds.plays.clear();
        double now = clock.timer.getTime();
        c->playStepSound();
        if (c2.interval == 0.0) {
            EXPECT_TRUE(gameSounds.plays.empty());
            EXPECT_EQ(c->nextStepTime, 0.0);
            continue;
        }
        EXPECT_NEAR(c->nextStepTime - now, c2.interval, 1e-9);
        ASSERT_EQ(gameSounds.plays.size(), 1u);
        EXPECT_FLOAT_EQ(gameSounds.lastMin, 25.0f);
        EXPECT_FLOAT_EQ(gameSounds.lastMax, 75.0f);
        // With two variants known, the next step must pick the other one, so the same sound is not
        // heard twice in a row.
        const void* previous = gameSounds.lastVariant;
        c->nextStepTime = 0.0;
        c->playStepSound();
        EXPECT_NE(gameSounds.lastVariant, previous);
    }
    // With no sounds known the step is still due, but it can only leave a line in the log.
    gameSounds.known.clear();
    c->playerState = Character::eStateWalking;
    c->nextStepTime = 0.0;
    c->playStepSound();
    EXPECT_EQ(countLog(L"Sound file StepStone attempted to be played for a step sound but failed!\n"), 1);
}

TEST_F(CharacterTest, HealthRegeneratesFiveSecondsAfterDamageThenEachSecond) {
    survival();
    Character* c = villager();
    EXPECT_FALSE(c->modifyHealth(-4.0f, nullptr));
    EXPECT_EQ(countLog(L"Villager took 4.00 damage!  Health Left: 6.00\n"), 1);
    auto advance = [&](double seconds) {
        // Adding 0.5 before the cut to int keeps a product just below a whole number from losing a
        // step.
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i) {
            clock.step(0.1);
            c->regenerateHealth();
        }
    };
    // After 4.8 s nothing has healed. At 5.1 s the five-second wait is over and health goes from 6
    // to 7; one second later it is 8.
    advance(4.8);
    EXPECT_FLOAT_EQ(c->health, 6.0f);
    advance(0.3);
    EXPECT_FLOAT_EQ(c->health, 7.0f);
    advance(1.0);
    EXPECT_FLOAT_EQ(c->health, 8.0f);

    config.gameMode = 0;
    EXPECT_FALSE(c->modifyHealth(-5.0f, nullptr));
    EXPECT_FLOAT_EQ(c->health, 8.0f);
    float energyBefore = c->energy = c->maxEnergy = 10.0f;
    c->modifyEnergy(-5.0f);
    EXPECT_FLOAT_EQ(c->energy, energyBefore - 5.0f);
}

TEST_F(CharacterTest, StaminaByMovementState) {
    survival();
    gameSounds.known = {{L"StaminaOut", 1}};
    Character* c = villager();
    // Each case runs for one second. State 1 drains 10 and state 13 drains 4, as defined; state 0
    // gains 3, from 10 to 13. State 2 would reach 21.5 and is held at the maximum of 20.
    struct Case {
        int state;
        float start;
        float after;
    } cases[] = {{1, 20, 10}, {4, 20, 10}, {12, 20, 20}, {13, 20, 16}, {2, 18.5f, 20}, {0, 10, 13}};
    for (const Case& k : cases) {
        c->playerState = k.state;
        c->stamina = k.start;
        // Clears the time gathered so far, so that one case does not count towards the next.
        c->staminaElapsed = 0.0;
        clock.step(1.0);
        c->updateStamina();
        EXPECT_FLOAT_EQ(c->stamina, k.after) << k.state;
    }
    // Three seconds take stamina from 15 to 5, then to 0, where it stays instead of going
    // negative. The exhaustion sound plays on reaching zero and not again in the third second.
    c->playerState = 1;
    c->stamina = 15.0f;
    for (int i = 0; i < 3; ++i) {
        clock.step(1.0);
        c->updateStamina();
    }
    EXPECT_EQ(c->stamina, 0.0f);
    EXPECT_EQ(c->exhausted, 1);
    EXPECT_EQ(std::count(gameSounds.plays.begin(), gameSounds.plays.end(), L"plain:StaminaOut"), 1);

    // A delay holds both drain and regeneration.
    c->playerState = 2;
    // Changes stamina by nothing but sets a delay of 2 s. One second later state 2, which
    // otherwise regenerates, must still show 0.
    c->modifyStamina(-0.0f, true, 2.0);
    clock.step(1.0);
    c->updateStamina();
    EXPECT_EQ(c->stamina, 0.0f);
}

TEST_F(CharacterTest, KillLinesGoToTheChat) {
    survival();
    Character* c = villager();
    c->health = 3.0f;
    // True reports that the character died of this. 3 - 5 is held at 0, and the dead cannot be
    // healed through setHealth().
    EXPECT_TRUE(c->modifyHealth(-5.0f, nullptr));
    EXPECT_EQ(c->health, 0.0f);
    EXPECT_EQ(c->flags, Character::eFlagDead);
    ASSERT_EQ(playing.chat.size(), 1u);
    EXPECT_EQ(playing.chat[0], L"Villager has been killed!\n");
    EXPECT_FALSE(c->setHealth(5.0f, nullptr, 5.0f));
    EXPECT_EQ(c->health, 0.0f);

    Character* other = villager();
    // The %s in the name must reach the chat as it stands, so a name may not be used as a format
    // string.
    other->displayName = L"Ana %s";
    Character* victim = villager();
    victim->kill(other);
    EXPECT_EQ(playing.chat.back(), L"Villager has been killed by Ana %s\n");

    victim->becomeWisp();
    EXPECT_EQ(victim->currentModelName, L"WispModel");
    EXPECT_EQ(victim->isWisp, 1);
}

TEST_F(CharacterTest, GearStateShowsOneBodyPartPerSlot) {
    Character* c = villager();
    FakeRiggedModel* m = rig(c);
    // The values pick one part per slot: hair 0 shows Hair01, and torso 2 shows the onesie in
    // place of Torso01. Slots left alone keep their defaults, such as Head01.
    CharacterGearState g;
    g.hairStyle = 0;
    g.torso = 2;
    g.backpack = 0;
    g.leftArm = 3;
    g.hips = 1;
    c->gearState = g;
    c->refreshBodyParts();
    for (const wchar_t* part : {L"Geo_Hair01", L"Geo_Torso_Onesie01", L"Geo_L_Arm_BambooGuard01", L"Geo_Hips_Skirt01",
                                L"Geo_Head01", L"Geo_R_Arm01", L"Geo_L_Foot01"})
        EXPECT_TRUE(m->visibleParts.count(part)) << toNarrow(part);
    for (const wchar_t* part :
         {L"Geo_Hair02", L"Geo_Hair09", L"Geo_Torso01", L"Geo_LeafBackpack01", L"Geo_L_Arm01", L"Geo_Hips01"})
        EXPECT_FALSE(m->visibleParts.count(part)) << toNarrow(part);
    // The total catches parts shown by mistake that neither list above names.
    EXPECT_EQ(m->visibleParts.size(), 13u);

    // Index 9 is past the three textures and gives 6, the last one. Wrapping round would give 4
    // instead, since 9 mod 3 is 0.
    m->variants[L"Geo_Hair03"] = {4, 5, 6};
    c->setSubmeshVariant(L"Geo_Hair03", 9);
    EXPECT_EQ(m->submeshTextures[L"Geo_Hair03"], std::make_pair(6, 4));
}

TEST_F(CharacterTest, PaletteWeightsFromTheBlend) {
    Character* c = villager();
    // 0.5 is neutral. Above it the first weight is 2 x blend - 1, so 0.75 gives 0.5; below it the
    // second is 1 - 2 x blend, so 0.25 gives 0.5. A blend of 2.0 is held at weight 1.
    struct Case {
        float blend, first, second;
    } cases[] = {{0.5f, 0, 0}, {1.0f, 1, 0}, {0.0f, 0, 1}, {0.25f, 0, 0.5f}, {0.75f, 0.5f, 0}, {2.0f, 1, 0}};
    for (const Case& k : cases) {
        c->setPaletteBlend(k.blend);
        EXPECT_FLOAT_EQ(rig(c)->palette.first, k.first) << k.blend;
        EXPECT_FLOAT_EQ(rig(c)->palette.second, k.second) << k.blend;
    }
}

TEST_F(CharacterTest, ToolSlotAttachesAtTheToolBone) {
    define(R"(Equipable
{
	Axe
	{
		Equipment Slots
		{
			Hand
			Tool
		}
	}
	Cape
	{
		Equipment Slots
		{
			Back
		}
	}
})");
    Character* c = villager();
    c->spawn(glm::dvec3(0.0));
    auto* axe = make<EquipableObject>(L"Axe");
    // The axe lists Hand first, but the villager has no such slot, so it goes to Tool, index 0,
    // and into the hand. The cape fills Back and must not replace the held item.
    c->equipItem(axe);
    EXPECT_EQ(c->equipment[0], axe);
    EXPECT_EQ(c->heldItem, axe);
    EXPECT_EQ(c->toolBoneId, 7);
    EXPECT_EQ(axe->parent, c);
    EXPECT_TRUE(objects->worldObjects().isListed(axe));
    auto* cape = make<EquipableObject>(L"Cape");
    c->equipItem(cape);
    EXPECT_EQ(c->equipment[1], cape);
    EXPECT_EQ(c->heldItem, axe);

    c->update();
    EXPECT_EQ(rig(c)->stateVariables[L"WeaponState"], 1);
    c->unequipItem(axe);  // deletes it
    EXPECT_EQ(c->equipment[0], nullptr);
    EXPECT_EQ(c->heldItem, nullptr);
    EXPECT_EQ(c->equipment[1], cape);
    EXPECT_EQ(c->gearState.heldItemId, -1);

    // Without the tool bone there is nowhere to attach the item, so it must not become the held
    // one.
    Character* boneless = villager();
    rig(boneless)->bones.clear();
    boneless->attachHeldItem(make<EquipableObject>(L"Axe"));
    EXPECT_EQ(boneless->heldItem, nullptr);
    EXPECT_EQ(countLog(L"Failed to find bone ID for Bn_Tool01.\n"), 1);
}

TEST_F(CharacterTest, HitEffectsAndKnockBack) {
    survival();
    define(R"(Equipable
{
	Club
	{
		staminaRegenDelay = 2
		energyDamage = 3
		damageOverTime = 2
		damageOverTimeTickLength = 1
		damageOverTimeTickCount = 3
		knockbackDistance = 0.5
	}
})");
    Character* target = villager();
    Character* attacker = villager();
    target->spawn(glm::dvec3(0.0));
    // The definition gives no energy, so the test sets it; the club's energyDamage of 3 then
    // leaves 7.
    target->energy = target->maxEnergy = 10.0f;
    // At the same point there is no direction to push in, which is why the walk direction stays
    // zero and the force goes upwards.
    target->position = attacker->position = glm::dvec3(1, 2, 3);
    auto* club = make<EquipableObject>(L"Club");
    EXPECT_TRUE(Character::applyEquipableHitEffects(target, club, attacker));
    EXPECT_DOUBLE_EQ(target->staminaRegenDelay, 2.0);
    EXPECT_FLOAT_EQ(target->stamina, 20.0f);
    EXPECT_FLOAT_EQ(target->energy, 7.0f);
    EXPECT_EQ(target->dotTicksLeft, 3);
    EXPECT_TRUE(target->flags & Character::eFlagKnockedBack);
    // Straight up at the same point: 0.5 x 300 + 0.5.
    EXPECT_DOUBLE_EQ(target->getController()->getVerticalVelocity(), 150.5);
    EXPECT_EQ(target->getController()->getWalkDirection(), btVector3(0, 0, 0));
}

// Hurt plays on the upper torso, and an unknown clip leaves that slot as it was. Death takes the
// full body and carries a callback for its end.
TEST_F(CharacterTest, ActionsPlayOnTheUpperTorsoAndDeathTurnsToWisp) {
    Character* c = villager();
    auto* seed = rig(c);
    Pallidor::Common::GenericPacket packet;
    packet.text = L"Hurt";
    c->playAction(packet);
    EXPECT_EQ(seed->slots[Character::kUpperTorsoSlot].clip, L"Hurt");
    packet.text = L"NoClip";
    c->playAction(packet);
    EXPECT_EQ(seed->slots[Character::kUpperTorsoSlot].clip, L"Hurt");
    packet.text = L"Death";
    c->playAction(packet);
    ASSERT_TRUE(seed->slots[Character::kFullBodySlot].onComplete);
    // The test calls the callback itself in place of playing the clip to its end; this is the step
    // that turns the character into a wisp.
    EXPECT_TRUE(seed->slots[Character::kFullBodySlot].onComplete());
    EXPECT_EQ(c->isWisp, 1);
}

}  // namespace
