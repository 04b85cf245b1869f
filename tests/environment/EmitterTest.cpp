/*
 * Tests how an emitter turns its text definition into particles frame by frame, where it places
 * and links them, and how attractor slots are handed out. Emitters are built by parse and then
 * finishDefinition. They are driven by update, which moves their time on, followed by emit, which
 * appends records to a list; the tests keep that order because the number emitted depends on the
 * time passed. The slot test at the end stands apart and uses AttractorSlots directly.
 */
#include "environment/Emitter.h"

#include <gtest/gtest.h>

#include "core/DataFile.h"
#include "environment/AttractorSlots.h"
#include "environment/ParticleLibrary.h"
#include "render/LightManager.h"
#include "support/LogCapture.h"

namespace {

class EmitterTest : public ::testing::Test {
protected:
    // An emitter finished from the text of its block (block name "E").
    std::unique_ptr<Emitter> make(const std::string& body) {
        // The parsed text goes away with this local on return, so by then the emitter must have
        // taken over what it needs.
        DataFile file;
        EXPECT_TRUE(file.loadFromString("E\n{\n" + body + "}\n"));
        auto e = std::make_unique<Emitter>();
        e->parse(*file.root);
        // Finishing comes after parsing, as it completes what was read. Nothing is loaded into the
        // particle library here, and the definitions put NULL in the particle's place.
        e->finishDefinition(library);
        return e;
    }
    // The particle counts of consecutive frames.
    std::vector<size_t> frames(Emitter& e, int n, float dt) {
        std::vector<size_t> counts;
        for (int i = 0; i < n; ++i) {
            e.update(dt);
            // A new list for each frame makes its size that frame's count. A frame in which the
            // emitter is off is still recorded, as 0.
            std::vector<ParticleRecord> list;
            if (e.isEmitting())
                e.emit(list, 0, 16384, dt, {0, 0, 0}, random);
            counts.push_back(list.size());
        }
        return counts;
    }

    LogCapture logs;
    ParticleLibrary library;
    std::mt19937 random{7};
};

TEST_F(EmitterTest, CountsFollowKindRateAndWindow) {
    auto burst = make("\tBurst\n\tNULL\n\t{\n\t\trate = 12\n\t}\n");
    // For a burst the rate is a total and not a number per second: all 12 come in the first frame,
    // after which the emitter stops by itself.
    EXPECT_EQ(frames(*burst, 2, 0.1f), (std::vector<size_t>{12, 0}));
    EXPECT_FALSE(burst->isEmitting());

    auto fractional = make("\tEndless\n\tNULL\n\t{\n\t\trate = 2.5\n\t\tstart = 0\n\t\tstop = 1\n\t}\n");
    // 2.5 a second for 0.1 s is 0.25 a frame. The fractions carry over, so the fourth frame brings
    // the first whole particle.
    EXPECT_EQ(frames(*fractional, 4, 0.1f), (std::vector<size_t>{0, 0, 0, 1}));

    auto timed = make("\tlifespan = 2\n\tNULL\n\t{\n\t\trate = 10\n\t\tstart = 0\n\t\tstop = 1\n\t}\n");
    // 25 frames run past the lifespan of 2 s. Frame 19 ends at about 2.0 s and still emits. Frames
    // 20 and 21 are not checked, since summed steps of 0.1 do not hit 2 exactly; by frame 22 the
    // emitter has stopped.
    const auto counts = frames(*timed, 25, 0.1f);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[19], 1u);
    EXPECT_EQ(counts[22], 0u);
    EXPECT_FALSE(timed->isEmitting());

    // Window seconds 1 to 2 of a 4-second cycle at rate 10: 10 a cycle.
    auto windowed = make(
        "\tEndless\n\tNULL\n\t{\n\t\trate = 10\n\t\toscillation = 4\n\t\tstart = 0.25\n"
        "\t\tstop = 0.5\n\t}\n");
    // 80 frames are 8 s, two full cycles. start and stop are fractions of the cycle: 0.25 * 4 is 1
    // s and 0.5 * 4 is 2 s.
    const auto w = frames(*windowed, 80, 0.1f);
    size_t firstCycle = 0, secondCycle = 0;
    for (int i = 0; i < 40; ++i)
        firstCycle += w[i];
    for (int i = 40; i < 80; ++i)
        secondCycle += w[i];
    // A frame can fall across an edge of the window, so one particle more or less is accepted.
    EXPECT_NEAR(double(firstCycle), 10.0, 1.0);
    EXPECT_NEAR(double(secondCycle), 10.0, 1.0);
    EXPECT_EQ(w[5], 0u);  // 0.5 s: before the window
    EXPECT_EQ(w[15], 1u);

    // A cycle without start and stop has an empty window, so nothing comes out, unlike the
    // emitters without a cycle in the next test.
    auto empty = make("\tEndless\n\tNULL\n\t{\n\t\trate = 10\n\t\toscillation = 4\n\t}\n");
    EXPECT_EQ(frames(*empty, 10, 0.1f), std::vector<size_t>(10, 0));
}

// Without the guard an oscillation of 0 or less spins the update for ever.
TEST_F(EmitterTest, NoOscillationMeansNoCycle) {
    // None of these makes a cycle, so the missing start and stop do not matter and rate 10 gives
    // one particle per 0.1 s frame.
    for (const char* osc : {"", "\t\toscillation = 0\n", "\t\toscillation = -3\n"}) {
        auto e = make(std::string("\tEndless\n\tNULL\n\t{\n\t\trate = 10\n") + osc + "\t}\n");
        EXPECT_EQ(frames(*e, 3, 0.1f), (std::vector<size_t>{1, 1, 1})) << osc;
    }
    auto huge = make(
        "\tEndless\n\tNULL\n\t{\n\t\trate = 1\n\t\toscillation = 0.000001\n\t\tstart = 0.1\n"
        "\t\tstop = 0.2\n\t}\n");
    // The counts are not compared; the test passes by coming back.
    frames(*huge, 2, 1000.0f);  // one wrap by fmod, not a billion subtractions
}

TEST_F(EmitterTest, DefinitionKeysAndShapes) {
    // Keys take effect in the order they are read. Outward before the velocity leaves (3, 4, 0) as
    // given; outward after it turns the velocity into its length along x, the root of 9 + 16,
    // which is 5.
    auto before = make("\tNULL\n\t{\n\t\temissionDirection = \"outward\"\n\t\tvelocity = <3, 4, 0>\n\t}\n");
    EXPECT_FLOAT_EQ(before->entries[0]->velocity.x, 3.0f);
    auto after = make(
        "\tNULL\n\t{\n\t\tvelocity = <3, 4, 0>\n\t\temissionDirection = \"outward\"\n"
        "\t\tboxDimensions = <2, 4, 6>\n\t}\n");
    EXPECT_FLOAT_EQ(after->entries[0]->velocity.x, 5.0f);
    EXPECT_EQ(after->entries[0]->boxHalfExtents, glm::vec3(1, 2, 3));

    auto radial = make(
        "\tBurst\n\tNULL\n\t{\n\t\ttype = \"radial\"\n\t\tradius = 2\n\t\temitFrom = \"shell\"\n"
        "\t\trate = 50\n\t}\n");
    auto hemi = make("\tBurst\n\tNULL\n\t{\n\t\ttype = \"hemispherical\"\n\t\tradius = 2\n\t\trate = 50\n\t}\n");
    std::vector<ParticleRecord> ring, dome;
    radial->update(0.1f);
    radial->emit(ring, 0, 16384, 0.1f, {0, 0, 0}, random);
    hemi->update(0.1f);
    hemi->emit(dome, 0, 16384, 0.1f, {0, 0, 0}, random);
    ASSERT_EQ(ring.size(), 50u);
    // A radial shell is a circle in the xz plane: y is 0, and x and z squared add up to 2 * 2 = 4.
    for (const ParticleRecord& p : ring) {
        EXPECT_NEAR(p.position[1], 0.0f, 1e-5f);
        EXPECT_NEAR(p.position[0] * p.position[0] + p.position[2] * p.position[2], 4.0f, 1e-3f);
    }
    for (const ParticleRecord& p : dome)
        EXPECT_GE(p.position[1], -1e-5f);
}

TEST_F(EmitterTest, SlotsWrapBeforeWritingAndRibbonsLink) {
    auto ribbon = make(
        "\tEndless\n\tNULL\n\t{\n\t\ttype = \"ribbon\"\n\t\trate = 30\n\t\tstart = 0\n"
        "\t\tstop = 1\n\t}\n");
    ribbon->update(0.1f);
    // The list already holds 10 records, so the three new ones, 30 a second for 0.1 s, take slots
    // 10 to 12.
    std::vector<ParticleRecord> list(10);
    ribbon->emit(list, 0, 16384, 0.1f, {0, 0, 0}, random);
    ASSERT_EQ(list.size(), 13u);
    // A ribbon particle's link is the slot of the one before it, and the first of a chain has 0.
    EXPECT_EQ(list[10].link, 0u);
    EXPECT_EQ(list[11].link, 10u);
    EXPECT_EQ(list[12].link, 11u);
    EXPECT_TRUE(list[12].flags & ParticleFlags::kRibbon);
    // Switching emission off and on has to forget the last slot, or the next particle would be
    // joined to the old ribbon across the gap.
    ribbon->setEmitting(false);
    ribbon->setEmitting(true);
    ribbon->update(0.1f);
    std::vector<ParticleRecord> again;
    ribbon->emit(again, 0, 16384, 0.1f, {0, 0, 0}, random);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].link, 0u);  // a new chain

    auto points = make("\tBurst\n\tNULL\n\t{\n\t\trate = 8\n\t}\n");
    points->update(0.1f);
    std::vector<ParticleRecord> wrap;
    // Particles that are not ribbons carry their own slot as the link. From 16380 the eight take
    // 16380 to 16383 and then 0 to 3.
    points->emit(wrap, 16380, 16384, 0.1f, {0, 0, 0}, random);
    ASSERT_EQ(wrap.size(), 8u);
    EXPECT_EQ(wrap[3].link, 16383u);
    EXPECT_EQ(wrap[4].link, 0u);  // never slot 16384
    EXPECT_EQ(wrap[7].link, 3u);
}

TEST_F(EmitterTest, LightFollowsEmittingAndScale) {
    LightManager lights;
    auto e = make("\temitsLight = 1\n\tlightRadius = 3\n\tlightColor = <1, 0.5, 0>\n\temitsLight = 0.5\n");
    e->setLights(&lights);
    e->setScale(2.0f);
    e->setEmitting(true);
    ASSERT_EQ(lights.getPointLights().size(), 1u);
    // The radius of 3 from the definition times the scale of 2.
    EXPECT_FLOAT_EQ(lights.getPointLights()[0]->radius, 6.0f);
    EXPECT_EQ(lights.getPointLights()[0]->color, glm::vec3(2, 1, 0));
    // The light is in the manager while the emitter is on, and switching off takes it out again.
    e->setEmitting(false);
    EXPECT_TRUE(lights.getPointLights().empty());
}

TEST(AttractorSlotsTest, SlotsAreHandedOutLowestFirst) {
    LogCapture logs;
    AttractorSlots slots;
    AttractorRecord r;
    r.accelerationStrength[0] = 1.0f;
    AttractorSlots::Handle h;
    // Slot 0 belongs to the base attractor and is not handed out, which leaves 127.
    for (uint32_t i = 1; i < 128; ++i) {
        ASSERT_TRUE(slots.add(r, h));
        EXPECT_EQ(h.index, i);
    }
    // The handle starts with a made-up index to show that a failed add leaves it as it was.
    AttractorSlots::Handle untouched{99, nullptr};
    EXPECT_FALSE(slots.add(r, untouched));
    EXPECT_EQ(untouched.index, 99u);
    slots.remove(40);
    ASSERT_TRUE(slots.add(r, h));
    EXPECT_EQ(h.index, 40u);
    // With 5 and 9 both free the lower one is taken, although 9 was given back last.
    slots.remove(5);
    slots.remove(9);
    ASSERT_TRUE(slots.add(r, h));
    EXPECT_EQ(h.index, 5u);

    // Both calls are refused with a log entry: 0 is the base attractor, and 128 is one past the
    // last slot.
    slots.remove(0);
    slots.remove(128);
    EXPECT_TRUE(logs.contains(L"Attempting to remove base attractor."));
    EXPECT_TRUE(logs.contains(L"Attempting to remove an attractor with an index out of bounds."));
    EXPECT_EQ(slots.scratch().movementType, 2);
}

}
