/*
 * Checks placeable objects from their definition text to their life in the world: key conversions,
 * model choice, visibility, settling, lights, particle effects, sounds and animations. A test
 * feeds text to define, which leaves a template per block, and then inspects that template or
 * makes an object from it. Placing an object creates its effects and destroyRigidBody takes them
 * down again. The fakes for terrain, lights, particles, sound and models record what the object
 * asked of them, and most expectations are read from those records.
 */
#include "ObjectFakes.h"
#include "gameplay/PlaceableObject.h"
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace {

class PlaceableTest : public ObjectFixture {
protected:
    // Gives the template itself; make, used elsewhere, gives a separate object built from it.
    PlaceableObject* templ(const std::wstring& n) { return templateOf<PlaceableObject>(n); }
};

TEST_F(PlaceableTest, DefinitionKeysFollowTheirConversions) {
    define(R"(PlaceableObject
{
	Sized
	{
		vfSizeX = 7
		vfSizeY = -3
		vfSizeZ = 2.9
		minScale = 2
		maxScale = 1
		consumable = 0.5
		emitsLight = 0.5
		dontCastShadows = 1
		tier = -2.7
		survivalRotOffset = [1, 2, 3, 4]
		equipableName = "Sized Tool"
	}
	Plain
	{
		dontCastShadows = 0
	}
})");
    PlaceableObject* sized = templ(L"Sized");
    ASSERT_NE(sized, nullptr);
    // Sizes are cut to whole numbers and held between 0 and 4: 7 becomes 4, -3 becomes 0 and 2.9
    // becomes 2.
    EXPECT_EQ(sized->vfSizeX, 4);
    EXPECT_EQ(sized->vfSizeY, 0);
    EXPECT_EQ(sized->vfSizeZ, 2);
    EXPECT_FLOAT_EQ(sized->minScale, 2.0f);
    // A maximum below the minimum is raised to it, so 1 becomes 2 and the range can't be inverted.
    EXPECT_FLOAT_EQ(sized->maxScale, 2.0f);
    // The same 0.5 is read in two ways: consumable is on for a non-zero value, while emitsLight
    // first drops the fraction and ends up off.
    EXPECT_TRUE(sized->consumable);
    EXPECT_FALSE(sized->emitsLight);
    EXPECT_FALSE(sized->castsShadows());
    // The fraction is dropped towards zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(sized->tier, -2);
    EXPECT_EQ(sized->survivalRotOffset, quatXYZW(1, 2, 3, 4));

    PlaceableObject* plain = templ(L"Plain");
    EXPECT_TRUE(plain->castsShadows());
    EXPECT_FLOAT_EQ(plain->minScale, 1.0f);
    EXPECT_FLOAT_EQ(plain->maxScale, 1.0f);
    // With no key given, the size is already the upper limit of 4.
    EXPECT_EQ(plain->vfSizeX, 4);

    // Only the template names the equipable it stands for.
    PlaceableObject* copy = make<PlaceableObject>(L"Sized");
    EXPECT_TRUE(copy->equipableName.empty());
    EXPECT_EQ(copy->vfSizeZ, 2);
}

TEST_F(PlaceableTest, ModelKindFollowsTheExactExtensionCase) {
    // Only the endings .FBX and .fbx mean an animated model. Mixed case, or the bare name fbx
    // without a dot, falls back to a static one.
    struct Case {
        const char* path;
        int kind;  // -1: no model
    } cases[] = {{"a.FBX", eModelKindAnimated}, {"b.fbx", eModelKindAnimated}, {"c.Fbx", eModelKindStatic},
                 {"d.obj", eModelKindStatic},   {"fbx", eModelKindStatic},     {"missing.obj", -1}};
    // Builds one block per case, named O0 to O5 after its index, so the templates can be looked up
    // by the same index below.
    std::string text = "PlaceableObject\n{\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "\tO" + std::to_string(i) + "\n\t{\n\t\tmodel = \"" + cases[i].path + "\"\n\t}\n";
    define(text + "}\n");
    for (size_t i = 0; i < std::size(cases); ++i) {
        PlaceableObject* o = templ(L"O" + std::to_wstring(i));
        SCOPED_TRACE(cases[i].path);
        if (cases[i].kind < 0) {
            // A model that can't be loaded leaves both pointers null; the template itself still
            // exists.
            EXPECT_EQ(o->loadedModel, nullptr);
            EXPECT_EQ(o->model, nullptr);
        } else {
            ASSERT_NE(o->loadedModel, nullptr);
            EXPECT_EQ(o->loadedModel->getModelKind(), cases[i].kind);
            EXPECT_EQ(o->model, o->loadedModel);
        }
    }
    // O5 is the sixth case, missing.obj, the only one that may be reported.
    EXPECT_EQ(countLog(L"Object O5 has an invalid model specified (missing.obj)!\n"), 1);
}

TEST_F(PlaceableTest, EffectBlocksKeepTheirOrderAndBones) {
    define(R"(PlaceableObject
{
	Fire
	{
		model = "fire.obj"
		Emitters
		{
			Smoke
			{
				offsetFromOrigin = <0, 1, 0>
				Bn_Top
			}
			Sparks
			{
			}
		}
		Drops
		{
			Ash
			{
				dropChance = 0.25
			}
		}
		HeldEmitters
		{
			Glow
			{
			}
		}
		Diffuse
		{
			Geo_Body = "tex/fire.png"
			Geo_Missing = "tex/missing.png"
		}
	}
})");
    PlaceableObject* fire = templ(L"Fire");
    ASSERT_EQ(fire->emitters.size(), 2u);
    EXPECT_EQ(fire->emitters[0].name, L"Smoke");
    EXPECT_EQ(fire->emitters[0].offsetFromOrigin, glm::vec3(0, 1, 0));
    // Names get an entry for each emitter, but bones only for those that give one. Sparks has no
    // bone, so the two lists differ in length.
    EXPECT_EQ(fire->emitterNames, (std::vector<std::wstring>{L"Smoke", L"Sparks"}));
    EXPECT_EQ(fire->emitterBones, (std::vector<std::wstring>{L"Bn_Top"}));
    ASSERT_EQ(fire->drops.size(), 1u);
    EXPECT_FLOAT_EQ(fire->drops[0].dropChance, 0.25f);
    // A drop that gives only its chance keeps both amounts at 0.
    EXPECT_EQ(fire->drops[0].dropMinAmount, 0);
    EXPECT_EQ(fire->drops[0].dropMaxAmount, 0);
    // One HeldEmitters block is enough to clear this flag.
    EXPECT_FALSE(fire->noHeldEffects);
    // A static fake model takes no textures: both lines are reported.
    EXPECT_EQ(countLog(L"Object Fire has an invalid texture specified (tex/missing.png)!\n"), 1);
}

TEST_F(PlaceableTest, TexturesOfAnAnimatedModelComeFromItsOwnSettings) {
    define(R"(PlaceableObject
{
	Flag
	{
		model = "flag.FBX"
		Diffuse
		{
			Geo_Cloth = "tex/flag.png"
		}
		AnimationData
		{
		}
	}
	Bare
	{
		Diffuse
		{
			Geo = "tex/x.png"
		}
	}
})");
    // The .FBX path makes the fake service hand out a rigged model, which records the textures and
    // definition blocks it is given.
    auto* rigged = dynamic_cast<FakeRiggedModel*>(templ(L"Flag")->loadedModel);
    ASSERT_NE(rigged, nullptr);
    // The Diffuse block isn't applied to an animated model; the AnimationData block is passed on
    // to the model instead.
    EXPECT_TRUE(rigged->textures.empty());
    EXPECT_EQ(rigged->definitions, (std::vector<std::wstring>{L"AnimationData"}));
    // A texture without any model has its own message, different from the one for a texture that
    // is not accepted.
    EXPECT_EQ(countLog(L"Object Bare is trying to specify a texture (tex/x.png), but it has no model!\n"), 1);
}

// objectDistance 5 gives D = 160; 3 gives D = 96 with its fifth 19.2.
TEST_F(PlaceableTest, VisibilityDistancesByBoundingRadius) {
    // The limit is a share of D chosen by radius: at D = 160 a radius of 3 gets a quarter (40), 12
    // gets half (80) and 30 gets all of it. At D = 96 a radius of 1 gets a fifth, 19.2.
    struct Case {
        int objectDistance;
        float radius;
        double visibleUpTo;
    } cases[] = {{5, 3.0f, 40.0}, {5, 12.0f, 80.0}, {5, 30.0f, 160.0}, {3, 1.0f, 19.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        config.objectDistance = c.objectDistance;
        PlaceableObject o;
        o.services = &services;
        auto model = std::unique_ptr<FakeModel>(FakeModel::box(glm::vec3(0.0f), glm::vec3(1.0f)));
        model->bounds.radius = c.radius;
        o.model = o.loadedModel = model.get();
        camera.position = glm::dvec3(0.0);
        // Tests 0.01 inside the limit and then 0.01 beyond it, with the camera at the origin, so x
        // alone is the distance.
        o.GameObjectWithPhysics::setPosition(glm::dvec3(c.visibleUpTo - 0.01, 0, 0));
        o.updateRenderVisibility();
        EXPECT_TRUE(o.shouldRender);
        o.GameObjectWithPhysics::setPosition(glm::dvec3(c.visibleUpTo + 0.01, 0, 0));
        o.updateRenderVisibility();
        EXPECT_FALSE(o.shouldRender);
        // The object held for placing keeps its flag.
        player.heldObject = &o;
        // At distance 0 the object would normally be shown, so a flag that stays false proves the
        // held object was skipped.
        o.shouldRender = false;
        o.GameObjectWithPhysics::setPosition(glm::dvec3(0.0));
        o.updateRenderVisibility();
        EXPECT_FALSE(o.shouldRender);
        player.heldObject = nullptr;
        // The model was declared after the object and is destroyed first, so the object must let
        // go of it here.
        o.model = o.loadedModel = nullptr;
    }
}

TEST_F(PlaceableTest, SettlingAndWakingAreLoggedOnceEach) {
    addGround(glm::dvec3(0, -1, 0), glm::dvec3(20, 1, 20));
    define(R"(PlaceableObject
{
	Crate
	{
		model = "crate.obj"
		mass = 10
		activePhysics = 1
	}
})");
    auto* crate = make<PlaceableObject>(L"Crate");
    crate->placeAt(glm::dvec3(0, 3, 0), true);
    ASSERT_TRUE(crate->hasBody());
    EXPECT_EQ(crate->lastActivationState, ACTIVE_TAG);
    int frame = 0;
    // Runs until the settling line appears, with 600 frames (10 seconds) as a bound so that a
    // crate which never sleeps fails the test and doesn't hang it.
    for (; frame < 600 && countLog(L"Placing Object Crate in the world after it has settled from physics.\n") == 0;
         ++frame) {
        physics->update(1.0 / 60.0, frame / 60.0, aimInputs());
        EXPECT_TRUE(crate->update());
    }
    // Measured on this build: it falls about 2.5 units and sleeps in under 4 s.
    EXPECT_LT(frame, 240);
    EXPECT_NEAR(crate->getPosition().y, 0.5, 0.05);
    // Settling lists the crate among the world objects and makes exactly one call that adds it to
    // the terrain.
    EXPECT_TRUE(objects->worldObjects().isListed(crate));
    ASSERT_EQ(terrain.calls.size(), 1u);
    EXPECT_TRUE(terrain.calls[0].add);
    for (int i = 0; i < 30; ++i) {
        // The time carries on from 10 seconds, past the last value the first loop can reach, so it
        // never runs backwards. Another half second asleep must not log the settling again.
        physics->update(1.0 / 60.0, 10.0 + i / 60.0, aimInputs());
        EXPECT_TRUE(crate->update());
    }
    EXPECT_EQ(countLog(L"Placing Object Crate in the world after it has settled from physics.\n"), 1);

    crate->rigidBody->activate(true);
    // The update that notices the waking returns false, once; the next one returns true again.
    EXPECT_FALSE(crate->update());
    EXPECT_TRUE(crate->update());
    EXPECT_EQ(countLog(L"Remove Object Crate in the world due to active physics.\n"), 1);
    objects->removeFromWorld(crate, true, false, false);
}

TEST_F(PlaceableTest, AfterTheMatchASettledObjectStaysOutOfTheTerrain) {
    addGround(glm::dvec3(0, -1, 0), glm::dvec3(20, 1, 20));
    // With the match over, settling still lists the crate as a world object, but the terrain is
    // not told.
    playing.ended = true;
    define("PlaceableObject\n{\n\tCrate\n\t{\n\t\tmodel = \"crate.obj\"\n\t\tactivePhysics = 1\n\t}\n}\n");
    auto* crate = make<PlaceableObject>(L"Crate");
    crate->placeAt(glm::dvec3(0, 2, 0), true);
    for (int frame = 0; frame < 600 && !objects->worldObjects().isListed(crate); ++frame) {
        physics->update(1.0 / 60.0, frame / 60.0, aimInputs());
        crate->update();
    }
    EXPECT_TRUE(objects->worldObjects().isListed(crate));
    EXPECT_TRUE(terrain.calls.empty());
}

TEST_F(PlaceableTest, FlickerResetsTheRadiusAndPicksOneOfTwoColours) {
    define(R"(PlaceableObject
{
	Torch
	{
		model = "torch.obj"
		emitsLight = 1
		lightFlickers = 1
		lightRadius = 6
		lightColor = <1, 0.5, 0.25>
		lightOffset = <0, 1, 0>
		scale = 2
	}
})");
    auto* torch = make<PlaceableObject>(L"Torch");
    // The scale has to be set before placing, because it is refused once there is a body.
    torch->scale(2.0f, false);
    torch->placeAt(glm::dvec3(4, 0, 0), true);
    ASSERT_EQ(lights.lights.size(), 1u);
    FakeLight* light = lights.lights[0].get();
    // The light is created with the scaled radius, 6 * 2 = 12, and its colour is doubled as well.
    EXPECT_FLOAT_EQ(light->radius, 12.0f);
    EXPECT_EQ(light->color, glm::vec3(2.0f, 1.0f, 0.5f));

    const glm::vec3 warm = glm::vec3(218, 152, 100) / 255.0f, dim = glm::vec3(200, 141, 93) / 255.0f;
    // A twin of the object's random generator. It gives the same numbers only with the same seed
    // and the same draws in the same order.
    std::mt19937 expected(1234);
    double t = 0.0;
    for (int i = 0; i < 20; ++i) {
        // The delay drawn between flickers is at most 0.1, so a step of 0.2 makes one due at every
        // update.
        t += 0.2;
        clock.set(t);
        torch->update();
        float roll = std::uniform_real_distribution<float>(0.0f, 100.0f)(expected);
        // The result is dropped on purpose: the object draws its next delay here, and without this
        // draw the following roll would no longer match.
        std::uniform_real_distribution<double>(0.01, 0.1)(expected);
        EXPECT_EQ(light->color, roll >= 50.0f ? warm : dim);
        // A flicker puts back the defined radius of 6, not the scaled 12 the light started with.
        EXPECT_FLOAT_EQ(light->radius, 6.0f);
    }
    torch->destroyRigidBody(true);
    EXPECT_TRUE(lights.lights.empty());
}

TEST_F(PlaceableTest, EachPlacementHasOneSetOfEffects) {
    // These are the effects the fake particle system knows; Unknown is left out so that its
    // emitter can't be created.
    particles.emitterNames = {L"Flame", L"Smoke"};
    particles.attractorNames = {L"Pull"};
    define(R"(PlaceableObject
{
	Campfire
	{
		model = "campfire.obj"
		Attractors
		{
			Pull
			{
			}
		}
		Emitters
		{
			Flame
			{
				offsetFromOrigin = <0, 0.5, 0>
			}
			Smoke
			{
			}
			Unknown
			{
			}
		}
	}
})");
    auto* fire = make<PlaceableObject>(L"Campfire");
    // Repeats placing and removing to show that nothing piles up: each round has two emitters and
    // one attractor, and then none, with the slots given back and the pointers cleared.
    for (int cycle = 0; cycle < 3; ++cycle) {
        fire->placeAt(glm::dvec3(0, 10, 0), true);
        EXPECT_EQ(particles.liveEmitters.size(), 2u);
        EXPECT_EQ(particles.liveAttractors.size(), 1u);
        fire->destroyRigidBody(true);
        EXPECT_TRUE(particles.liveEmitters.empty());
        EXPECT_TRUE(particles.liveAttractors.empty());
        EXPECT_TRUE(particles.slotsTaken.empty());
        EXPECT_EQ(fire->emitters[0].emitter, nullptr);
    }
    // The unknown emitter is reported at each placing, so three rounds give three lines.
    EXPECT_EQ(countLog(L"Object Campfire has emitter Unknown which doesn't exist!\n"), 3);

    fire->placeAt(glm::dvec3(0, 10, 0), true);
    auto* flame = static_cast<FakeEmitter*>(fire->emitters[0].emitter);
    auto* smoke = static_cast<FakeEmitter*>(fire->emitters[1].emitter);
    // Emitter i takes attractor i's slot.
    EXPECT_EQ(flame->attractorSlot, fire->attractors[0].attractor->getSlot());
    // There is only one attractor, so the second emitter has no partner and its slot stays 0.
    EXPECT_EQ(smoke->attractorSlot, 0);
    EXPECT_EQ(flame->offset, glm::vec4(0, 0.5f, 0, 1));
    EXPECT_EQ(flame->owner, fire);
    // Switching the effects off stops the emitters without destroying them, so both can be started
    // again.
    fire->setEffectsActive(false);
    EXPECT_EQ(particles.emittingCount(), 0u);
    fire->setEffectsActive(true);
    EXPECT_EQ(particles.emittingCount(), 2u);
    // Deleting a placed object destroys what it still holds, once.
    objects->unplacedObjects().removeGameObject(fire, true);
    EXPECT_TRUE(particles.liveEmitters.empty());
}

TEST_F(PlaceableTest, MorphOrMissingModelsCarryNoEffects) {
    particles.emitterNames = {L"Flame"};
    define(R"(PlaceableObject
{
	NoModel
	{
		Emitters
		{
			Flame
			{
			}
		}
	}
})");
    auto* bare = make<PlaceableObject>(L"NoModel");
    // The emitter is known to the particle system, so the missing model is the only thing that
    // keeps it from being created.
    bare->placeWithoutBody(glm::dvec3(0.0), true);
    EXPECT_TRUE(particles.liveEmitters.empty());
    FakeRiggedModel morph(L"m", eModelKindMorph);
    bare->model = bare->loadedModel = &morph;
    // Asks again with a morph model put in by hand: having a model is not enough, its kind counts
    // too.
    bare->createEffects();
    EXPECT_TRUE(particles.liveEmitters.empty());
    // The morph model is a local, while the object isn't deleted in this test, so the pointers are
    // cleared before the model goes.
    bare->model = bare->loadedModel = nullptr;
}

TEST_F(PlaceableTest, BoneEffectsShareGroupsAndReportDesyncs) {
    models.bones = {{"Bn_A", 3}, {"Bn_B", 5}};
    particles.emitterNames = {L"E1", L"E2"};
    particles.attractorNames = {L"A1", L"A2", L"A3"};
    define(R"(PlaceableObject
{
	Totem
	{
		model = "totem.FBX"
		Attractors
		{
			A1
			{
				Bn_A
			}
			A2
			{
				Bn_B
			}
			A3
			{
			}
		}
		Emitters
		{
			E1
			{
				Bn_A
			}
			E2
			{
				Bn_A
			}
		}
	}
})");
    auto* totem = make<PlaceableObject>(L"Totem");
    totem->placeWithoutBody(glm::dvec3(0.0), true);
    // Three attractors name only two bones, a mismatch logged once. The two emitters both name a
    // bone and raise no complaint.
    EXPECT_EQ(countLog(L"Placeable Object: Desync attaching attractors to character bones."), 1);
    // Effects on the same bone share a group: bone 3 gets both emitters and A1, bone 5 gets A2. A3
    // has no bone and is not created, which leaves two live attractors.
    ASSERT_EQ(totem->boneGroups.size(), 2u);
    EXPECT_EQ(totem->boneGroups[0].bone, 3);
    EXPECT_EQ(totem->boneGroups[0].emitters.size(), 2u);
    EXPECT_EQ(totem->boneGroups[0].attractors.size(), 1u);
    EXPECT_EQ(totem->boneGroups[1].bone, 5);
    EXPECT_EQ(particles.liveAttractors.size(), 2u);
    totem->destroyRigidBody(true);
    EXPECT_TRUE(totem->boneGroups.empty());
    EXPECT_TRUE(particles.liveAttractors.empty());
}

TEST_F(PlaceableTest, HeldAttractorsGiveTheirSlotsBack) {
    particles.emitterNames = {L"Glow"};
    particles.attractorNames = {L"Pull"};
    define(R"(PlaceableObject
{
	Lamp
	{
		model = "lamp.obj"
		HeldAttractors
		{
			Pull
			{
			}
		}
		HeldEmitters
		{
			Glow
			{
			}
		}
	}
})");
    auto* lamp = make<PlaceableObject>(L"Lamp");
    lamp->placeWithoutBody(glm::dvec3(0.0), true);
    // Each pickup takes one slot and each release must return it. Over 300 rounds a single slot
    // kept per round would show up at once.
    for (int i = 0; i < 300; ++i) {
        lamp->setHeld(true);
        EXPECT_EQ(particles.slotsTaken.size(), 1u);
        lamp->setHeld(false);
        EXPECT_TRUE(particles.slotsTaken.empty());
    }
    // After release the held emitter still exists and has merely stopped emitting.
    EXPECT_FALSE(static_cast<FakeEmitter*>(lamp->heldEmitters[0].emitter)->emitting);
}

TEST_F(PlaceableTest, SoundsAnimationsAndOneShotEmitters) {
    sound.known = {{L"DefaultRemoveSound", 1}, {L"DefaultPlacementSound", 1}};
    gameSounds.known = {{L"Crackle", 1}};
    define(R"(PlaceableObject
{
	Fire
	{
		model = "fire.FBX"
		ambientSound = "Crackle"
		ambientSoundMaxDist = 10
		miningEmitterAlt = "Embers"
	}
})");
    auto* fire = make<PlaceableObject>(L"Fire");
    FakePlayer view;
    PlaceableObject listener;
    services.player = &player;
    player.player = &listener;
    // The listener starts 50 units away, outside the ambient sound's reach of 10, and is later
    // moved to 5, where an update starts the sound.
    listener.GameObjectWithPhysics::setPosition(glm::dvec3(50, 0, 0));

    fire->placeWithoutBody(glm::dvec3(0.0), true);
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_FALSE(fire->ambientPlaying);
    fire->update();
    EXPECT_FALSE(fire->ambientPlaying);
    listener.GameObjectWithPhysics::setPosition(glm::dvec3(5, 0, 0));
    fire->update();
    EXPECT_TRUE(fire->ambientPlaying);

    // Passing false lets the removal be heard, unlike the silent placing above. Removal also stops
    // the ambient sound.
    fire->destroyRigidBody(false);
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0].name, L"DefaultRemoveSound");
    EXPECT_FALSE(fire->ambientPlaying);
    // With the game sounds not running, even a placing that isn't silent plays nothing, so the
    // count stays at 1.
    gameSounds.running = false;
    fire->placeWithoutBody(glm::dvec3(0.0), false);
    EXPECT_EQ(sound.plays.size(), 1u);

    auto* rigged = dynamic_cast<FakeRiggedModel*>(fire->loadedModel);
    rigged->played.clear();
    // The second argument chooses blending and the last one looping, so the four calls cover each
    // combination. The two that don't loop are recorded as played once.
    fire->playAnimation("Sway", true, 0.2, true);
    fire->playAnimation("Sway", false, 0.2, true);
    fire->playAnimation("Burst", true, 0.2, false);
    fire->playAnimation("Burst", false, 0.2, false);
    EXPECT_EQ(rigged->played,
              (std::vector<std::wstring>{L"blend:Sway", L"loop:Sway", L"blendonce:Burst>", L"once:Burst>"}));

    // The alternative emitter is queued in addition to the default one, so mining queues two and
    // placing one, three in all.
    fire->spawnMiningEmitter(glm::dvec3(1, 2, 3));
    fire->spawnPlacementEmitter(glm::dvec3(1, 2, 3));
    ASSERT_EQ(particles.queued.size(), 3u);
    EXPECT_EQ(particles.queued[0].first, L"Mining Emitter");
    EXPECT_EQ(particles.queued[1].first, L"Embers");
    EXPECT_EQ(particles.queued[2].first, L"Default Placement Emitter");
    // The listener is a local, so the fixture's player must not keep pointing at it once the test
    // ends.
    player.player = nullptr;
}

}  // namespace

namespace {

// A server wires no model service: definitions read without models and
// without a line of error for each.
TEST_F(PlaceableTest, WithoutAModelServiceNothingIsMissed) {
    // Has to be cleared before define, since models are loaded while the definitions are read.
    services.models = nullptr;
    define(
        "PlaceableObject\n{\n\tLamp\n\t{\n\t\tmodel = \"lamp.obj\"\n\t\tDiffuse\n\t\t{\n\t\t\tGeo = "
        "\"a.png\"\n\t\t}\n\t}\n}\n");
    // Runs the same check on a character, whose model sits deeper, in a nested Models block.
    define(
        "Character\n{\n\tDeer\n\t{\n\t\tModels\n\t\t{\n\t\t\tSeedModel\n\t\t\t{\n\t\t\t\tmodel = "
        "\"deer.fbx\"\n\t\t\t}\n\t\t}\n\t}\n}\n");
    EXPECT_EQ(templ(L"Lamp")->loadedModel, nullptr);
    // The model pointer is null as it is for a missing file, but here neither the model nor its
    // texture may be reported.
    EXPECT_EQ(countLog(L"Object Lamp"), 0);
    EXPECT_EQ(countLog(L"Deer"), 0);
}

}  // namespace
