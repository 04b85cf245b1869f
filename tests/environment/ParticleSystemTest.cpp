#include "environment/ParticleSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "environment/Emitter.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Headless: no device, so only the CPU side runs (requests, emitters,
// emission, the ring's first index).
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("Common/e.txt",
              "Emitters\n{\n"
              "\tPop\n\t{\n\t\tBurst\n\t\tSpark\n\t\t{\n\t\t\trate = 12\n\t\t}\n\t}\n"
              "\tFlood\n\t{\n\t\tEndless\n\t\tSpark\n\t\t{\n\t\t\trate = 6000\n\t\t\tstart = 0\n\t\t\tstop = 1\n"
              "\t\t}\n\t}\n"
              "}\n");
        std::filesystem::create_directories(folder.path / "particles" / "Common");
        std::ofstream(folder.path / "particles" / "Common" / "p.txt")
            << "Particles\n{\n\tSpark\n\t{\n\t\tmaxAge = 1\n\t}\n}\n";
        system.initialize((folder.path / "particles").wstring(), (folder.path / "emitters").wstring());
    }
    void write(const std::string& relative, const std::string& text) {
        const auto path = folder.path / "emitters" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    LogCapture logs;
    TempFolder folder;
    ParticleSystem system;
};

TEST_F(ParticleSystemTest, QueuedEmittersStartNextUpdateAndGoWhenDone) {
    EXPECT_TRUE(system.hasEmitterDefinition(L"Pop"));
    system.queueEmitter({1, 2, 3}, L"Pop");
    system.queueEmitter({0, 0, 0}, L"Nothing");
    system.update(0.016f, {0, 0, 0});
    EXPECT_EQ(system.getLastEmitted(), 12u);
    EXPECT_EQ(logs.count(L"Emitter Nothing attempted to be added to the world, but can't be found!"), 1);
    EXPECT_FLOAT_EQ(system.getUploadedRecords()[0].position[1], 2.0f);
    EXPECT_EQ(system.getUploadedRecords()[0].kindAndRotationX & 0xFFFFu, 1u);
    EXPECT_EQ(system.getUploadedRecords().size(), system.getLimits().additions);
    EXPECT_EQ(system.getFirstParticleIndex(), 12u);
    system.update(0.016f, {0, 0, 0});
    EXPECT_EQ(system.getEmitterCount(), 0u);  // the spent burst is gone
    EXPECT_EQ(system.getLastEmitted(), 0u);
}

TEST_F(ParticleSystemTest, OverfullFramesUploadTheCapAndTheRingWraps) {
    IParticleEmitter* flood = system.createEmitter(L"Flood");
    ASSERT_NE(flood, nullptr);
    EXPECT_EQ(system.createEmitter(L"Missing"), nullptr);
    const uint32_t cap = system.getLimits().additions;
    uint32_t expected = 0;
    for (int frame = 0; frame < 40; ++frame) {
        system.update(0.1f, {0, 0, 0});  // 600 owed a frame
        EXPECT_EQ(system.getLastEmitted(), cap);
        expected = (expected + cap) % system.getLimits().count;
        ASSERT_EQ(system.getFirstParticleIndex(), expected);
        ASSERT_LT(system.getFirstParticleIndex(), system.getLimits().count);
    }
    system.destroyEmitter(flood);
    EXPECT_EQ(system.getEmitterCount(), 0u);
    Emitter stranger;
    system.destroyEmitter(&stranger);  // not ours: left alone
}

TEST(ParticleSystemLimits, TableByLevel) {
    struct Case {
        int level;
        uint32_t count, additions;
    };
    for (const Case& c : {Case{0, 16384, 512}, Case{1, 65536, 512}, Case{2, 65536, 2048}, Case{3, 262144, 2048},
                          Case{9, 262144, 2048}}) {
        const ParticleSystem::Limits l = ParticleSystem::limitsFor(c.level);
        EXPECT_EQ(l.count, c.count);
        EXPECT_EQ(l.root * l.root, l.count);
        EXPECT_EQ(l.additions, c.additions);
    }
}

// The emitters and attractors the shipped objects name exist and emit.
TEST(ParticleContent, ShippedDefinitionsLoad) {
    LogCapture logs;
    ParticleSystem system;
    system.initialize(VORRICK_SOURCE_DIR L"/Assets/FX/Particles/", VORRICK_SOURCE_DIR L"/Assets/FX/Emitters/",
                      VORRICK_SOURCE_DIR L"/Assets/FX/Attractors/");
    for (const wchar_t* name :
         {L"Mining Emitter", L"Default Placement Emitter", L"Campfire Flame", L"Campfire Smoke", L"Torch Flame"}) {
        auto* e = static_cast<Emitter*>(system.createEmitter(name));
        ASSERT_NE(e, nullptr) << std::string(name, name + wcslen(name));
        EXPECT_FALSE(e->entries.empty()) << std::string(name, name + wcslen(name));
    }
    EXPECT_TRUE(system.hasAttractorDefinition(L"Ember Swirl"));
    EXPECT_FALSE(logs.contains(L"nonexistant particle"));
    const ParticleDefinition* fire = system.getLibrary().getParticle(L"Fire");
    EXPECT_NE(system.getLibrary().getRecords()[fire->libraryIndex].switchIndex, 0);
}

}
