// Listening through OpenAL Soft's loopback device: what the mixer renders
// for placed, flat, paused and streamed voices, and the content's Ogg files.
#include "Platform/Sound/OpenALDevice.h"
#include "SoundSystemTest.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "support/TempFolder.h"
#include "sound/SoundSystem.h"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Used for both the loopback device and the generated samples, so one rendered frame stands for
// one source frame and byte offsets can be predicted.
constexpr int kRate = 44100;
// The mixer dithers its 16-bit output: silence is within a step or so of 0.
constexpr double kDitherLevel = 4.0;

struct Levels {
    double left = 0, right = 0;
};

// Runs the sound system on a real OpenAL mixer that produces samples only when a test asks for
// them, so time passes in exact frame counts instead of by the clock.
class SoundListen : public SoundSystemTest {
protected:
    std::unique_ptr<ISoundDevice> openDevice(unsigned& code) override {
        auto d = OpenALDevice::openLoopback(kRate, code);
        loopback = d.get();
        return d;
    }
    void SetUp() override {
        SoundSystemTest::SetUp();
        // Skips rather than fails, because a machine without a usable loopback device says nothing
        // about the sound system.
        if (!system->Initialize() || !loopback)
            GTEST_SKIP() << "no loopback device: " << log;
    }

    // A mono 16-bit sine of one second at 44.1 kHz, amplitude 0.5.
    std::wstring writeSine(const std::string& name, int channels = 1) {
        const uint32_t frames = kRate;
        const uint32_t bytes = frames * 2u * static_cast<uint32_t>(channels);
        std::string h = waveHeader(bytes, static_cast<uint16_t>(channels), 1, kRate,
                                   kRate * 2u * static_cast<uint32_t>(channels), static_cast<uint16_t>(2 * channels));
        for (uint32_t i = 0; i < frames; ++i) {
            // 441 Hz: a whole number of periods, so a looping buffer is seamless.
            const int16_t v = static_cast<int16_t>(std::lround(16383.0 * std::sin(2.0 * M_PI * 441.0 * i / kRate)));
            // The same sample goes to each channel, so a stereo file carries identical left and
            // right signals.
            for (int c = 0; c < channels; ++c)
                h.append(reinterpret_cast<const char*>(&v), 2);
        }
        return writeFile(name, h);
    }

    // Advances the mixer by the given number of frames and returns them interleaved, left then
    // right, hence two values per frame.
    std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        loopback->renderSamples(out.data(), frames);
        return out;
    }
    // Takes the root mean square per channel over freshly rendered audio, so the call also moves
    // playback on. frames must be above zero, or the division yields NaN.
    Levels rms(int frames) {
        const std::vector<int16_t> s = render(frames);
        Levels l;
        for (size_t i = 0; i < s.size(); i += 2) {
            l.left += double(s[i]) * s[i];
            l.right += double(s[i + 1]) * s[i + 1];
        }
        l.left = std::sqrt(l.left / frames);
        l.right = std::sqrt(l.right / frames);
        return l;
    }

    OpenALDevice* loopback = nullptr;
    glm::dvec3 camera{0.0};
};
}

TEST_F(SoundListen, ASourceOnTheRightIsLouderOnTheRightAndSilentBeyondItsRange) {
    system->addSound(L"TONE", writeSine("tone.wav"), true);
    Sound* s = system->getSound(L"Tone");
    ASSERT_NE(s, nullptr);
    s->cameraPosition = &camera;
    // With the camera at the origin, the source sits 3 units along +x, which the listener must
    // hear on the right.
    ASSERT_EQ(s->play3D(true, glm::dvec3(3, 0, 0), glm::vec3(0), 1.0f, 100.0f), 0);
    render(2048);  // past the start-up fade
    const Levels right = rms(8192);
    EXPECT_GT(right.right, 100.0);
    EXPECT_GT(right.right, 1.5 * right.left) << right.left << " " << right.right;
    s->stopAll();

    ASSERT_GE(s->play3D(true, glm::dvec3(-3, 0, 0), glm::vec3(0), 1.0f, 100.0f), 0);
    render(2048);
    const Levels left = rms(8192);
    EXPECT_GT(left.left, 1.5 * left.right);
    s->stopAll();

    // 150 units away with a maximum distance of 100: the voice still starts, but nothing above the
    // dither may be heard.
    ASSERT_GE(s->play3D(true, glm::dvec3(0, 0, 150), glm::vec3(0), 1.0f, 100.0f), 0);
    render(2048);
    const Levels far = rms(8192);
    EXPECT_LT(far.left + far.right, kDitherLevel) << "beyond the maximum distance";
}

TEST_F(SoundListen, VolumeHalfIsTheConvertedLevel) {
    system->addSound(L"TONE", writeSine("tone.wav"), true);
    Sound* s = system->getSound(L"TONE");
    ASSERT_EQ(s->play(), 0);
    render(4096);
    const Levels full = rms(16384);
    s->stopAll();
    ASSERT_GT(full.left, 100.0);
    // Set while no voice plays, so the level must be picked up by the next start.
    s->setVolume(0.5f);
    ASSERT_EQ(s->play(), 0);
    render(4096);
    const Levels half = rms(16384);
    // The converted volume is in hundredths of a decibel, and amplitude is 10^(dB/20), hence the
    // 2000. For 0.5 the conversion gives -1500, so the ratio is 10^-0.75, about 0.178.
    const double expected = std::pow(10.0, Sound::toDirectSoundVolume(0.5f) / 2000.0);
    EXPECT_NEAR(half.left / full.left, expected, expected * 0.01);
    EXPECT_NEAR(half.right / full.right, expected, expected * 0.01);
}

TEST_F(SoundListen, PauseAndResumeKeepTheOffset) {
    SoundWaveFormat f;
    f.channels = 2;
    f.bitsPerSample = 16;
    f.samplesPerSec = kRate;
    f.blockAlign = 4;
    const uint32_t bytes = kRate * 4;
    std::unique_ptr<ISoundBuffer> b = loopback->createBuffer(f, bytes, SoundBufferCaps{});
    ASSERT_NE(b, nullptr);
    void* data = nullptr;
    ASSERT_TRUE(b->lock(0, bytes, &data));
    auto* samples = static_cast<int16_t*>(data);
    // Samples run from 8000 to 8999 and never come near zero, so playing audio cannot be mistaken
    // for silence.
    for (uint32_t i = 0; i < bytes / 2; ++i)
        samples[i] = static_cast<int16_t>(8000 + (i % 1000));
    ASSERT_TRUE(b->unlock(0, bytes));
    ASSERT_TRUE(b->play(false));
    render(10000);
    ASSERT_TRUE(b->stop());
    EXPECT_FALSE(b->isPlaying());
    uint32_t paused = 0;
    ASSERT_TRUE(b->getCurrentPosition(paused));
    // 10000 frames of 4 bytes put the cursor near byte 40000; the tolerance of 64 bytes is 16
    // frames.
    EXPECT_NEAR(double(paused), 10000.0 * 4, 64.0);
    render(256);  // the mixer's short fade-out
    const Levels silent = rms(4096);
    EXPECT_LT(silent.left + silent.right, kDitherLevel);
    // Over 4000 frames were rendered since the stop, yet the offset must not have moved by a
    // single byte.
    uint32_t still = 0;
    b->getCurrentPosition(still);
    EXPECT_EQ(still, paused);
    // No position is set before this start, so the buffer itself must resume. The cursor should
    // end near 40000 + 16384 = 56384, well inside the 176400-byte buffer.
    ASSERT_TRUE(b->play(false));
    const Levels resumed = rms(4096);
    EXPECT_GT(resumed.left, 1000.0);
    uint32_t after = 0;
    b->getCurrentPosition(after);
    EXPECT_NEAR(double(after), double(paused) + 4096.0 * 4, 64.0) << "went on from where it stopped";
}

TEST_F(SoundListen, TheContentsOggFilesDecodeAndTheMusicStreamsWithoutAGap) {
    const fs::path content = fs::path(VORRICK_RUN_DIR) / "Assets" / "Sound";
    ASSERT_TRUE(fs::exists(content / "soundlist.txt"));
    fs::create_directories(folder.path / "Sound");
    // The shipped files are copied into the test's temporary folder, keeping their names, because
    // the list is loaded from there.
    for (const auto& e : fs::directory_iterator(content))
        fs::copy(e.path(), folder.path / "Sound" / e.path().filename());
    system->loadSoundList();
    EXPECT_EQ(log.find("not found!"), std::string::npos) << log;
    for (const wchar_t* name : {L"Click1", L"Click2", L"MouseOver", L"Countdown", L"ChatReceive", L"InventoryFull",
                                L"StepStone", L"DefaultPlacementSound", L"DefaultRemoveSound", L"DefaultCraftSound"})
        EXPECT_NE(system->getSound(name), nullptr) << toNarrow(name);
    for (const wchar_t* name : {L"GameIntro", L"Spawn", L"Death", L"Music", L"CaveAmbientDay", L"CaveAmbientNight",
                                L"Birdsong", L"Desert Wind"})
        EXPECT_NE(system->getStereoSound(name), nullptr) << toNarrow(name);

    Sound* music = system->getStereoSound(L"Music");
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->streamed) << "longer than its buffer";
    ASSERT_EQ(music->playStereo(true), 0);
    // Twice the file (12 s) plays: across both halves of the ring and the
    // file's own end, the sound thread's refill runs between blocks.
    const int block = 2205;
    int longestSilence = 0, run = 0;
    double energy = 0;
    // 24 * 44100 / 2205 gives 480 blocks of 50 ms each.
    for (int b = 0; b < 24 * kRate / block; ++b) {
        const std::vector<int16_t> s = render(block);
        for (size_t i = 0; i < s.size(); i += 2) {
            // Silence as the dithering mixer renders it.
            const bool quiet = std::abs(s[i]) <= kDitherLevel && std::abs(s[i + 1]) <= kDitherLevel;
            // The count lives outside both loops, so a gap that straddles two blocks is measured
            // whole.
            run = quiet ? run + 1 : 0;
            // The first block is left out because the start-up fade is quiet by nature.
            if (b > 0)
                longestSilence = std::max(longestSilence, run);
            energy += std::abs(s[i]);
        }
        // No sound thread was started here, so the test refills the ring by hand after each block,
        // well before the cursor can cross a half.
        music->updateStream();
    }
    EXPECT_TRUE(music->isVoicePlaying(0));
    // 16 frames are about 0.36 ms at 44.1 kHz.
    EXPECT_LT(longestSilence, 16) << "a run of silent frames in a looping stream";
    EXPECT_GT(energy, 1e6);
}
