/*
 * Creates emitters and attractors by template name through ParticleEffects and watches the result
 * in the ParticleSystem behind it. The fixture writes small template files to a temporary folder
 * and the system loads them before each test. An emitter then takes effect at the next system
 * update, where the tests read the number of particles emitted and the first uploaded record.
 * Attractors instead take and return slots in a table the system owns.
 */
#include "app/session/ParticleEffects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <glm/gtc/quaternion.hpp>

#include "environment/ParticleSystem.h"
#include "gameplay/GameObject.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// An owner that only turns.
struct TurningObject : GameObject {
    // glm takes w first, so this is the identity: no turn until a test sets one.
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat getRotation() const override { return turn; }
};

// Headless: the system runs its CPU side (templates, emission, slots).
class ParticleEffectsTest : public ::testing::Test {
protected:
    // Glow runs without end at 100 particles a second, while Pop is a burst of 5. The files must
    // be on disk before initialize, which takes the particle, emitter and attractor folders in
    // that order.
    void SetUp() override {
        write("e/A/e.txt",
              "Emitters\n{\n\tGlow\n\t{\n\t\tEndless\n\t\tSpark\n\t\t{\n\t\t\trate = 100\n\t\t\tstart = 0\n"
              "\t\t\tstop = 1\n\t\t}\n\t}\n\tPop\n\t{\n\t\tBurst\n\t\tSpark\n\t\t{\n\t\t\trate = 5\n\t\t}\n\t}\n}\n");
        write("p/A/p.txt", "Particles\n{\n\tSpark\n\t{\n\t\tmaxAge = 1\n\t}\n}\n");
        write("a/A/a.txt",
              "Attractors\n{\n\tPull\n\t{\n\t\tmovementType = \"velocity\"\n"
              "\t\tvelocityStrength = <1, 2, 3>\n\t}\n}\n");
        system.initialize((folder.path / "p").wstring(), (folder.path / "e").wstring(), (folder.path / "a").wstring());
    }
    void write(const std::string& relative, const std::string& text) {
        const auto path = folder.path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // Members are destroyed in reverse order, so the system goes before the folder its templates
    // came from, and the log capture outlives both.
    LogCapture logs;
    TempFolder folder;
    ParticleSystem system;
};

TEST_F(ParticleEffectsTest, EmittersRunInTheSystemUntilDestroyed) {
    ParticleEffects effects(system);
    EXPECT_EQ(effects.createEmitterAt(L"Missing", {0, 0, 0}), nullptr);
    IEmitter* glow = effects.createEmitterAt(L"Glow", {10, 0, 0});
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(system.getEmitterCount(), 1u);
    // 100 particles a second for 0.1 s gives 10.
    system.update(0.1f, {0, 0, 0});
    EXPECT_EQ(system.getLastEmitted(), 10u);
    EXPECT_FLOAT_EQ(system.getUploadedRecords()[0].position[0], 10.0f);

    glow->setEmitting(false);
    system.update(0.1f, {0, 0, 0});
    EXPECT_EQ(system.getLastEmitted(), 0u);
    EXPECT_EQ(system.getEmitterCount(), 1u);  // switched off, not gone

    effects.destroyEmitter(glow);
    EXPECT_EQ(system.getEmitterCount(), 0u);
    EXPECT_EQ(effects.getEmitterCount(), 0u);
    effects.destroyEmitter(glow);  // a second time: nothing to do

    // No pointer is kept for a queued emitter. For a burst the rate is a count and not a speed: 5
    // come out in one update, where 5 a second would give 0.5.
    effects.queueEmitter(L"Pop", {0, 5, 0});
    system.update(0.1f, {0, 0, 0});
    EXPECT_EQ(system.getLastEmitted(), 5u);
    EXPECT_FLOAT_EQ(system.getUploadedRecords()[0].position[1], 5.0f);
}

// The offset turns with the owner, read again each frame.
TEST_F(ParticleEffectsTest, TheOwnersRotationTurnsTheOffset) {
    ParticleEffects effects(system);
    TurningObject owner;
    IEmitter* glow = effects.createEmitterAt(L"Glow", {0, 0, 0});
    ASSERT_NE(glow, nullptr);
    // The fourth component is 1, as for a point.
    glow->setOffset({2, 0, 0, 1});
    glow->setOwner(&owner);
    // 100 a second for 0.01 s makes one particle, and with no turn it stands at the plain offset,
    // x = 2.
    system.update(0.01f, {0, 0, 0});
    ASSERT_GT(system.getLastEmitted(), 0u);
    EXPECT_NEAR(system.getUploadedRecords()[0].position[0], 2.0f, 1e-4f);

    owner.turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // The owner's new rotation reaches the emitter through this call, so it has to come before the
    // update. A quarter turn about y moves the offset from the x axis to the z axis; the test
    // takes the absolute value and so accepts either direction.
    effects.syncOwners();
    system.update(0.01f, {0, 0, 0});
    ASSERT_GT(system.getLastEmitted(), 0u);
    const float* p = system.getUploadedRecords()[0].position;
    EXPECT_NEAR(p[0], 0.0f, 1e-4f);
    EXPECT_NEAR(std::abs(p[2]), 2.0f, 1e-4f);
    effects.destroyEmitter(glow);
}

TEST_F(ParticleEffectsTest, AttractorsTakeAndGiveBackSlots) {
    ParticleEffects effects(system);
    EXPECT_EQ(effects.createAttractor(L"Missing"), nullptr);
    IAttractor* pull = effects.createAttractor(L"Pull");
    ASSERT_NE(pull, nullptr);
    // Creating an attractor takes no slot; -1 means it holds none. The first one registered gets
    // slot 1, not 0.
    EXPECT_EQ(pull->getSlot(), -1);
    ASSERT_TRUE(effects.registerAttractor(pull));
    EXPECT_EQ(pull->getSlot(), 1);
    const AttractorRecord& slot = system.getAttractorSlots().records()[1];
    EXPECT_EQ(slot.movementType, 2);
    EXPECT_FLOAT_EQ(slot.velocityStrength[2], 3.0f);

    effects.releaseAttractor(pull);
    EXPECT_EQ(pull->getSlot(), -1);
    EXPECT_TRUE(system.getAttractorSlots().records()[1].isFree());
    effects.releaseAttractor(pull);  // holds none: nothing happens

    // Release gave back the slot but kept the attractor, so it can register again. Destroying it
    // while registered must free the slot too, without a release first.
    ASSERT_TRUE(effects.registerAttractor(pull));
    effects.destroyAttractor(pull);
    EXPECT_TRUE(system.getAttractorSlots().records()[1].isFree());
    EXPECT_EQ(effects.getAttractorCount(), 0u);
}

}
