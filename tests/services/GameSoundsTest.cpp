// Objects' sounds through the adapter into the real sound system on a
// recording device.
#include "app/session/SoundSystemGameSounds.h"
#include "core/CrtRandom.h"
#include "core/DataBlock.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "sound/FakeDeviceSoundTest.h"
#include "sound/SoundSystem.h"
#include "support/TempFolder.h"
#include <cwctype>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

class GameSounds : public FakeDeviceSoundTest {
protected:
    void SetUp() override {
        FakeDeviceSoundTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp, so without this check
        // the code below would run on a system that may not exist.
        if (HasFatalFailure())
            return;
        system->setStarted(true);
        sounds = std::make_unique<SoundSystemGameSounds>(*system);
    }
    void TearDown() override {
        // The adapter was built on a reference to the system, so it goes first, before the base
        // class tears down.
        sounds.reset();
        FakeDeviceSoundTest::TearDown();
    }
    // A mono 16-bit WAVE file of 64 samples under Sound/, added to the list.
    // Returns the index of its voice 0 among the device's buffers.
    size_t add(const std::wstring& name, const std::string& file, bool effect = true) {
        // 64 samples of two bytes each make the 128 bytes of data that the header announces.
        const std::wstring asset = writeFile(file, waveHeader(128, 1, 1) + std::string(128, '\x10'));
        // Taken before the sound is added: its buffers are appended to the device's list, so the
        // old size is the index of its first voice.
        const size_t first = device->created.size();
        system->addSound(name, asset, effect);
        return first;
    }
    FakeSoundBuffer* voice(size_t first, int v) { return device->created[first + size_t(v)]; }

    std::unique_ptr<SoundSystemGameSounds> sounds;
};

// The variant is the next random number modulo the number of variants, so the sequence can be
// predicted from the seed.
TEST_F(GameSounds, VariantsFollowTheCRuntimeSequenceAndUnknownNamesDrawNothing) {
    add(L"Step", "s1.wav");
    add(L"Step", "s2.wav");
    add(L"Step", "s3.wav");
    const auto& variants = system->effects().at(L"STEP");
    crtSrand(4242);
    // Asked after seeding on purpose: if an unknown name used up a number, all twelve picks below
    // would be shifted by one.
    EXPECT_EQ(sounds->pickVariant(L"NoSuchSound"), nullptr);
    CrtRandom expected(4242);
    // The two spellings alternate and still share one sequence, as names are matched without
    // regard to case.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(sounds->pickVariant(i % 2 ? L"step" : L"STEP"), variants[size_t(expected.next()) % 3].get()) << i;
}

TEST_F(GameSounds, AVariantPlaysFlatOrPlacedAndAForeignPointerPlaysNothing) {
    const size_t first = add(L"Thud", "thud.wav");
    const void* variant = sounds->pickVariant(L"Thud");
    ASSERT_NE(variant, nullptr);
    sounds->playVariant3D(variant, {3, 4, 5}, 25.0f, 75.0f);
    FakeSoundBuffer* v0 = voice(first, 0);
    EXPECT_TRUE(v0->playing);
    EXPECT_FALSE(v0->looping);
    EXPECT_EQ(v0->parameters.mode, Sound3DParameters::eModeNormal);
    EXPECT_EQ(v0->parameters.position, glm::vec3(3, 4, 5));
    EXPECT_EQ(v0->parameters.minDistance, 25.0f);
    EXPECT_EQ(v0->parameters.maxDistance, 75.0f);

    // Voice 0 is still playing, so the second play of the same variant takes voice 1.
    sounds->playVariantPlain(variant);
    EXPECT_TRUE(voice(first, 1)->playing);
    EXPECT_EQ(voice(first, 1)->parameters.mode, Sound3DParameters::eModeDisabled);

    // The address of an unrelated int: the adapter has to find that it is none of its variants.
    // Voices 2 to 4 staying idle shows that neither call started anything.
    int stranger = 0;
    sounds->playVariantPlain(&stranger);
    sounds->playVariant3D(&stranger, {0, 0, 0}, 1, 2);
    for (int v = 2; v < 5; ++v)
        EXPECT_FALSE(voice(first, v)->playing);
}

TEST_F(GameSounds, PlainPlaysCanWaitForTheLastToEnd) {
    const size_t first = add(L"Grab", "grab.wav");
    EXPECT_FALSE(sounds->playPlain(L"Nothing", true));
    EXPECT_TRUE(sounds->playPlain(L"Grab", true));
    // True although nothing new starts: the result says that the name is known, not that a voice
    // was used.
    EXPECT_TRUE(sounds->playPlain(L"Grab", true));
    EXPECT_FALSE(voice(first, 1)->playing) << "skipped while the first still sounds";
    // With false it does not wait and overlaps the first on the next voice.
    EXPECT_TRUE(sounds->playPlain(L"Grab", false));
    EXPECT_TRUE(voice(first, 1)->playing);
}

TEST_F(GameSounds, StereoTracksPlayOnceOrLoopAndStop) {
    // Added as a track rather than an effect. The two kinds are looked up separately, which is why
    // pickVariant finds nothing under this name.
    const size_t first = add(L"Death", "death.wav", false);
    EXPECT_FALSE(sounds->playStereo(L"Unknown"));
    EXPECT_TRUE(sounds->playStereo(L"Death"));
    EXPECT_TRUE(voice(first, 0)->playing);
    EXPECT_FALSE(voice(first, 0)->looping);
    EXPECT_EQ(sounds->pickVariant(L"Death"), nullptr) << "a track is not an effect";

    EXPECT_TRUE(sounds->isTrackPlaying(L"death"));
    sounds->stopTrack(L"Death");
    EXPECT_FALSE(sounds->isTrackPlaying(L"Death"));
    sounds->playTrackLooping(L"Death");
    EXPECT_TRUE(voice(first, 0)->looping);
    sounds->setTrackVolume(L"Death", 0.5f);
    EXPECT_EQ(voice(first, 0)->volume, -1500);
    EXPECT_FALSE(sounds->isTrackPlaying(L"Unknown"));
}

// Voice numbers start over in each variant, so a number alone would not tell which sound to
// silence. The value returned for a loop has to identify variant and voice together.
TEST_F(GameSounds, EachLoopStopsItsOwnVoiceWhateverVariantItGot) {
    const size_t a = add(L"Fire", "fire1.wav");
    const size_t b = add(L"Fire", "fire2.wav");
    // Seeds whose first draws pick both variants, so both loops share a
    // voice number on different sounds.
    crtSrand(1);
    std::vector<int> loops;
    for (int i = 0; i < 4; ++i) {
        const int loop = sounds->playLooping3D(L"Fire", {1, 0, 0}, 2.0f, 30.0f);
        ASSERT_GE(loop, 0);
        loops.push_back(loop);
    }
    // Counts over both variants with five voices each, so stopping the wrong voice, or two at
    // once, changes the total.
    auto playingCount = [&] {
        int n = 0;
        for (size_t first : {a, b})
            for (int v = 0; v < 5; ++v)
                n += voice(first, v)->playing ? 1 : 0;
        return n;
    };
    ASSERT_EQ(playingCount(), 4);
    for (size_t first : {a, b})
        for (int v = 0; v < 5; ++v)
            if (voice(first, v)->playing)
                EXPECT_TRUE(voice(first, v)->looping);
    for (size_t i = 0; i < loops.size(); ++i) {
        EXPECT_TRUE(sounds->stopVoice(L"fire", loops[i]));
        // Four loops leave 3, 2, 1 and then 0 playing; any other count means that a handle hit
        // something besides its own voice.
        EXPECT_EQ(playingCount(), int(loops.size() - i - 1)) << "loop " << i << " stopped one voice";
    }
    EXPECT_EQ(sounds->playLooping3D(L"Water", {0, 0, 0}, 1, 2), -1);
    EXPECT_FALSE(sounds->stopVoice(L"Water", 0));
    // The result is about the name, so a -1 from a loop that failed to start can be handed back
    // without a check.
    EXPECT_TRUE(sounds->stopVoice(L"Fire", -1)) << "known name, nothing to stop";
}

// The factory yields no device, so Initialize fails. Every call afterwards has to answer as for an
// unknown sound instead of reaching for a device.
TEST(GameSoundsSilent, ASystemNeverStartedHasNoSounds) {
    SoundSystem system([](unsigned& code) -> std::unique_ptr<ISoundDevice> {
        code = 7;
        return nullptr;
    });
    EXPECT_FALSE(system.Initialize());
    system.addSound(L"Grab", L"Sound/Grab.wav", true);
    SoundSystemGameSounds sounds(system);
    EXPECT_FALSE(sounds.isRunning());
    EXPECT_FALSE(sounds.tracksRunning());
    EXPECT_EQ(sounds.pickVariant(L"Grab"), nullptr);
    EXPECT_FALSE(sounds.playPlain(L"Grab", false));
    EXPECT_EQ(sounds.playLooping3D(L"Grab", {0, 0, 0}, 1, 2), -1);
    // No fixture cleans up here, so the shared instance is dropped by hand and not left to later
    // tests.
    DebugOutput::destroyInstance();
}

// Every sound the shipped definitions and biomes name is in the sound list,
// in the section its player looks in (else it silently plays nothing).
TEST(ShippedSounds, EveryNamedSoundIsListed) {
    // Both sides are upper-cased before comparing, since the sound system itself ignores case; a
    // different spelling in the data is no error.
    auto upper = [](std::wstring n) {
        for (wchar_t& c : n)
            c = wchar_t(std::towupper(wint_t(c)));
        return n;
    };
    // Reads the assets in the source tree, so the test covers the real data and not a copy made
    // for it.
    const fs::path assets = fs::path(VORRICK_SOURCE_DIR) / "Assets";
    DataFile list;
    ASSERT_TRUE(list.load((assets / "Sound" / "soundlist.txt").wstring()));
    std::set<std::wstring> effects, tracks;
    // Names under StereoSounds are tracks; those in the other sections count as effects. Keeping
    // them apart catches a sound that is listed but in the wrong section.
    for (const auto& section : list.root->children)
        for (const auto& sound : section->children)
            (section->name == L"StereoSounds" ? tracks : effects).insert(upper(sound->name));

    // key -> the names found under it, in every block of the files of a folder.
    auto gather = [](const fs::path& folder, const std::set<std::wstring>& keys) {
        // Indexed by sound name, with the keys that used it as the value, so a sound named in many
        // files is checked once and a failure can print one of its keys.
        std::map<std::wstring, std::set<std::wstring>> found;
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().extension() == ".txt")
                files.push_back(e.path());
        // A std::function because the lambda calls itself for nested blocks, which needs a named
        // variable to capture.
        std::function<void(DataBlock&)> walk = [&](DataBlock& b) {
            // Set before process, which reports the block's strings through it. Each child block
            // gets its own callback in the recursion.
            b.stringCallback = [&](const std::wstring& k, const std::wstring& v) {
                if (keys.count(k))
                    found[v].insert(k);
            };
            b.process();
            for (auto& child : b.children)
                walk(*child);
        };
        for (const fs::path& f : files) {
            DataFile file;
            // Files that do not load are passed over here. The checks that the results are not
            // empty keep the test from succeeding when nothing was read at all.
            if (file.load(f.wstring()) && file.root)
                walk(*file.root);
        }
        return found;
    };
    // These keys are played as effects, so a name found only among the tracks fails.
    const auto objectSounds = gather(assets / "Data" / "GameObjects",
                                     {L"placementSound", L"removalSound", L"ambientSound", L"stepSound"});
    EXPECT_FALSE(objectSounds.empty());
    for (const auto& [name, keys] : objectSounds)
        EXPECT_TRUE(effects.count(upper(name))) << toNarrow(name) << " (" << toNarrow(*keys.begin()) << ")";
    // Biome ambience is looped as tracks, so here the other section counts.
    const auto biomeTracks = gather(assets / "Data" / "Generation", {L"dayAmbiance", L"nightAmbiance"});
    EXPECT_FALSE(biomeTracks.empty());
    for (const auto& [name, keys] : biomeTracks)
        EXPECT_TRUE(tracks.count(upper(name))) << toNarrow(name);
    // The ambience player uses these two names itself, so the search through the biome data is not
    // relied on to find them.
    for (const wchar_t* name : {L"CaveAmbientDay", L"CaveAmbientNight"})
        EXPECT_TRUE(tracks.count(upper(name))) << toNarrow(name);
}

}  // namespace
