// The sound system's logic on a recording device: volumes, voices, the
// WAVE reader, the sound list and the streamed ring's refill.
#include "FakeDeviceSoundTest.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "support/TempFolder.h"
#include "sound/SoundSystem.h"
#include "sound/WaveFile.h"
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Adds file and voice helpers to the recording device. A test loads a sound through the real
// system, then checks the five fake buffers that stand for its voices.
class SoundLogic : public FakeDeviceSoundTest {
protected:
    // A canonical mono 16-bit WAVE file of n samples, under Sound/.
    std::wstring writeWave(const std::string& name, uint32_t samples, uint16_t channels = 1, uint16_t tag = 1) {
        // The data size counts bytes: 64 mono samples make 128, and the same number in stereo
        // makes 256.
        std::string bytes = waveHeader(samples * 2u * channels, channels, tag);
        for (uint32_t i = 0; i < samples * channels; ++i) {
            const int16_t v = static_cast<int16_t>(i * 37);
            bytes.append(reinterpret_cast<const char*>(&v), 2);
        }
        return writeFile(name, bytes);
    }
    // Writes a mono file named after the sound and registers it as an effect, so the look-up goes
    // through getSound and not getStereoSound.
    Sound* loadEffect(const std::wstring& name, uint32_t samples = 64) {
        system->addSound(name, writeWave(toNarrow(name) + ".wav", samples), true);
        return system->getSound(name);
    }
    // Loading a sound creates five buffers in a row, voice 0 and its four duplicates. At least
    // five entries must exist from firstCreated on, or the range runs past the end of created.
    std::vector<FakeSoundBuffer*> voicesOf(size_t firstCreated) {
        return std::vector<FakeSoundBuffer*>(device->created.begin() + static_cast<long>(firstCreated),
                                             device->created.begin() + static_cast<long>(firstCreated) + 5);
    }
};
}

TEST(SoundVolume, ConvertsLinearVolumeToHundredthsOfADecibel) {
    const struct {
        float in;
        long out;
    } cases[] = {{0.0f, -10000}, {1.0f, 0}, {0.5f, -1500}, {0.0001f, -2999}, {0.25f, -2250}};
    for (const auto& c : cases)
        EXPECT_EQ(Sound::toDirectSoundVolume(c.in), c.out) << c.in;
}

// The fixture has already called Initialize, so the values checked here come from that one call
// and its single commit.
TEST_F(SoundLogic, InitializeSetsTheListenerUpAndCommitsIt) {
    EXPECT_EQ(device->rolloff, 5.0f);
    EXPECT_EQ(device->doppler, 1.0f);
    EXPECT_EQ(device->front, glm::vec3(0, 0, 1));
    EXPECT_EQ(device->top, glm::vec3(0, 1, 0));
    EXPECT_EQ(device->commits, 1);
}

TEST_F(SoundLogic, SetVolumeClampsToTheBoundOfHowEachVoiceWasStarted) {
    // The two bounds differ on purpose: a voice held to the ambient bound of 1.0 alone would end
    // at 0, not at -1500.
    config.soundVolume = 0.5f;
    config.ambientSoundVolume = 1.0f;
    Sound* s = loadEffect(L"Blip");
    ASSERT_NE(s, nullptr);
    auto voices = voicesOf(0);
    ASSERT_EQ(s->play(), 0);
    s->setVolume(2.0f);
    // Voice 0 was started as an effect (bound 0.5); the clamped value carries on.
    for (FakeSoundBuffer* v : voices)
        EXPECT_EQ(v->volume, -1500);
    // The lower bound is 0, whatever the configuration, and 0 converts to -10000.
    s->setVolume(-1.0f);
    for (FakeSoundBuffer* v : voices)
        EXPECT_EQ(v->volume, -10000);
}

TEST_F(SoundLogic, AVolumeSetByHandHoldsForTheNextStartOnly) {
    Sound* s = loadEffect(L"Blip");
    auto voices = voicesOf(0);
    // 0.2 converts to 3000 * (0.2 - 1) = -2400, which the first start must keep instead of
    // applying the configured volume.
    s->setVolume(0.2f);
    ASSERT_EQ(s->play(), 0);
    EXPECT_EQ(voices[0]->volume, -2400);
    // Reports voice 0 as finished, so the next start takes it again; otherwise voice 1 would be
    // used and voices[0] would keep its old volume.
    voices[0]->playing = false;
    ASSERT_EQ(s->play(), 0);
    EXPECT_EQ(voices[0]->volume, 0) << "soundVolume applies again";
}

TEST_F(SoundLogic, ASixthStartWhileFiveSoundIsRefusedWithAWarning) {
    Sound* s = loadEffect(L"Blip");
    // The fake never finishes a voice by itself, so each start must take the next index, 0 to 4.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s->play(), i);
    // With all five voices busy the start returns -1 and does not cut off one that is playing.
    EXPECT_EQ(s->play(), -1);
    EXPECT_NE(log.find("WARNING: Sound buffers full attempting to play " + toNarrow(s->getFileName()) + "!"),
              std::string::npos)
        << log;
    // A voice the device reports stopped is free again.
    device->created[2]->playing = false;
    EXPECT_EQ(s->play(), 2);
}

TEST_F(SoundLogic, StopWithAnInvalidIndexOnlyWarns) {
    Sound* s = loadEffect(L"Blip");
    for (int i = 0; i < 5; ++i)
        s->play();
    // 5 and -1 lie just outside the valid range 0 to 4 on either side.
    for (int bad : {5, -1}) {
        log.clear();
        s->Stop(bad);
        EXPECT_NE(log.find("Sound::Stop called with an invalid index, " + std::to_string(bad)), std::string::npos);
    }
    // All five voices were playing, so a stop that had clamped or wrapped the bad index would show
    // up in one of these counters.
    for (FakeSoundBuffer* v : voicesOf(0))
        EXPECT_EQ(v->stops, 0);
    s->Stop(3);
    EXPECT_FALSE(s->isVoicePlaying(3));
    EXPECT_EQ(device->created[3]->stops, 1);
}

TEST_F(SoundLogic, FlatAnd3DStartsPlaceTheVoiceAsAsked) {
    Sound* s = loadEffect(L"Blip");
    glm::dvec3 camera(100.0, 20.0, -50.0);
    s->cameraPosition = &camera;
    // The buffer receives the position relative to the camera: 103 - 100 = 3 along x. Subtracting
    // in double before narrowing to float keeps precision far from the world's origin.
    const int v = s->play3D(true, glm::dvec3(103.0, 20.0, -50.0), glm::vec3(1, 0, 0), 2.0f, 40.0f);
    ASSERT_EQ(v, 0);
    FakeSoundBuffer* b = device->created[0];
    EXPECT_EQ(b->parameters.mode, Sound3DParameters::eModeNormal);
    EXPECT_EQ(b->parameters.position, glm::vec3(3, 0, 0));
    EXPECT_EQ(b->parameters.maxDistance, 40.0f);
    EXPECT_TRUE(b->looping);
    // The sound thread keeps it fixed in the world as the camera moves.
    s->update3D(glm::dvec3(101.0, 20.0, -50.0));
    EXPECT_EQ(b->parameters.position, glm::vec3(2, 0, 0));

    // Voice 0 is still playing, so the flat start takes voice 1 and leaves the placed one
    // untouched.
    ASSERT_EQ(s->play(), 1);
    FakeSoundBuffer* flat = device->created[1];
    EXPECT_EQ(flat->parameters.mode, Sound3DParameters::eModeDisabled);
    EXPECT_FALSE(flat->looping);
    // The start itself placed the voice once to disable 3D, so the refresh is judged by whether
    // the count grows, not by zero.
    const int placed = flat->placements;
    s->update3D(camera);
    EXPECT_EQ(flat->placements, placed) << "a flat voice is left out of the 3D refresh";
}

TEST_F(SoundLogic, AStereoTrackPlaysFlatWithout3DAndRefuses3D) {
    // Loaded with the last argument false, the sound goes to the stereo table and its buffers are
    // created without 3D control.
    system->addSound(L"TRACK", writeWave("track.wav", 64, 2), false);
    Sound* s = system->getStereoSound(L"track");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(device->created[0]->has3D());
    EXPECT_EQ(s->play(), 0);
    EXPECT_TRUE(device->created[0]->playing);
    // Without 3D control there is nothing to disable, so even the flat start must not send 3D
    // parameters.
    EXPECT_EQ(device->created[0]->placements, 0);
    // Refused with -1 and a log line rather than played flat.
    EXPECT_EQ(s->play3D(false, glm::dvec3(0), glm::vec3(0), 1, 100), -1);
    EXPECT_NE(log.find("Attempting to play " + toNarrow(s->getFileName()) + " as a 3D sound"), std::string::npos);
    // A stopped stereo voice continues from where it stopped.
    device->created[1]->cursor = 40;
    ASSERT_EQ(s->playStereo(false), 1);
    s->Stop(1);
    ASSERT_EQ(s->playStereo(false), 1);
    EXPECT_EQ(device->created[1]->cursor, 40u);
}

// Feeds one accepted or damaged file per row through addSound. The reader takes only the 44-byte
// layout with data directly after a 16-byte format chunk, but does not screen the format tag or
// the channel count.
TEST_F(SoundLogic, WaveFilesAreReadOnlyWithTheCanonicalHeaderAndWholeData) {
    const std::string samples(64, '\x11');
    std::string withList = waveHeader(64, 1, 1);
    // Offset 36 holds the id of the chunk after the format, so a reader that skipped unknown
    // chunks would behave differently here.
    withList.replace(36, 4, "LIST");
    std::string fmt18 = waveHeader(64, 1, 1);
    // Byte 16 is the low byte of the format chunk's size. The two bytes inserted at 36 make the
    // chunk really 18 long, so the file is well formed and is refused only for its layout.
    fmt18[16] = 18;
    fmt18.insert(36, 2, '\0');
    const struct {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"canonical", waveHeader(64, 1, 1) + samples, true},
        {"float tag and six channels", waveHeader(64, 6, 3) + samples, true},
        {"truncated header", waveHeader(64, 1, 1).substr(0, 40), false},
        {"data past the end of the file", waveHeader(64, 1, 1) + samples.substr(0, 63), false},
        {"data size far past the end", waveHeader(0xFFFFFFF0u, 1, 1) + samples, false},
        {"LIST chunk before data", withList + samples, false},
        {"18-byte format chunk", fmt18 + samples, false},
        {"not RIFF", "RIFX" + waveHeader(64, 1, 1).substr(4) + samples, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::wstring name = L"W" + std::to_wstring(n++);
        log.clear();
        // Remembers where this row's buffers will begin, since created keeps growing across rows.
        const size_t before = device->created.size();
        system->addSound(name, writeFile(toNarrow(name) + ".wav", c.bytes), false);
        Sound* s = system->getStereoSound(name);
        EXPECT_EQ(s != nullptr, c.accepted) << c.what;
        if (c.accepted) {
            FakeSoundBuffer* b = device->created[before];
            // The buffer must hold the sample bytes alone, without any of the header.
            EXPECT_EQ(*b->bytes, std::vector<uint8_t>(samples.begin(), samples.end())) << c.what;
            EXPECT_EQ(b->format.samplesPerSec, 22050u);
            // Two bytes per sample and channel: 2 for the mono row, 12 for the six-channel row.
            EXPECT_EQ(b->format.blockAlign, b->format.channels * 2) << c.what;
        } else {
            EXPECT_NE(log.find("Sound Sound/" + toNarrow(name) + ".wav not found!"), std::string::npos) << c.what;
        }
    }
}

// Loads a list in which one name stands in two effect sections with different case, paths come
// with and without quotes, and one file is missing. Effects collect variants under a name, while a
// stereo name keeps a single sound.
TEST_F(SoundLogic, TheSoundListFillsBothTablesByUpperCaseName) {
    writeWave("a.wav", 32);
    writeWave("b.wav", 32);
    writeWave("s1.wav", 32, 2);
    writeWave("s2.wav", 32, 2);
    // WAVE content under an upper-case .OGG name shows that only the lower-case extension selects
    // the Ogg reader.
    writeWave("fake.OGG", 32);
    // The stream is a temporary that closes at the end of this statement, so the list is on disk
    // before it is loaded.
    std::ofstream(folder.path / "Sound" / "soundlist.txt")
        << "Sounds\n{\n"
           "\t3DSounds\n\t{\n\t\tStep\n\t\t{\n\t\t\t\"Sound/a.wav\"\n\t\t}\n\t}\n"
           "\tUISounds\n\t{\n\t\tstep\n\t\t{\n\t\t\t  Sound/b.wav  \n"
           "\t\t\t\"Sound/fake.OGG\"\n\t\t\t\"Sound/missing.wav\"\n\t\t}\n\t}\n"
           "\tStereoSounds\n\t{\n\t\tTheme\n\t\t{\n\t\t\t\"Sound/s1.wav\"\n"
           "\t\t\t\"Sound/s2.wav\"\n\t\t}\n\t}\n}\n";
    system->loadSoundList();
    ASSERT_EQ(system->effects().count(L"STEP"), 1u);
    // Both sections' entries are variants of one name; the upper-case .OGG
    // was read as WAVE (and accepted); the missing file was skipped.
    EXPECT_EQ(system->effects().at(L"STEP").size(), 3u);
    EXPECT_NE(log.find("Sound Sound/missing.wav not found!"), std::string::npos);
    EXPECT_NE(log.find("Loading wave file"), std::string::npos);
    Sound* lower = system->getSound(L"step");
    Sound* upper = system->getSound(L"STEP");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(lower->name, L"STEP");
    // The two tables are separate: an effect cannot be found as a stereo sound, nor the other way
    // round.
    EXPECT_EQ(system->getSound(L"Theme"), nullptr);
    EXPECT_EQ(system->getStereoSound(L"step"), nullptr);
    EXPECT_EQ(system->getStereoSound(L""), nullptr);
    EXPECT_EQ(system->getSound(L"Nothing"), nullptr);
    // Follows the failed look-ups above; indexing the map with operator[] would have added empty
    // entries for them.
    EXPECT_EQ(system->effects().size(), 1u) << "a look-up adds no entry";
    Sound* theme = system->getStereoSound(L"THEME");
    ASSERT_NE(theme, nullptr);
    EXPECT_NE(theme->getFileName().find(L"s2.wav"), std::wstring::npos) << "the last line of a stereo name stands";
}

// The fixture writes no soundlist.txt, so the load meets a missing file.
TEST_F(SoundLogic, AnUnreadableSoundListIsLoggedAndLoadsNothing) {
    system->loadSoundList();
    EXPECT_NE(log.find("Failed to successfully parse soundlist.txt!"), std::string::npos);
    EXPECT_TRUE(system->effects().empty());
}

// Covers three ways to fail: wrong content, no file, and a directory that exists under the name
// but cannot be read as a file. Each logs its own reason, followed by the common "not found!"
// line.
TEST_F(SoundLogic, AnOggFileThatIsNotOneIsRefusedWithItsReason) {
    fs::create_directories(folder.path / "Sound" / "dir.ogg");
    const struct {
        std::wstring path;
        const char* message;
    } cases[] = {{writeFile("bad.ogg", "OggS but not really"), "Could not create new OggVorbis_File from "},
                 {L"Sound/none.ogg", ".  File does not exist."},
                 {L"Sound/dir.ogg", "Could not load file. "}};
    for (const auto& c : cases) {
        log.clear();
        system->addSound(L"X", c.path, false);
        EXPECT_EQ(system->getStereoSound(L"X"), nullptr);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find("Sound " + toNarrow(c.path) + " not found!"), std::string::npos);
    }
}

namespace {
// Bytes 1, 2, 3 ... (mod 251, never 0) up to a length, then the end.
class CountingDecoder : public IAudioDecoder {
public:
    explicit CountingDecoder(uint32_t length) : length(length) {}
    int channels() const override { return 2; }
    long rate() const override { return 44100; }
    long read(char* data, int bytes) override {
        ++reads;
        // Checked after counting, so a test can see whether a caller tries again after an error.
        if (failing)
            return -1;
        uint32_t n = 0;
        // Returns at most 4096 bytes per call, however much is asked for, so callers have to loop.
        // Once at reaches length it returns 0, the end of the file.
        while (n < static_cast<uint32_t>(bytes) && at < length && n < 4096)
            data[n++] = static_cast<char>(1 + (at++ % 251));
        return static_cast<long>(n);
    }
    bool seekStart() override {
        at = 0;
        ++seeks;
        return true;
    }
    uint32_t length;
    uint32_t at = 0;
    int reads = 0;
    int seeks = 0;
    bool failing = false;
};
}

// Checks that measuring treats a negative read as the end. A loop that stopped only at 0 would
// never finish on a decoder that keeps failing, hence the single read expected.
TEST(SoundMeasure, TheMeasuringLoopEndsOnADecoderError) {
    CountingDecoder broken(1 << 30);
    broken.failing = true;
    std::vector<char> scratch;
    EXPECT_EQ(SoundSystem::measureDecodedBytes(broken, scratch), 0u);
    EXPECT_EQ(broken.reads, 1);
    CountingDecoder exact(SoundSystem::kOggBufferCap);
    EXPECT_EQ(SoundSystem::measureDecodedBytes(exact, scratch), SoundSystem::kOggBufferCap);
    // Only "more than the cap" is required here: that is enough to tell that the file does not fit
    // its buffer, so measuring need not reach the end.
    CountingDecoder longer(SoundSystem::kOggBufferCap * 3);
    EXPECT_GT(SoundSystem::measureDecodedBytes(longer, scratch), SoundSystem::kOggBufferCap);
}

namespace {
// A streamed sound on a small fake ring: halves of 64 bytes.
struct Ring {
    static constexpr uint32_t kHalf = 64;
    // fileBytes must be at least 128: the fill loop ends only when the ring is full, and a shorter
    // file would read 0 forever.
    explicit Ring(uint32_t fileBytes, bool streamed = true) {
        sound.streamed = streamed;
        auto d = std::make_unique<CountingDecoder>(fileBytes);
        decoder = d.get();
        SoundWaveFormat f;
        f.channels = 2;
        f.bitsPerSample = 16;
        f.samplesPerSec = 44100;
        auto b = device.createBuffer(f, 2 * kHalf, SoundBufferCaps{false, false, streamed});
        buffer = static_cast<FakeSoundBuffer*>(b.get());
        void* data = nullptr;
        b->lock(0, 2 * kHalf, &data);
        // As loading leaves it: the ring holds the file's beginning.
        for (uint32_t n = 0; n < 2 * kHalf;)
            n += static_cast<uint32_t>(d->read(static_cast<char*>(data) + n, static_cast<int>(2 * kHalf - n)));
        // Handed over after the fill, so the decoder stands at byte 128 and the first refill goes
        // on from there.
        sound.decoder = std::move(d);
        sound.createVoices(std::move(b), false);
    }
    // Moves the cursor of voice 0 into a half and runs one refill pass.
    void enter(uint32_t half) {
        buffer->cursor = half * kHalf + 4;
        sound.updateStream();
    }
    uint8_t at(uint32_t offset) const { return (*buffer->bytes)[offset]; }
    // Tests for silence: neither the decoder's bytes nor the 0xEE of a new buffer can be zero.
    bool halfIsZero(uint32_t half) const {
        for (uint32_t i = 0; i < kHalf; ++i)
            if (at(half * kHalf + i) != 0)
                return false;
        return true;
    }
    // Declared before sound and therefore destroyed after it, since the buffers the sound owns
    // point back to this device.
    FakeSoundDevice device;
    Sound sound;
    CountingDecoder* decoder = nullptr;
    FakeSoundBuffer* buffer = nullptr;
};
}

// The 320-byte file is 128 bytes loaded up front plus three refills of 64. The fourth refill finds
// no data left, and the voice must then run on until the last samples have been heard.
TEST(SoundStream, ANonLoopingStreamPlaysWholeThenFallsSilentAndStops) {
    // 2.5 rings' worth: longer than the ring, so it must play past it.
    Ring r(5 * Ring::kHalf);
    ASSERT_EQ(r.sound.playStereo(false), 0);
    EXPECT_TRUE(r.buffer->looping) << "the ring wraps; the refill ends the file";
    r.enter(1);  // half 0 left: refilled with bytes 128..191
    // Expected value by file offset: byte 128 is 129, and byte 256 further down is 1 + 5 = 6,
    // because the pattern repeats after 251.
    EXPECT_EQ(r.at(0), static_cast<uint8_t>(1 + 128 % 251));
    r.enter(0);  // half 1 left: bytes 192..255
    EXPECT_EQ(r.at(Ring::kHalf), static_cast<uint8_t>(1 + 192 % 251));
    r.enter(1);  // half 0 left: the last 64 bytes of the file
    EXPECT_EQ(r.at(0), static_cast<uint8_t>(1 + 256 % 251));
    EXPECT_TRUE(r.sound.isVoicePlaying(0));
    r.enter(0);  // the decoder is at its end: silence, source exhausted
    EXPECT_TRUE(r.halfIsZero(1));
    // The cursor has only just entered half 0, which holds the file's last 64 bytes, so stopping
    // now would cut them off.
    EXPECT_EQ(r.buffer->stops, 0);
    r.enter(1);  // stop pending; the half of the last samples is still to play
    EXPECT_EQ(r.buffer->stops, 0);
    EXPECT_TRUE(r.halfIsZero(0));
    r.enter(0);  // second change of half after the end: stopped
    EXPECT_EQ(r.buffer->stops, 1);
    EXPECT_FALSE(r.sound.isVoicePlaying(0));
}

TEST(SoundStream, ALoopingStreamWrapsToItsStartWithoutSilence) {
    // 208 bytes: 128 fill the ring, 64 go to the first refill, and 16 are left for the second,
    // which has to wrap in the middle of a half.
    Ring r(3 * Ring::kHalf + 16);
    ASSERT_EQ(r.sound.playStereo(true), 0);
    r.enter(1);  // half 0: bytes 128..191
    r.enter(0);  // half 1: the 16 last bytes, then the start again
    EXPECT_EQ(r.decoder->seeks, 1);
    // Offsets 15 and 16 of the half are the seam: the last byte of the file, 207, is directly
    // followed by the first, with no silence between.
    EXPECT_EQ(r.at(Ring::kHalf + 15), static_cast<uint8_t>(1 + 207 % 251));
    EXPECT_EQ(r.at(Ring::kHalf + 16), 1);
    EXPECT_FALSE(r.halfIsZero(1));
    // The cursor was last in half 0, so starting with 1 makes each step a real change of half. The
    // ten refills take 640 bytes, more than three times the file.
    for (int i = 0; i < 10; ++i)
        r.enter(static_cast<uint32_t>(i % 2 == 0 ? 1 : 0));
    EXPECT_EQ(r.buffer->stops, 0);
    EXPECT_TRUE(r.sound.isVoicePlaying(0));
}

TEST(SoundStream, AFileDecodedWholeIsNeverRefilled) {
    // The file is exactly as long as the ring and not marked as streamed, so the buffer already
    // holds all of it.
    Ring r(2 * Ring::kHalf, false);
    const std::vector<uint8_t> before = *r.buffer->bytes;
    ASSERT_EQ(r.sound.playStereo(false), 0);
    r.enter(1);
    r.enter(0);
    EXPECT_EQ(*r.buffer->bytes, before);
    // The one lock is the fill in Ring's constructor; a refill would have added another even if it
    // wrote the same bytes.
    EXPECT_EQ(r.buffer->locks, 1) << "only the loader's";
}

// One cycle commits the deferred settings and refreshes the 3D voices only if that succeeded. Each
// row gives a failing result, the number it logs, whether the failure line follows, and whether
// the primary buffer is restored.
TEST_F(SoundLogic, TheSoundThreadCycleFollowsTheCommitResult) {
    const struct {
        eSoundResult result;
        const char* number;
        bool failedLine;
        int restores;
    } cases[] = {{eSoundBufferLost, "7\n", true, 1},
                 {eSoundNoVirtualization, "1\n", false, 0},
                 {eSoundGeneric, "12\n", true, 0}};
    Sound* s = loadEffect(L"Blip");
    glm::dvec3 origin(0.0);
    s->cameraPosition = &origin;
    ASSERT_EQ(s->play3D(false, glm::dvec3(5, 0, 0), glm::vec3(0), 1, 100), 0);
    FakeSoundBuffer* b = device->created[0];
    for (const auto& c : cases) {
        log.clear();
        // Restores add up in the device, so the count is reset to judge each row alone.
        device->restores = 0;
        device->commitResult = c.result;
        // Compared with the count after the cycle, because play3D has already placed the voice.
        const int placed = b->placements;
        system->soundThreadCycle();
        EXPECT_EQ(b->placements, placed) << "the refresh is skipped";
        EXPECT_NE(log.find(c.number), std::string::npos) << log;
        EXPECT_EQ(log.find("3D Sound Deferred Settings Failed to commit!") != std::string::npos, c.failedLine) << log;
        EXPECT_EQ(device->restores, c.restores);
    }
    device->commitResult = eSoundOk;
    SoundCameraPose pose;
    pose.position = glm::dvec3(1, 0, 0);
    pose.direction = glm::vec3(1, 0, 0);
    system->setStarted(true);
    // Process hands the pose over and the next cycle applies it, so the order of these two calls
    // matters.
    system->Process(pose);
    system->soundThreadCycle();
    EXPECT_EQ(device->front, glm::vec3(1, 0, 0));
    // The voice stays at x = 5 in the world while the camera is now at 1, which leaves 4.
    EXPECT_EQ(b->parameters.position, glm::vec3(4, 0, 0));
}

TEST(SoundSystemStart, WithoutADeviceEverythingStaysSilent) {
    // Declared ahead of the sink that captures it by reference, since lines arrive for as long as
    // the system lives.
    std::string log;
    DebugOutput::getInstance()->setOwnerThread();
    DebugOutput::getInstance()->setDebuggerSink([&](const std::wstring& line) { log += toNarrow(line); });
    {
        SoundSystem system([](unsigned& code) -> std::unique_ptr<ISoundDevice> {
            // The number only has to come back unchanged in the log line.
            code = 40964;
            return nullptr;
        });
        // The line names the output that was tried, or says there was none.
        EXPECT_FALSE(system.Initialize());
        EXPECT_NE(log.find("Failed to create the sound device (no output device found)! Error Code: 40964"),
                  std::string::npos)
            << log;
        system.deviceName = L"Speakers (USB Audio)";
        EXPECT_FALSE(system.Initialize());
        EXPECT_NE(log.find("Failed to create the sound device \"Speakers (USB Audio)\"! Error Code: 40964"),
                  std::string::npos)
            << log;
        // With no device, loading, look-ups, the thread start and the frame step must all be
        // harmless calls.
        system.loadSoundList();
        EXPECT_EQ(system.getSound(L"Click1"), nullptr);
        system.startSoundThread();
        EXPECT_FALSE(system.soundThreadRunning());
        system.Process(SoundCameraPose{});
        // Cleared so that the shutdown line found below can come only from this stop, which logs
        // it even though no thread was running.
        log.clear();
        system.stopSoundThread();
        EXPECT_NE(log.find("3D sound thread is shutting down."), std::string::npos);
    }
    DebugOutput::destroyInstance();
}

TEST_F(SoundLogic, WithoutAPrimaryBufferSoundsPlayButNoThreadStarts) {
    // Replaces the system the fixture has already initialised, because primaryResult must be set
    // before Initialize reads it. The factory also points device at the new device, which
    // loadEffect's buffers are recorded on.
    system = std::make_unique<SoundSystem>([this](unsigned&) -> std::unique_ptr<ISoundDevice> {
        auto d = std::make_unique<FakeSoundDevice>();
        d->primaryResult = 7;
        device = d.get();
        return d;
    });
    ASSERT_TRUE(system->Initialize());
    EXPECT_NE(log.find("Failed to create primary sound buffer! Error Code: 7"), std::string::npos);
    Sound* s = loadEffect(L"Blip");
    // The primary buffer is needed for the thread but not for playing, so the start still
    // succeeds.
    EXPECT_EQ(s->play(), 0);
    system->startSoundThread();
    EXPECT_FALSE(system->soundThreadRunning());
}

TEST_F(SoundLogic, TheSoundThreadStartsOnceAndStopsCleanly) {
    loadEffect(L"Blip");
    system->setStarted(true);
    system->startSoundThread();
    EXPECT_TRUE(system->soundThreadRunning());
    // A second start while the thread runs must do nothing; one stop is then enough to end it.
    system->startSoundThread();
    // The main thread's frame step never waits for the thread.
    for (int i = 0; i < 100; ++i)
        system->Process(SoundCameraPose{});
    system->stopSoundThread();
    EXPECT_FALSE(system->soundThreadRunning());
    // The started line is logged from the sound thread, so the queue is flushed before the log is
    // searched.
    DebugOutput::getInstance()->flushQueue();
    EXPECT_NE(log.find("Sound Thread Started!"), std::string::npos);
}
