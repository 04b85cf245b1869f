// The ambience layers chosen from the camera's surroundings, on recorded
// tracks.
#include "app/session/AmbiencePlayer.h"
#include "app/session/IAmbienceTracks.h"
#include "world/generation/Biome.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace {

// Starts and stops go into calls in order, volume changes do not, so a test can require that
// nothing restarted while volumes still moved. A volume stays recorded after its track stops; use
// playing to see what sounds.
struct FakeTracks : IAmbienceTracks {
    bool tracksRunning() const override { return running; }
    bool isTrackPlaying(const std::wstring& name) const override { return playing.count(name) != 0; }
    void playTrackLooping(const std::wstring& name) override {
        calls.push_back(L"play " + name);
        playing.insert(name);
    }
    void stopTrack(const std::wstring& name) override {
        calls.push_back(L"stop " + name);
        playing.erase(name);
    }
    void setTrackVolume(const std::wstring& name, float volume) override { volumes[name] = volume; }

    bool running = true;
    std::set<std::wstring> playing;
    std::map<std::wstring, float> volumes;
    std::vector<std::wstring> calls;
};

class Ambience : public ::testing::Test {
protected:
    Ambience() {
        forest.dayAmbiance = L"Birdsong";
        forest.nightAmbiance = L"Crickets";
        desert.dayAmbiance = L"Desert Wind";
        desert.nightAmbiance = L"Desert Night";
        // Day and night share one track here, unlike in the other two biomes.
        peaks.dayAmbiance = L"Mountain Wind";
        peaks.nightAmbiance = L"Mountain Wind";
    }
    // The camera `depth` units below a surface at height 100.
    AmbiencePlayer::Surroundings at(double depth, double timeOfDay, const Biome* first = nullptr,
                                    const Biome* second = nullptr, double secondWeight = 0.0) {
        // A null first biome means the forest. The casts are there because the surroundings hold
        // non-const pointers while the tests pass const ones.
        AmbiencePlayer::Surroundings s;
        s.now = now;
        s.hasPlayerCell = true;
        s.surfaceHeight = 100.0;
        // Height falls as depth grows: depth 10 puts the camera at 90, and -2 puts it at 102,
        // above the ground.
        s.camera = {5.0, 100.0 - depth, 7.0};
        s.timeOfDay = timeOfDay;
        s.biomes.first = const_cast<Biome*>(first ? first : &forest);
        s.biomes.second = const_cast<Biome*>(second);
        s.biomes.firstWeight = 1.0 - secondWeight;
        s.biomes.secondWeight = secondWeight;
        return s;
    }
    // -1 means that no volume was ever set, which no real volume can be mistaken for.
    float volume(const std::wstring& name) { return tracks.volumes.count(name) ? tracks.volumes[name] : -1.0f; }

    Biome forest, desert, peaks;
    FakeTracks tracks;
    AmbiencePlayer player{tracks};
    // Tests move this clock by hand. It starts above 0 so that a new player's first check is due
    // at once.
    double now = 10.0;
};

TEST_F(Ambience, LayersAndVolumesFollowDepthTimeAndBiomes) {
    // Over the first 20 units of depth the biome layers fade out as the cave fades in: at 5 they
    // get 0.75 and 0.25. The heavier biome takes the first layer at full strength, and the other
    // gets twice its weight, so 0.3 gives 0.6 and an even mix would give both 1. Both rules
    // multiply: weight 0.25 at depth 5 gives 0.5 * 0.75 = 0.375.
    const struct {
        const char* what;
        double depth, timeOfDay;
        const Biome* second;
        double secondWeight;
        std::wstring first, secondLayer, cave;
        float firstVolume, secondVolume, caveVolume;
    } cases[] = {
        {"outside by day", -2, 200, nullptr, 0, L"Birdsong", L"", L"", 1, -1, -1},
        {"outside at 160 is night", 0, 160, nullptr, 0, L"Crickets", L"", L"", 1, -1, -1},
        {"ten under at night", 10, 100, nullptr, 0, L"Crickets", L"", L"CaveAmbientNight", 0.5f, -1, 0.5f},
        {"ten under by day is still the night cave", 10, 200, nullptr, 0, L"Birdsong", L"", L"CaveAmbientNight", 0.5f,
         -1, 0.5f},
        {"ten under at exactly 0", 10, 0, nullptr, 0, L"Crickets", L"", L"CaveAmbientDay", 0.5f, -1, 0.5f},
        {"deep inside", 25, 100, nullptr, 0, L"", L"", L"CaveAmbientNight", -1, -1, 1},
        {"blend, first dominant", 0, 200, &desert, 0.3, L"Birdsong", L"Desert Wind", L"", 1, 0.6f, -1},
        {"blend, second dominant", 0, 200, &desert, 0.7, L"Desert Wind", L"Birdsong", L"", 1, 0.6f, -1},
        {"blend, half under", 5, 100, &desert, 0.25, L"Crickets", L"Desert Night", L"CaveAmbientNight", 0.75f, 0.375f,
         0.25f},
    };
    for (const auto& c : cases) {
        FakeTracks fresh;
        AmbiencePlayer p(fresh);
        AmbiencePlayer::Surroundings s = at(c.depth, c.timeOfDay, &forest, c.second, c.secondWeight);
        p.update(s);
        SCOPED_TRACE(c.what);
        auto vol = [&](const std::wstring& n) { return fresh.volumes.count(n) ? fresh.volumes[n] : -1.0f; };
        // From 20 units down the biome tracks stop, but a layer may keep its name, so names are
        // compared only above that depth.
        const bool inside = c.depth >= 20;
        if (!inside) {
            EXPECT_EQ(p.layerName(AmbiencePlayer::eFirstBiome), c.first);
            EXPECT_EQ(p.layerName(AmbiencePlayer::eSecondBiome), c.secondLayer);
        }
        EXPECT_EQ(p.layerName(AmbiencePlayer::eCave), c.cave);
        std::set<std::wstring> expected;
        for (const std::wstring& n : {c.first, c.secondLayer, c.cave})
            if (!n.empty())
                expected.insert(n);
        // Compares whole sets, so a track that should have stayed silent fails the case too.
        EXPECT_EQ(fresh.playing, expected);
        if (!c.first.empty())
            EXPECT_FLOAT_EQ(vol(c.first), c.firstVolume);
        if (!c.secondLayer.empty())
            EXPECT_FLOAT_EQ(vol(c.secondLayer), c.secondVolume);
        if (!c.cave.empty())
            EXPECT_FLOAT_EQ(vol(c.cave), c.caveVolume);
        // 0.0 makes the next check due immediately, so deep down it runs on every update;
        // elsewhere it waits a tenth of a second.
        EXPECT_DOUBLE_EQ(p.getNextCheck(), inside ? 0.0 : now + 0.1);
    }
}

// Two layers with one track would fight over its volume and stop it under each other, so the
// second layer stays empty.
TEST_F(Ambience, ABiomeTrackNamedTwiceIsOneLayer) {
    player.update(at(0, 200, &peaks, &peaks, 0.4));
    EXPECT_EQ(player.layerName(AmbiencePlayer::eFirstBiome), L"Mountain Wind");
    EXPECT_EQ(player.layerName(AmbiencePlayer::eSecondBiome), L"");
    EXPECT_EQ(tracks.calls, std::vector<std::wstring>{L"play Mountain Wind"});
}

TEST_F(Ambience, ChecksWaitForTheIntervalTheCellAndARunningSystem) {
    // Neither refused update may start the 0.1 s wait: the clock stands still until the third one,
    // which has to play at once.
    tracks.running = false;
    player.update(at(0, 200));
    EXPECT_TRUE(tracks.calls.empty());
    tracks.running = true;
    AmbiencePlayer::Surroundings noCell = at(0, 200);
    noCell.hasPlayerCell = false;
    player.update(noCell);
    EXPECT_TRUE(tracks.calls.empty());

    player.update(at(0, 200));
    ASSERT_EQ(tracks.calls, std::vector<std::wstring>{L"play Birdsong"});
    now += 0.05;
    // Night would call for Crickets, but at 10.05 the next check is not due until 10.1.
    player.update(at(0, 100));
    EXPECT_EQ(tracks.calls.size(), 1u) << "within 0.1 s nothing changes";
    now += 0.1;
    player.update(at(0, 200));
    EXPECT_EQ(tracks.calls.size(), 1u) << "a playing layer is not started again";
}

// One player is taken through a whole journey, each step building on the layers the last one left.
TEST_F(Ambience, LayersChangeWithTheWorldAndEndTogether) {
    player.update(at(0, 200, &forest, &desert, 0.3));
    EXPECT_EQ(tracks.playing, (std::set<std::wstring>{L"Birdsong", L"Desert Wind"}));
    // Across the band: the two trade places and neither restarts.
    now += 0.1;
    tracks.calls.clear();
    // The desert now weighs 0.6 and takes the first layer. The forest's 0.4 doubles to 0.8, which
    // reaches its track as a volume change only.
    player.update(at(0, 200, &forest, &desert, 0.6));
    EXPECT_TRUE(tracks.calls.empty());
    EXPECT_EQ(player.layerName(AmbiencePlayer::eFirstBiome), L"Desert Wind");
    EXPECT_FLOAT_EQ(volume(L"Birdsong"), 0.8f);

    // Nightfall: both day tracks give way.
    now += 0.1;
    player.update(at(0, 100, &desert));
    EXPECT_EQ(tracks.playing, std::set<std::wstring>{L"Desert Night"});

    // Into a cave and deep: the biome stops but keeps its name, and the
    // check repeats every frame until the camera climbs.
    now += 0.1;
    player.update(at(30, 100, &desert));
    EXPECT_EQ(tracks.playing, std::set<std::wstring>{L"CaveAmbientNight"});
    EXPECT_EQ(player.layerName(AmbiencePlayer::eFirstBiome), L"Desert Night");
    // Far less than the usual wait: this update counts only because the deep check left the next
    // one due at once.
    now += 0.01;
    // At depth 4 the cave gets 4 / 20 = 0.2 and the biome the remaining 0.8; the kept name must
    // not prevent the track from starting again.
    player.update(at(4, 100, &desert));
    EXPECT_EQ(tracks.playing, (std::set<std::wstring>{L"CaveAmbientNight", L"Desert Night"}));
    EXPECT_FLOAT_EQ(volume(L"CaveAmbientNight"), 0.2f);
    EXPECT_FLOAT_EQ(volume(L"Desert Night"), 0.8f);
    // Out again: the cave stops.
    now += 0.1;
    player.update(at(-1, 100, &desert));
    EXPECT_EQ(tracks.playing, std::set<std::wstring>{L"Desert Night"});
    EXPECT_EQ(player.layerName(AmbiencePlayer::eCave), L"");

    now += 0.1;
    // Both biome layers and the cave sound together here, so stop has to end each of them.
    player.update(at(10, 100, &forest, &desert, 0.5));
    player.stop();
    EXPECT_TRUE(tracks.playing.empty());
    for (int layer = 0; layer < AmbiencePlayer::eLayerCount; ++layer)
        EXPECT_EQ(player.layerName(AmbiencePlayer::Layer(layer)), L"");
    // Without this an update right after stop could be held back by the old deadline.
    EXPECT_EQ(player.getNextCheck(), 0.0);
}

// Coordinates wrap at 32 and lose their fraction, and each step in z moves 34 entries on. For
// (70.25, 33.5), x becomes 70 - 64 = 6 and z becomes 1, which gives 34 + 6 = 40.
TEST(AmbienceColumns, TheCameraColumnIndexesTheCellsHeightTable) {
    const struct {
        double x, z;
        int index;
    } cases[] = {{0, 0, 0}, {5.5, 0, 5}, {0, 1, 34}, {31.9, 31.9, 31 * 34 + 31}, {32, 64, 0}, {70.25, 33.5, 34 + 6}};
    for (const auto& c : cases)
        EXPECT_EQ(AmbiencePlayer::columnIndexAt(c.x, c.z), c.index) << c.x << ", " << c.z;
}

}  // namespace
