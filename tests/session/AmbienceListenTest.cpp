// The world's ambience as a player hears it: the real playing state on the
// in-process host, the shipped generator and sounds, and the sound system
// on OpenAL Soft's loopback device, whose mix the test reads.
#include "Platform/Sound/OpenALDevice.h"
#include "core/StringUtils.h"
#include "gameplay/Player.h"
#include "session/PlayingWorldFixture.h"
#include "sound/Sound.h"
#include "sound/SoundSystem.h"
#include "world/generation/Biome.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Terrain.h"
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr int kRate = 44100;

class AmbienceListen : public PlayingWorldFixture {
protected:
    void SetUp() override {
        config.fallbackDirectory = (std::filesystem::path(VORRICK_RUN_DIR) / "Assets").wstring();
        sound = std::make_unique<SoundSystem>([this](unsigned& code) -> std::unique_ptr<ISoundDevice> {
            auto device = OpenALDevice::openLoopback(kRate, code);
            loopback = device.get();
            return device;
        });
        if (!sound->Initialize() || !loopback)
            GTEST_SKIP() << "no loopback device";
        sound->loadSoundList();
        sound->setStarted(true);
        globals->soundSystem = sound.get();
    }
    ~AmbienceListen() override {
        // The world's sounds go before the system they play on.
        state.reset();
        globals->soundSystem = nullptr;
    }

    // The loudness of the next `frames` of the mix, both channels together.
    double loudness(int frames) {
        std::vector<int16_t> s(size_t(frames) * 2);
        loopback->renderSamples(s.data(), frames);
        double sum = 0.0;
        for (int16_t v : s)
            sum += double(v) * v;
        return std::sqrt(sum / double(s.size()));
    }

    std::unique_ptr<SoundSystem> sound;
    OpenALDevice* loopback = nullptr;
};

}  // namespace

// Standing in a biome, its track plays: the loopback device hears it, and
// hears nothing once that track is stopped.
TEST_F(AmbienceListen, TheBiomeUnderThePlayerIsHeard) {
    enter(localSession(L"Meadow"));
    ASSERT_TRUE(runUntilEntered()) << "the world did not load";
    Terrain* terrain = state->getSession()->getTerrain();
    ASSERT_NE(terrain, nullptr);

    // The tracks of the biome where the player stands, by day and by night.
    // Both may play at once while the one crossfades into the other.
    std::vector<Sound*> heard;
    std::vector<std::wstring> others;  // the tracks of the neighbour biome and the caves
    std::wstring biome;
    ASSERT_TRUE(runUntil(
        [&] {
            const glm::dvec3 at = state->getPlayer()->getPosition(true);
            const BiomeWeights around = terrain->getGenerator().getBiomes(24.0 * at.x, 24.0 * at.z);
            const Biome* here = around.dominant();
            if (!here)
                return false;
            others = {L"CaveAmbientDay", L"CaveAmbientNight"};
            for (const Biome* b : {around.first, around.second})
                if (b && b != here)
                    others.insert(others.end(), {b->dayAmbiance, b->nightAmbiance});
            biome = here->dayAmbiance + L" / " + here->nightAmbiance;
            heard.clear();
            for (const std::wstring& track : {here->dayAmbiance, here->nightAmbiance})
                if (Sound* s = track.empty() ? nullptr : sound->getStereoSound(track); s && s->isVoicePlaying(0))
                    heard.push_back(s);
            return !heard.empty();
        },
        120.0))
        << "no track of the biome here (" << toNarrow(biome) << ") plays";

    // Only the biome's own tracks are left to hear.
    for (const std::wstring& track : others)
        if (Sound* s = track.empty() ? nullptr : sound->getStereoSound(track);
            s && std::find(heard.begin(), heard.end(), s) == heard.end())
            s->stopAll();
    loudness(4096);  // past the voice's start
    const double playing = loudness(16384);
    EXPECT_GT(playing, 20.0) << "the biome's track is silent in the mix";
    for (Sound* s : heard)
        s->stopAll();
    loudness(4096);
    EXPECT_LT(loudness(16384), playing / 4.0) << "what was heard was not the biome's track";
}
