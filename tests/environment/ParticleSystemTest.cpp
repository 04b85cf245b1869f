/*
 * Drives the particle system without a graphics device: files are written, initialize() loads
 * kinds and emitters, and each update() turns live emitters into upload records and moves the
 * ring's first index on. The tests read the outcome through the emitted count, the records and
 * that index. Others check the limits table, the definitions under Assets, and how long the system
 * must stay awake after its last emission.
 */
#include "environment/ParticleSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "environment/Emitter.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Headless: no device, so only the CPU side runs (requests, emitters,
// emission, the ring's first index).
class ParticleSystemTest : public ::testing::Test {
protected:
    // Both folders must be filled before initialize(), which is given their paths. Pop is a burst
    // of 12 and ends by itself; Flood is endless at 6000 a second, enough to exceed the upload
    // cap.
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
    // Known from the loaded files alone; no emitter has been started yet.
    EXPECT_TRUE(system.hasEmitterDefinition(L"Pop"));
    system.queueEmitter({1, 2, 3}, L"Pop");
    // An unknown name in the queue costs one log line and does not stop Pop from starting.
    system.queueEmitter({0, 0, 0}, L"Nothing");
    system.update(0.016f, {0, 0, 0});
    EXPECT_EQ(system.getLastEmitted(), 12u);
    EXPECT_EQ(logs.count(L"Emitter Nothing attempted to be added to the world, but can't be found!"), 1);
    EXPECT_FLOAT_EQ(system.getUploadedRecords()[0].position[1], 2.0f);
    // The low 16 bits hold the kind's library index. Spark is 1 because index 0 belongs to the
    // fallback.
    EXPECT_EQ(system.getUploadedRecords()[0].kindAndRotationX & 0xFFFFu, 1u);
    // The upload list keeps the size of the cap even though only 12 entries were emitted, so its
    // size says nothing about the count.
    EXPECT_EQ(system.getUploadedRecords().size(), system.getLimits().additions);
    // The ring moves on by what was emitted, not by the size of the upload list.
    EXPECT_EQ(system.getFirstParticleIndex(), 12u);
    system.update(0.016f, {0, 0, 0});
    EXPECT_EQ(system.getEmitterCount(), 0u);  // the spent burst is gone
    EXPECT_EQ(system.getLastEmitted(), 0u);
}

TEST_F(ParticleSystemTest, OverfullFramesUploadTheCapAndTheRingWraps) {
    // The caller gets a pointer to an emitter that the system goes on updating and counting, until
    // it is handed back through destroyEmitter.
    IParticleEmitter* flood = system.createEmitter(L"Flood");
    ASSERT_NE(flood, nullptr);
    EXPECT_EQ(system.createEmitter(L"Missing"), nullptr);
    const uint32_t cap = system.getLimits().additions;
    uint32_t expected = 0;
    for (int frame = 0; frame < 40; ++frame) {
        // 6000 a second for 0.1 s is 600, so a cap of 512 is reached in every frame.
        system.update(0.1f, {0, 0, 0});  // 600 owed a frame
        EXPECT_EQ(system.getLastEmitted(), cap);
        // With 512 a frame and a ring of 16384, 40 frames add 20480, so the index passes the end
        // once and finishes at 4096.
        expected = (expected + cap) % system.getLimits().count;
        ASSERT_EQ(system.getFirstParticleIndex(), expected);
        ASSERT_LT(system.getFirstParticleIndex(), system.getLimits().count);
    }
    // Removal takes effect at once, without waiting for another update.
    system.destroyEmitter(flood);
    EXPECT_EQ(system.getEmitterCount(), 0u);
    // This one lives on the stack, so a system that freed whatever pointer it got would corrupt
    // memory here.
    Emitter stranger;
    system.destroyEmitter(&stranger);  // not ours: left alone
}

TEST(ParticleSystemLimits, TableByLevel) {
    struct Case {
        int level;
        uint32_t count, additions;
    };
    // Level 9 lies beyond the table and gets the same limits as level 3.
    for (const Case& c : {Case{0, 16384, 512}, Case{1, 65536, 512}, Case{2, 65536, 2048}, Case{3, 262144, 2048},
                          Case{9, 262144, 2048}}) {
        const ParticleSystem::Limits l = ParticleSystem::limitsFor(c.level);
        EXPECT_EQ(l.count, c.count);
        // The ring size must be a perfect square with an exact root: 128, 256 and 512 for the
        // three sizes.
        EXPECT_EQ(l.root * l.root, l.count);
        EXPECT_EQ(l.additions, c.additions);
    }
}

// The emitters and attractors the shipped objects name exist and emit.
TEST(ParticleContent, ShippedDefinitionsLoad) {
    LogCapture logs;
    ParticleSystem system;
    // The source folder macro is joined to the wide literals at compile time, so the test reads
    // the assets in the source tree.
    system.initialize(VORRICK_SOURCE_DIR L"/Assets/FX/Particles/", VORRICK_SOURCE_DIR L"/Assets/FX/Emitters/",
                      VORRICK_SOURCE_DIR L"/Assets/FX/Attractors/");
    for (const wchar_t* name :
         {L"Mining Emitter", L"Default Placement Emitter", L"Campfire Flame", L"Campfire Smoke", L"Torch Flame"}) {
        // The cast is unchecked and needed to reach entries. A null pointer stays null through it,
        // so the assertion below still catches a missing emitter.
        auto* e = static_cast<Emitter*>(system.createEmitter(name));
        ASSERT_NE(e, nullptr) << std::string(name, name + wcslen(name));
        // An emitter that loads without entries would exist but emit nothing.
        EXPECT_FALSE(e->entries.empty()) << std::string(name, name + wcslen(name));
    }
    EXPECT_TRUE(system.hasAttractorDefinition(L"Ember Swirl"));
    // Looking up an unknown kind logs this text, so its absence shows that no lookup so far has
    // missed.
    EXPECT_FALSE(logs.contains(L"nonexistant particle"));
    const ParticleDefinition* fire = system.getLibrary().getParticle(L"Fire");
    // Index 0 is what a missing or unresolved switch leaves, so a nonzero value proves that Fire's
    // target was found.
    EXPECT_NE(system.getLibrary().getRecords()[fire->libraryIndex].switchIndex, 0);
}

}

// A kind that switches to another when it dies goes on for that kind's life
// too; a loop of switches never ends. Once the longest of them has passed
// with nothing new emitted, the system is quiet (its frame work skipped), and
// a new emission wakes it.
TEST(ParticleSystemQuiet, LivesFollowTheSwitchesAndTheSystemRestsAfterTheLast) {
    LogCapture logs;
    TempFolder folder;
    std::filesystem::create_directories(folder.path / "p" / "A");
    std::filesystem::create_directories(folder.path / "e" / "A");
    // Spark leads to Ember, which ends there, while Tick and Tock name each other and form the
    // endless loop.
    std::ofstream(folder.path / "p" / "A" / "p.txt")
        << "Particles\n{\n"
           "\tSpark\n\t{\n\t\tmaxAge = 1\n\t\tswitchTo = \"Ember\"\n\t}\n"
           "\tEmber\n\t{\n\t\tmaxAge = 2\n\t}\n"
           "\tTick\n\t{\n\t\tmaxAge = 1\n\t\tswitchTo = \"Tock\"\n\t}\n"
           "\tTock\n\t{\n\t\tmaxAge = 1\n\t\tswitchTo = \"Tick\"\n\t}\n"
           "}\n";
    std::ofstream(folder.path / "e" / "A" / "e.txt")
        << "Emitters\n{\n\tPop\n\t{\n\t\tBurst\n\t\tSpark\n\t\t{\n\t\t\trate = 4\n\t\t}\n\t}\n}\n";
    ParticleSystem system;
    system.initialize((folder.path / "p").wstring(), (folder.path / "e").wstring());
    const ParticleLibrary& library = system.getLibrary();
    ASSERT_NE(library.getParticle(L"Spark"), nullptr);
    ASSERT_NE(library.getParticle(L"Tick"), nullptr);

    // Builds a record with just the two fields the bound depends on. A null kind becomes 0xFFFF,
    // an index no loaded kind has.
    auto record = [&](const wchar_t* kind, float life) {
        ParticleRecord r{};
        r.life = life;
        r.kindAndRotationX = kind ? library.getParticle(kind)->libraryIndex : 0xFFFFu;
        return r;
    };
    const struct {
        const wchar_t* kind;
        float life, bound;
    } cases[] = {
        {L"Spark", 0.5f, 2.5f},  // its rest, then the ember's whole life
        {L"Ember", 1.5f, 1.5f},  // switches to nothing
        {L"Tick", 0.5f, std::numeric_limits<float>::infinity()},
        {nullptr, 0.75f, 0.75f},  // no such kind: only its own life
    };
    for (const auto& c : cases)
        EXPECT_EQ(system.lifeBound(record(c.kind, c.life)), c.bound) << (c.kind ? "" : "unknown kind");

    EXPECT_TRUE(system.isQuiet()) << "nothing emitted yet";
    system.queueEmitter({0, 0, 0}, L"Pop");
    system.update(0.1f, {0, 0, 0});
    ASSERT_EQ(system.getLastEmitted(), 4u);
    // Sparks live at most 1 s and their embers 2 s more; then the margin.
    double elapsed = 0.0;
    // The 60 second limit turns a system that never goes quiet into a failed expectation instead
    // of a hang.
    while (!system.isQuiet() && elapsed < 60.0) {
        system.update(0.1f, {0, 0, 0});
        elapsed += 0.1;
    }
    // Spark's 1 s plus Ember's 2 s is the least the system must stay awake; the upper limit leaves
    // room for the margin but not for another life.
    EXPECT_GT(elapsed, 3.0);
    EXPECT_LT(elapsed, 4.5);
    system.queueEmitter({0, 0, 0}, L"Pop");
    system.update(0.1f, {0, 0, 0});
    // The new burst must end the rest within the same update that emits it.
    EXPECT_FALSE(system.isQuiet());
}
