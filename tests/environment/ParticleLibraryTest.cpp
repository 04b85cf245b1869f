/*
 * Writes small particle text files to a temporary folder, has the library read them, and checks
 * the three things it derives: definitions, the fixed-size record table and the texture atlas
 * groups. Files must be written before build() runs, because the results are read straight after
 * it. The remaining tests need no files: they check the index arithmetic of the particle ring and
 * replay its sort schedules on the CPU, comparing the results with a plain sorted order or with
 * the unblocked network.
 */
#include "environment/ParticleLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "environment/ParticleRing.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Members are constructed in declaration order and destroyed in reverse, so the log capture is in
// place before the library exists and outlasts it.
class ParticleLibraryTest : public ::testing::Test {
protected:
    // A particle file: its kinds inside one outer block.
    void write(const std::string& relative, const std::string& kinds, bool wrap = true) {
        // The relative path needs a subfolder, since files lying directly in the root are skipped
        // by the library.
        const auto path = folder.path / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // build() reads it. With wrap false the text goes out without the outer block, which lets
        // a test write a malformed file.
        std::ofstream(path) << (wrap ? "Particles\n{\n" + kinds + "}\n" : kinds);
    }
    void build() { library.build(folder.path.wstring()); }

    LogCapture logs;
    TempFolder folder;
    ParticleLibrary library;
};

TEST_F(ParticleLibraryTest, DefinitionsReadTheirKeys) {
    // Key order inside Spark matters: a start age of 0 is replaced by the maxAge read so far. The
    // fading key precedes maxAge and stays 0, while the shrinking key follows it and becomes 2.
    write("A/a.txt",
          "Spark\n{\n\tageToStartFading = 0\n\tmaxAge = 2\n\tageToStartShrinking = 0\n\trotationSpeed = 180\n"
          "\taddColor = <255, 128, 0>\n\tblendType = \"default\"\n\ttextureSize = 64\n}\n"
          "Puff\n{\n\tmaxAge = 1\n\torientation = \"locked\"\n\tswitchTo = \"Spark\"\n}\n"
          "Spark\n{\n\tmaxAge = 9\n}\n"
          "Lost\n{\n\tswitchTo = \"Nobody\"\n}\n");
    write("loose.txt", "Ignored\n{\n}\n");  // files directly in the folder are not read
    build();
    const auto& defs = library.getDefinitions();
    // Four kinds from a.txt, the repeated Spark included, plus the fallback definition at index 0.
    ASSERT_EQ(defs.size(), 5u);
    const ParticleDefinition* spark = library.getParticle(L"Spark");
    EXPECT_EQ(spark, defs[1].get());                 // the first of a name wins
    EXPECT_FLOAT_EQ(spark->ageToStartFading, 0.0f);  // copied before maxAge was read
    EXPECT_FLOAT_EQ(spark->ageToStartShrinking, 2.0f);
    // 180 degrees in the file become pi radians.
    EXPECT_NEAR(spark->rotationSpeed, 3.1415927f, 1e-5f);
    // Colours are scaled from bytes to fractions: 128 / 255 = 0.50196.
    EXPECT_NEAR(spark->addColor.y, 0.5019608f, 1e-6f);
    // Writing "default" gives blend 1, whereas leaving the key out, as Puff does, gives 0.
    EXPECT_EQ(spark->blend, 1);
    EXPECT_EQ(library.getParticle(L"Puff")->blend, 0);
    EXPECT_EQ(library.getRecords()[2].orientation, 1);
    // Puff's target has two candidates, at 1 and 3. Switch targets resolve to the later one
    // although getParticle returns the earlier, so the two lookups must not be merged.
    EXPECT_EQ(library.getRecords()[2].switchIndex, 3);  // the last match wins
    // A target that names no kind leaves index 0.
    EXPECT_EQ(library.getRecords()[4].switchIndex, 0);
    // The record table has its full size however few kinds were read.
    EXPECT_EQ(library.getRecords().size(), ParticleLibrary::kRecordCount);

    // An unknown name yields the fallback definition and a log line, not null.
    EXPECT_EQ(library.getParticle(L"Ignored"), defs[0].get());
    EXPECT_TRUE(logs.contains(L"Attempting to access nonexistant particle.  Particle name is: Ignored"));
    EXPECT_FLOAT_EQ(defs[0]->scaling.x, 0.001f);
}

TEST_F(ParticleLibraryTest, AtlasPacksCellsBySize) {
    std::string text;
    // One more than the 4 x 4 cells of size 64 that fit in a slice, to force a second slice.
    for (int i = 0; i < 17; ++i)
        text += "Small" + std::to_string(i) + "\n{\n\ttextureSize = 64\n\ttextureName = \"s" + std::to_string(i) +
                ".tga\"\n}\n";
    text += "Big\n{\n\ttextureName = \"big.tga\"\n}\n";
    write("A/a.txt", text);
    build();
    // The null texture and "big" are 256: one each per slice; sixteen 64s
    // fill a slice and the seventeenth starts another.
    const auto& groups = library.getGroups();
    // Two groups of 64 and then two of 256: smaller cells come first, although the null texture
    // belongs to the fallback kind at index 0.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].cellSize, 64u);
    EXPECT_EQ(groups[0].capacity, 16u);
    EXPECT_EQ(groups[0].count(), 16u);
    EXPECT_EQ(groups[1].count(), 1u);
    EXPECT_EQ(groups[2].cellSize, 256u);
    EXPECT_EQ(groups[2].capacity, 1u);
    EXPECT_EQ(groups[3].count(), 1u);

    const ParticleLibraryRecord& fifth = library.getRecords()[library.getParticle(L"Small5")->libraryIndex];
    // Cell 5 in rows of four is column 1, row 1, so both offsets are 1 / 4.
    EXPECT_FLOAT_EQ(fifth.textureRect[0], 0.25f);
    EXPECT_FLOAT_EQ(fifth.textureRect[1], 0.25f);
    // The rectangle spans 99% of its cell: 0.25 * 0.99 = 0.2475.
    EXPECT_NEAR(fifth.textureRect[2] - fifth.textureRect[0], 0.2475f, 1e-6f);
    EXPECT_EQ(fifth.atlasSlice, 0);
    EXPECT_EQ(library.getRecords()[library.getParticle(L"Small16")->libraryIndex].atlasSlice, 1);
    EXPECT_NEAR(library.getRecords()[0].textureRect[2], 0.99f, 1e-6f);
}

TEST_F(ParticleLibraryTest, BadSizesMismatchesAndBrokenFilesAreRefused) {
    write("A/a.txt",
          "Zero\n{\n\ttextureSize = 0\n\ttextureName = \"z.tga\"\n}\n"
          "Negative\n{\n\ttextureSize = -64\n\ttextureName = \"n.tga\"\n}\n"
          "Shared\n{\n\ttextureSize = 128\n\ttextureName = \"z.tga\"\n}\n");
    write("B/b.txt", "Broken\nno brace here\n", false);
    write("C/c.txt", "Later\n{\n}\n");
    build();
    // Zero and negative sizes both fall back to 256.
    EXPECT_EQ(library.getParticle(L"Zero")->textureSize, 256);  // never 0: the atlas divides by it
    EXPECT_EQ(library.getParticle(L"Negative")->textureSize, 256);
    // Zero has already registered z.tga at 256, so Shared's 128 for the same texture is the single
    // mismatch.
    EXPECT_EQ(logs.count(L"Mismatch for particle size parsing particle texture:"), 1);
    EXPECT_TRUE(logs.contains(L"Failed to successfully parse gameobjects.txt!"));
    // The fallback plus the three kinds from A. Later, in folder C, is absent because B failed
    // before it.
    EXPECT_EQ(library.getDefinitions().size(), 4u);  // loading stopped at the broken file
    for (const ParticleAtlasGroup& g : library.getGroups())
        EXPECT_GT(g.capacity, 0u);
}

TEST_F(ParticleLibraryTest, MoreKindsThanTheShadersSeeAreRefused) {
    std::string text;
    for (int i = 0; i < 520; ++i)
        text += "K" + std::to_string(i) + "\n{\n}\n";
    write("A/a.txt", text);
    build();
    // The fallback takes one record, so of 520 kinds only 511 fit in the 512 and the other 9 are
    // each refused with a log line.
    EXPECT_EQ(library.getDefinitions().size(), ParticleLibrary::kRecordCount);
    EXPECT_EQ(library.getRecords().size(), ParticleLibrary::kRecordCount);
    EXPECT_EQ(logs.count(L"Particle library is full"), 9);
}

TEST(ParticleRing, FirstIndexWrapsInsideTheRing) {
    struct Case {
        uint32_t first, n, expected;
    };
    // The cases cover passing the end (16380 + 8 = 16388, which wraps to 4), landing exactly on it
    // (16376 + 8 gives 0), and not reaching it.
    for (const Case& c : {Case{16380, 8, 4}, Case{16376, 8, 0}, Case{0, 512, 512}, Case{16383, 1, 0}})
        EXPECT_EQ(ParticleRing::advance(c.first, c.n, 16384), c.expected) << c.first << "+" << c.n;
}

// Running every step on a reversed list must sort it: the schedule is a
// complete bitonic network, not a subset of one.
TEST(ParticleRing, BitonicStepsSortFully) {
    // Counts are powers of two, which keeps the partner index i ^ j inside the list.
    for (uint32_t count : {16u, 1024u, 16384u}) {
        std::vector<uint32_t> keys(count);
        // 7919 is odd and so shares no factor with the count: the keys are a scrambled permutation
        // of 0 to count - 1, without duplicates.
        for (uint32_t i = 0; i < count; ++i)
            keys[i] = (i * 7919u) % count;
        for (auto [j, k] : ParticleRing::bitonicSteps(count))
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t l = i ^ j;
                // Each pair turns up twice, once from either end; only the lower index acts, or
                // the second visit could undo the first.
                if (l <= i)
                    continue;
                // The direction alternates between runs of k entries. In the last merge k equals
                // the count, so the bit is clear for every index and the whole list ascends.
                const bool ascending = (i & k) == 0;
                if ((keys[i] > keys[l]) == ascending)
                    std::swap(keys[i], keys[l]);
            }
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << count;
    }
    // 16384 is 2 to the 14th, and merge number m takes m steps: 14 * 15 / 2 = 105.
    EXPECT_EQ(ParticleRing::bitonicSteps(16384).size(), 105u);
}

// Run as blocks in shared memory, the sort must compare the same pairs in
// the same order as the whole network, so equal keys end in the same places:
// a payload beside each key shows where every entry went.
TEST(ParticleRing, BlockedDispatchesMatchTheWholeNetwork) {
    using Entry = std::pair<uint32_t, uint32_t>;  // key, payload
    // Sorts the opposite way to the test above. The strict comparisons leave equal keys in place,
    // so payloads move only when the pair order demands it.
    auto exchange = [](std::vector<Entry>& list, uint32_t i, uint32_t l, uint32_t k) {
        const bool descending = (i & k) == 0;
        if (descending ? list[i].first < list[l].first : list[i].first > list[l].first)
            std::swap(list[i], list[l]);
    };
    auto step = [&](std::vector<Entry>& list, uint32_t j, uint32_t k) {
        for (uint32_t i = 0; i < list.size(); ++i)
            if ((i ^ j) > i)
                exchange(list, i, i ^ j, k);
    };
    struct Case {
        uint32_t count, block;
        size_t dispatches;
    };
    // For 16 in blocks of 4, one dispatch covers k = 2 and 4, k = 8 needs one wide step and a
    // block run, and k = 16 two wide steps and a block run: 1 + 2 + 3 = 6.
    for (const Case& c : {Case{16, 4, 6}, Case{1024, 64, 15}, Case{16384, 4096, 6}, Case{65536, 4096, 15},
                          Case{4096, 4096, 1}, Case{2048, 4096, 1}, Case{8, 1, 6}}) {
        std::vector<Entry> whole(c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            whole[i] = {(i * 7919u) % (c.count / 4 + 1), i};  // many equal keys
        std::vector<Entry> blocked = whole;
        for (auto [j, k] : ParticleRing::bitonicSteps(c.count))
            step(whole, j, k);

        const auto dispatches = ParticleRing::blockedBitonicDispatches(c.count, c.block);
        // A block of 1 could hold no pair and a block above the count would index past the list,
        // so both are brought into range.
        const uint32_t block = std::clamp(c.block, 2u, c.count);
        for (auto [j, k] : dispatches) {
            // A nonzero j is one step whose pairs span blocks; j = 0 stands for a run of steps
            // that stay inside blocks.
            if (j != 0) {
                EXPECT_GE(j, block) << "a step inside a block dispatched alone";
                step(blocked, j, k);
                continue;
            }
            // Up to the block size the run does every merge from 2 to k; beyond it, only the tail
            // of merge k. With blocks of 4, k = 4 gives distances 1, 2, 1, and k = 8 gives 2, 1,
            // its distance 4 having been dispatched alone.
            for (uint32_t kk = k > block ? k : 2; kk <= k; kk *= 2)
                for (uint32_t jj = std::min(kk, block) / 2; jj > 0; jj /= 2)
                    for (uint32_t base = 0; base < c.count; base += block)
                        for (uint32_t i = base; i < base + block; ++i)
                            if ((i ^ jj) > i)
                                exchange(blocked, i, i ^ jj, kk);
        }
        // Compares payloads as well as keys, so a different order of exchanges among equal keys
        // fails even when the keys are sorted.
        EXPECT_EQ(blocked, whole) << c.count << " in blocks of " << c.block;
        EXPECT_TRUE(std::is_sorted(whole.begin(), whole.end(), [](const Entry& a, const Entry& b) {
            return a.first > b.first;
        })) << c.count;
        EXPECT_EQ(dispatches.size(), c.dispatches) << c.count << " in blocks of " << c.block;
    }
}

}
