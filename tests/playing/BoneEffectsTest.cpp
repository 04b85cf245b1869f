// A character whose models carry emitters and attractors on their bones,
// run against the real particle system (headless: its CPU side).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/session/ParticleEffects.h"
#include "core/StringUtils.h"
#include "environment/ParticleRecord.h"
#include "environment/ParticleSystem.h"
#include "gameplay/Character.h"
#include "gameplay/ObjectFakes.h"
#include "render/LightManager.h"
#include "support/TempFolder.h"

namespace {

const char* kGlowworm = R"(Character
{
	Glowworm
	{
		Models
		{
			Body
			{
				model = "Models/body.fbx"
				emitsLight = 1
				lightRadius = 3
				lightColor = <1, 0.5, 0>
				Emitters
				{
					Head
					{
						Glow
						offset = <0, 0.5, 0>
					}
					Tail
					{
						Glow
					}
				}
				Attractors
				{
					Head
					{
						Pull
					}
				}
			}
			Wisp
			{
				model = "Models/wisp.fbx"
				Emitters
				{
					Head
					{
						Glow
					}
				}
			}
		}
	}
}
)";

class BoneEffectsTest : public ObjectFixture {
protected:
    BoneEffectsTest() {
        write("e/A/e.txt",
              "Emitters\n{\n\tGlow\n\t{\n\t\tEndless\n\t\tSpark\n\t\t{\n\t\t\trate = 100\n\t\t\tstart = 0\n"
              "\t\t\tstop = 1\n\t\t}\n\t}\n}\n");
        write("p/A/p.txt", "Particles\n{\n\tSpark\n\t{\n\t\tmaxAge = 1\n\t}\n}\n");
        write("a/A/a.txt",
              "Attractors\n{\n\tPull\n\t{\n\t\tmovementType = \"velocity\"\n"
              "\t\tvelocityStrength = <1, 2, 3>\n\t}\n}\n");
        system.initialize((folder.path / "p").wstring(), (folder.path / "e").wstring(), (folder.path / "a").wstring());
        services.particles = &effects;
        models.bones = {{"Head", 3}, {"Tail", 5}};
        models.boneOffsets = {{3, {0, 2, 0}}, {5, {0, 0.5, -1}}};
        define(kGlowworm);
    }
    ~BoneEffectsTest() override { objects.reset(); }  // the characters go before the particle system
    void write(const std::string& relative, const std::string& text) {
        const auto path = folder.path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // One particle frame seen from the origin: the records it emitted.
    std::vector<ParticleRecord> emitted() {
        system.update(0.1f, {0, 0, 0});
        const auto& all = system.getUploadedRecords();
        return {all.begin(), all.begin() + system.getLastEmitted()};
    }

    TempFolder folder;
    ParticleSystem system;
    LightManager lightManager;
    ParticleEffects effects{system, &lightManager};
};

TEST_F(BoneEffectsTest, TheModelInUseDrivesItsAttractorsAndEmittersAtItsBones) {
    auto* c = make<Character>(L"Glowworm");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->modelEmitters.size(), 2u);
    c->spawn({10, 20, 30});  // the ghost stands at (10, 22, 30)
    EXPECT_EQ(countLog(L"Couldn't find bone"), 0);
    EXPECT_EQ(system.getEmitterCount(), 3u);

    c->motion = {1, 0, 0};
    c->update();
    // The bone from the capsule's centre to the model's feet (1.56 down),
    // the attractor 0.01 off it on every axis.
    const AttractorRecord& pull = system.getAttractorSlots().records()[1];
    EXPECT_EQ(pull.movementType, 2);
    EXPECT_NEAR(pull.position[0], 10.01f, 1e-4f);
    EXPECT_NEAR(pull.position[1], 22.0f + 2.0f - 1.56f + 0.01f, 1e-4f);
    EXPECT_NEAR(pull.position[2], 30.01f, 1e-4f);

    // Only the body's two emitters run; the head's particles follow the
    // head's attractor, the tail's none.
    int head = 0, tail = 0;
    for (const ParticleRecord& r : emitted()) {
        const glm::vec3 p(r.position[0], r.position[1], r.position[2]);
        if ((r.flags & 127u) == 1u) {
            ++head;
            EXPECT_NEAR(glm::distance(p, glm::vec3(10, 22.44f + 0.5f, 30)), 0.0f, 1e-3f);
        } else {
            ++tail;
            EXPECT_EQ(r.flags & 127u, 0u);
            EXPECT_NEAR(glm::distance(p, glm::vec3(10, 20.94f, 29)), 0.0f, 1e-3f);
        }
    }
    EXPECT_EQ(head, 10);
    EXPECT_EQ(tail, 10);
    ASSERT_EQ(lightManager.getPointLights().size(), 1u);
    EXPECT_FLOAT_EQ(lightManager.getPointLights()[0]->radius, 3.0f);

    // Standing still stops them; moving again starts them.
    c->motion = {0, 0, 0};
    c->update();
    EXPECT_TRUE(emitted().empty());
    c->motion = {0, 0, 1};
    c->update();
    EXPECT_EQ(emitted().size(), 20u);

    // The wisp's model takes over: its one emitter, and no light (it has none).
    c->setModel(c->models.at(L"Wisp").get());
    c->update();
    const auto wisp = emitted();
    ASSERT_EQ(wisp.size(), 10u);
    EXPECT_NEAR(wisp[0].position[1], 22.44f, 1e-3f);
    EXPECT_TRUE(lightManager.getPointLights().empty());

    // Removing the character gives the slot and the emitters back.
    objects->removeFromWorld(c, true, false, false);
    EXPECT_TRUE(system.getAttractorSlots().records()[1].isFree());
    EXPECT_EQ(system.getEmitterCount(), 0u);
}

// The shipped people: every effect their models name exists in the shipped
// effect definitions and lands on the bones the shipped skeletons have.
class ShippedBoneEffectsTest : public ObjectFixture {
protected:
    ShippedBoneEffectsTest() {
        config.fallbackDirectory = toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets");
        config.workingDirectory = config.fallbackDirectory;
        system.initialize();
        services.particles = &effects;
        models.bones = {{"FootL", 9}, {"FootR", 11}, {"WispCore", 0}};
        std::ifstream in(std::string(VORRICK_SOURCE_DIR) + "/Assets/Data/GameObjects/Characters/People/people.txt");
        define(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ~ShippedBoneEffectsTest() override { objects.reset(); }

    ParticleSystem system;
    ParticleEffects effects{system};
};

TEST_F(ShippedBoneEffectsTest, TheSeedlingKicksUpDustAndItsWispCarriesMotes) {
    auto* c = make<Character>(L"Seedling Male");
    ASSERT_NE(c, nullptr);
    c->spawn({0, 40, 0});
    EXPECT_EQ(countLog(L"Couldn't find bone"), 0);
    EXPECT_EQ(countLog(L"Attempting to access nonexistant particle"), 0);
    EXPECT_EQ(system.getEmitterCount(), 4u);  // two feet, the wisp's core and the hit effect
    EXPECT_FALSE(system.getAttractorSlots().records()[1].isFree());
    c->motion = {1, 0, 0};
    c->update();
    system.update(0.5f, {0, 0, 0});
    EXPECT_EQ(system.getLastEmitted(), 6u);  // the feet only, while it walks
}

}  // namespace
