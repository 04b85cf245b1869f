// Sound mixing and the sound thread's cost, on OpenAL Soft's loopback device
// (the mixer runs on the calling thread, so wall time is its CPU time).
// Prints voices mixed per second of wall time and the CPU of one cycle of
// the sound thread with 32 voices playing and a streamed track refilling.
#include "Platform/Sound/OpenALDevice.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "sound/SoundSystem.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr int kRate = 44100;
constexpr int kBlock = 1024;

// CPU time charged to the calling thread alone, so sleeping and other threads' work don't count.
// Only the difference between two readings on the same thread is meaningful.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Builds a one-second mono 16-bit PCM WAV in memory, then writes it in one go. A whole-number
// frequency makes the clip end on a complete cycle, so its end meets its start without a jump.
void writeSine(const fs::path& path, double frequency) {
    const uint32_t frames = kRate;
    std::string h = "RIFF";
    auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out the first 8 bytes of the 44-byte header: 36 + 44100 * 2 = 88236.
    // Fields are appended in host byte order, which must be little-endian for a valid WAV.
    u32(36 + frames * 2);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    h += "data";
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = static_cast<int16_t>(std::lround(6000.0 * std::sin(2.0 * M_PI * frequency * i / kRate)));
        h.append(reinterpret_cast<const char*>(&v), 2);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // caller registers it.
    std::ofstream(path, std::ios::binary) << h;
}
}

int main() {
    DebugOutput::getInstance()->setOwnerThread();
    DebugOutput::getInstance()->setDebuggerSink([](const std::wstring&) {});
    // The process id keeps concurrent runs out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("vorrick_sound_bench_" + std::to_string(getpid()));
    fs::create_directories(folder / "Sound");
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.fallbackDirectory = toWide(folder.string());
    // The global points at a local, so config must outlive every read made through it.
    EngineGlobals::getInstance()->gameConfig = &config;
    fs::copy_file(fs::path(VORRICK_RUN_DIR) / "Assets" / "Sound" / "Music.ogg", folder / "Sound" / "Music.ogg");

    // Non-owning view of the device handed over by the factory below; usable only while that
    // device is alive.
    OpenALDevice* loopback = nullptr;
    SoundSystem sounds([&](unsigned& code) -> std::unique_ptr<ISoundDevice> {
        auto d = OpenALDevice::openLoopback(kRate, code);
        loopback = d.get();
        return d;
    });
    if (!sounds.Initialize() || !loopback) {
        std::printf("no loopback device\n");
        return 1;
    }
    // Eight mono effects of five voices each: up to 40 voices.
    std::vector<Sound*> effects;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "tone" + std::to_string(i) + ".wav";
        writeSine(folder / "Sound" / name, 220.0 + 55.0 * i);
        sounds.addSound(L"TONE" + std::to_wstring(i), toWide("Sound/" + name), true);
        effects.push_back(sounds.getSound(L"TONE" + std::to_wstring(i)));
    }
    sounds.addSound(L"MUSIC", L"Sound/Music.ogg", false);
    Sound* music = sounds.getStereoSound(L"MUSIC");

    // Interleaved stereo: two samples for each of the kBlock frames.
    std::vector<int16_t> out(kBlock * 2);
    std::printf("sound mixing on the loopback device, %d Hz stereo, blocks of %d frames\n", kRate, kBlock);
    for (int voices : {1, 8, 32, 40}) {
        // Clears the previous round's voices so that counts don't add up across rounds.
        for (Sound* s : effects)
            s->stopAll();
        for (int v = 0; v < voices; ++v) {
            const double angle = 2.0 * M_PI * v / voices;
            // Voices are spread evenly on a circle of radius 8, five to an effect: v = 0 to 4 use
            // effect 0 and v = 39 uses effect 7. More than 40 voices would index past the vector.
            effects[static_cast<size_t>(v / 5)]->play3D(true, glm::dvec3(8 * std::cos(angle), 0, 8 * std::sin(angle)),
                                                        glm::vec3(0), 1.0f, 100.0f);
        }
        // Integer division gives 430 whole blocks, about 9.98 s, which is why audio is recomputed
        // from the block count below.
        const int blocks = 10 * kRate / kBlock;  // ten seconds of audio
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
            loopback->renderSamples(out.data(), kBlock);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double audio = double(blocks) * kBlock / kRate;
        // For example, 32 voices over 9.98 s of audio mixed in 0.1 s gives about 100x real time
        // and 3195 voice-seconds per second.
        std::printf("  %2d voices: %.1f s of audio in %.3f s: %.0fx real time, %.0f voice-seconds mixed per second\n",
                    voices, audio, wall, audio / wall, voices * audio / wall);
    }

    // 32 voices placed and moving with the camera, the music streaming: the
    // sound thread's cycle, with 150 ms of audio mixed between cycles so the
    // ring's halves change as they would.
    for (Sound* s : effects)
        s->stopAll();
    for (int v = 0; v < 32; ++v)
        effects[static_cast<size_t>(v / 5)]->play3D(true, glm::dvec3(v - 16.0, 0, 10), glm::vec3(0), 1.0f, 100.0f);
    if (music)
        music->playStereo(true);
    sounds.setStarted(true);
    const int cycles = 400;  // one minute of game time
    double cycleCpu = 0.0;
    for (int c = 0; c < cycles; ++c) {
        SoundCameraPose pose;
        pose.position = glm::dvec3(0.1 * c, 0, 0);
        pose.direction = glm::vec3(0, 0, 1);
        sounds.Process(pose);
        // The clock brackets only soundThreadCycle, called directly on this thread; Process and
        // the mixing stay outside the measurement.
        const double before = threadCpuSeconds();
        sounds.soundThreadCycle();
        cycleCpu += threadCpuSeconds() - before;
        // Whole blocks only: a 150 ms period is 6615 frames, which gives 6 blocks.
        for (int b = 0; b < kRate * SoundSystem::kThreadPeriodMs / 1000 / kBlock; ++b)
            loopback->renderSamples(out.data(), kBlock);
    }
    const double perCycle = cycleCpu / cycles;
    std::printf(
        "sound thread, 32 voices and a streamed track: %.1f us CPU per cycle, %.3f %% of one core at one cycle "
        "per %d ms\n",
        perCycle * 1e6, 100.0 * perCycle / (SoundSystem::kThreadPeriodMs / 1000.0), SoundSystem::kThreadPeriodMs);
    std::printf("  (machine load at the end: ");
    std::fflush(stdout);
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f))
            std::printf("%.*s", static_cast<int>(std::strcspn(line, "\n")), line);
        std::fclose(f);
    }
    std::printf(")\n");
    // The error_code overload keeps a failed cleanup from throwing after the results are printed.
    std::error_code ec;
    fs::remove_all(folder, ec);
    // Drops the pointer before config goes out of scope. The sound system is destroyed after this,
    // so its destructor runs with gameConfig null.
    EngineGlobals::getInstance()->gameConfig = nullptr;
    return 0;
}
