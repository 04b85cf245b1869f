/*
 * Turns the entries of a sound list into filled device buffers, looks them up by upper-cased name,
 * and keeps a thread running that moves the listener, the 3D voices and the streamed rings.
 * Initialize has to come first, because addSound does nothing without a device and
 * startSoundThread does nothing without a listener. The tables are filled without the sound lock,
 * so loading has to be finished before the thread starts walking them. Each frame Process leaves
 * the camera pose in the snapshot, and the thread's next cycle reads it from there.
 */
#include "sound/SoundSystem.h"
#include "core/CrtRandom.h"
#include "core/DataBlock.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "sound/OggDecoder.h"
#include "sound/WaveFile.h"
#include "Platform/Sound/OpenALDevice.h"
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
DebugOutput* log() {
    return DebugOutput::getInstance();
}

SoundBufferCaps capsFor(bool threeDCapable, bool streamed) {
    SoundBufferCaps caps;
    caps.control3D = threeDCapable;
    caps.muteAtMaxDistance = threeDCapable;
    caps.streamed = streamed;
    return caps;
}
}

// Both storing and looking up go through this key, so "Door" and "DOOR" reach the same entry. Each
// character is converted on its own, so the key is as long as the name.
std::wstring SoundSystem::tableKey(const std::wstring& name) {
    std::wstring out = name;
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

SoundSystem::SoundSystem()
    : SoundSystem([this](unsigned& code) -> std::unique_ptr<ISoundDevice> {
          // Set before the open is tried, so that Initialize can name the device when the open
          // fails. The lambda runs only from Initialize, when the object is fully built.
          deviceName = toWide(OpenALDevice::defaultDeviceName());
          return OpenALDevice::openDefault(code);
      }) {}

SoundSystem::SoundSystem(DeviceOpener opener) : opener(std::move(opener)) {}

SoundSystem::~SoundSystem() {
    // The owner stops the thread first; stopping here keeps a forgotten stop
    // from leaving a thread on freed sounds.
    if (thread.joinable())
        stopSoundThread();
    // The sounds own buffers made by the device, so both tables are emptied while the device still
    // exists.
    effectsTable.clear();
    stereoTable.clear();
    device.reset();
}

// False means only that no device could be opened. Without a primary buffer or a listener the
// result is still true: sounds can be loaded, but listener stays false and the sound thread will
// not start.
bool SoundSystem::Initialize() {
    unsigned code = 0;
    device = opener ? opener(code) : nullptr;
    if (!device) {
        const std::wstring name = deviceName.empty() ? L"(no output device found)" : L"\"" + deviceName + L"\"";
        log()->printChannelPriority(eDebugChannelSoundSystem, ePrioritySevere,
                                    L"Failed to create the sound device %s! Error Code: %u\n", name.c_str(), code);
        return false;
    }
    code = device->createPrimaryBuffer();
    if (code != 0) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePrioritySevere,
                                    L"Failed to create primary sound buffer! Error Code: %u\n", code);
        return true;
    }
    if (!device->hasListener()) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePrioritySevere,
                                    L"Failed to get the 3d sound listener! Error Code: %u\n", 0u);
        return true;
    }
    // From here on startSoundThread may run. A failed commit below is only logged, since each
    // cycle of the thread sets the listener and commits again.
    listener = true;
    device->setListenerPosition(glm::vec3(0.0f));
    device->setListenerVelocity(glm::vec3(0.0f));
    device->setListenerOrientation(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    device->setDopplerFactor(kDopplerFactor);
    device->setRolloffFactor(kRolloffFactor);
    const eSoundResult result = device->commitDeferredSettings();
    if (result != eSoundOk)
        log()->printChannelPriority(eDebugChannelSoundSystem, ePrioritySevere,
                                    L"3D Sound Deferred Settings Failed to commit on Initialization! Error Code: %u\n",
                                    static_cast<unsigned>(result));
    return true;
}

// UISounds are loaded as 3D-capable too, so they end up among the effects and are found by
// getSound, not getStereoSound. A missing section is skipped without a message.
void SoundSystem::loadSoundList() {
    const std::wstring path =
        globals->gameConfig ? globals->gameConfig->getAssetPath(L"Sound/soundlist.txt") : L"Assets/Sound/soundlist.txt";
    DataFile file;
    if (!file.load(path) || !file.root) {
        log()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                    L"Failed to successfully parse soundlist.txt!");
        return;
    }
    if (const DataBlock* b = file.root->findChild(L"3DSounds"))
        loadSoundSection(*b, true);
    if (const DataBlock* b = file.root->findChild(L"UISounds"))
        loadSoundSection(*b, true);
    if (const DataBlock* b = file.root->findChild(L"StereoSounds"))
        loadSoundSection(*b, false);
}

// Each child is one sound name and each of its lines one file. Several lines under an effect
// become its random variants; under a stereo name each file that loads replaces the one before, so
// the last one stays.
void SoundSystem::loadSoundSection(const DataBlock& section, bool threeDCapable) {
    for (const auto& child : section.children) {
        const std::wstring name = tableKey(child->name);
        for (const std::wstring& line : child->lines) {
            std::wstring path;
            // Quotes are dropped wherever they stand, and trimming comes after that, so blanks
            // just inside the quotes go as well. A line of only quotes and blanks ends up empty
            // and is skipped.
            for (wchar_t c : line)
                if (c != L'"')
                    path += c;
            trim(path);
            if (path.empty())
                continue;
            if (progress)
                progress(L"Loading Sound " + path + L"...");
            addSound(name, path, threeDCapable);
        }
    }
}

// A file that fails to load is logged and leaves the tables as they were, so one bad entry does
// not end the loading of the list.
void SoundSystem::addSound(const std::wstring& soundName, const std::wstring& path, bool threeDCapable) {
    if (!device)
        return;
    const std::wstring name = tableKey(soundName);
    auto sound = std::make_unique<Sound>();
    sound->filePath = globals->gameConfig ? globals->gameConfig->getAssetPath(path) : path;
    const size_t dot = path.rfind(L'.');
    // The comparison is exact and case-sensitive; every other ending, or none, goes to the wave
    // loader.
    const bool ogg = dot != std::wstring::npos && path.substr(dot) == L".ogg";
    std::unique_ptr<ISoundBuffer> buffer;
    const bool loaded = ogg ? loadOgg(*sound, threeDCapable, buffer) : loadWave(sound->filePath, threeDCapable, buffer);
    if (!loaded || !buffer) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError, L"Sound %s not found!\n", path.c_str());
        return;
    }
    sound->createVoices(std::move(buffer), threeDCapable);
    sound->threeDCapable = threeDCapable;
    sound->name = name;
    // The sound keeps a pointer into this object, so it sees each new frame's camera without being
    // told. This holds because the system cannot be copied and owns the sound.
    sound->cameraPosition = &frameCamera;
    if (threeDCapable)
        effectsTable[name].push_back(std::move(sound));
    else
        stereoTable[name] = std::move(sound);
}

// Reads the samples straight from the file into the locked buffer. Failures are gathered in ok
// instead of returning early, so the file is closed on every path once it is open; the caller's
// buffer is set only on success.
bool SoundSystem::loadWave(const std::wstring& path, bool threeDCapable, std::unique_ptr<ISoundBuffer>& buffer) {
    FILE* f = std::fopen(toNarrow(path).c_str(), "rb");
    if (!f)
        return false;
    log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityWarning, L"Loading wave file %s.\n", path.c_str());
    uint8_t header[WaveFile::kHeaderBytes];
    bool ok = std::fread(header, 1, sizeof(header), f) == sizeof(header);
    uint64_t fileBytes = 0;
    if (ok) {
        std::error_code ec;
        fileBytes = fs::file_size(fs::path(toNarrow(path)), ec);
        ok = !ec;
    }
    SoundWaveFormat format;
    uint32_t dataBytes = 0;
    // The size is checked against the real file length before a buffer of that size is requested.
    ok = ok && WaveFile::parseHeader(header, fileBytes, format, dataBytes);
    std::unique_ptr<ISoundBuffer> made;
    if (ok) {
        made = device->createBuffer(format, dataBytes, capsFor(threeDCapable, false));
        ok = made != nullptr;
    }
    void* data = nullptr;
    if (ok)
        ok = made->lock(0, dataBytes, &data) && std::fread(data, 1, dataBytes, f) == dataBytes;
    // A non-null pointer means the lock was obtained, so it is released even after a short read,
    // and the earlier failure is kept.
    if (data)
        ok = made->unlock(0, dataBytes) && ok;
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        return false;
    buffer = std::move(made);
    return true;
}

// Decodes and throws away the output just to count it. A total equal to the cap does not end the
// loop: after two full blocks (1310720) one more read tells whether the sound ends there. If that
// read yields 4096 bytes, the result is 1310721, which stands for "longer than the cap". The
// decoder is left wherever counting stopped, so the caller has to rewind it.
uint32_t SoundSystem::measureDecodedBytes(IAudioDecoder& decoder, std::vector<char>& scratch) {
    scratch.resize(kMeasureBlock);
    uint64_t total = 0;
    while (total <= kOggBufferCap) {
        const long n = decoder.read(scratch.data(), static_cast<int>(scratch.size()));
        // The end of the stream, or an error the decoder will not get past.
        if (n <= 0)
            break;
        total += static_cast<uint64_t>(n);
    }
    return static_cast<uint32_t>(total > kOggBufferCap + 1ull ? kOggBufferCap + 1ull : total);
}

// Measures the decoded length first, because the buffer's size is fixed when it is created, then
// rewinds and decodes a second time into the buffer. The sound and the caller's buffer are changed
// only once everything has succeeded.
bool SoundSystem::loadOgg(Sound& sound, bool threeDCapable, std::unique_ptr<ISoundBuffer>& buffer) {
    const std::string path = toNarrow(sound.filePath);
    const wchar_t* shown = sound.filePath.c_str();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError,
                                    L"Attempted to load ogg file %s.  File does not exist.\n", shown);
        return false;
    }
    if (!fs::is_regular_file(status)) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError,
                                    L"Could not load file. %s is not a file.\n", shown);
        return false;
    }
    // Nothing is read through this handle; it only shows that the file can be opened, while the
    // decoder opens the path itself. Every return before the fclose further down has to close it.
    FILE* check = std::fopen(path.c_str(), "rb");
    if (!check) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError, L"Couldn't open file %s.\n", shown);
        return false;
    }
    std::unique_ptr<OggDecoder> decoder = OggDecoder::open(path);
    if (!decoder) {
        std::fclose(check);
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError,
                                    L"Could not create new OggVorbis_File from %s.\n", shown);
        return false;
    }
    std::vector<char> scratch;
    const uint32_t measured = measureDecodedBytes(*decoder, scratch);
    // Longer than the buffer: a stereo track streams through its ring; a 3D
    // effect keeps its beginning.
    const bool longer = measured > kOggBufferCap;
    const bool streamed = longer && !threeDCapable;
    uint32_t bytes = longer ? kOggBufferCap : measured;
    const uint32_t frame = static_cast<uint32_t>(decoder->channels()) * 2u;
    // Cuts the size to whole frames of 16-bit samples, so the buffer never ends between two
    // channels. With six channels a frame is 12 bytes, and 1310720 becomes 1310712.
    bytes -= bytes % frame;
    // Measuring has used up the stream; without the rewind the buffer would not start with the
    // beginning of the sound.
    decoder->seekStart();

    SoundWaveFormat format;
    format.formatTag = 1;
    format.channels = static_cast<uint16_t>(decoder->channels());
    format.samplesPerSec = static_cast<uint32_t>(decoder->rate());
    format.bitsPerSample = 16;
    format.blockAlign = static_cast<uint16_t>(format.channels * 2);
    format.avgBytesPerSec = static_cast<uint32_t>(format.blockAlign) * format.samplesPerSec;
    format.extraSize = 18;
    // A file that decodes to nothing gets no buffer and takes the same failure path as a refused
    // one.
    std::unique_ptr<ISoundBuffer> made =
        bytes == 0 ? nullptr : device->createBuffer(format, bytes, capsFor(threeDCapable, streamed));
    if (!made) {
        std::fclose(check);
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError,
                                    L"Failed to create initial sound buffer from ogg file %s.\n", shown);
        return false;
    }
    if (std::fclose(check) != 0) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError, L"Failed to close file %s.\n", shown);
        return false;
    }
    void* data = nullptr;
    if (!made->lock(0, bytes, &data))
        return false;
    uint32_t filled = 0;
    // One read may return less than was asked for, so reading goes on until the buffer is full. An
    // early end or an error stops it, and only the bytes written are passed to unlock.
    while (filled < bytes) {
        const long n = decoder->read(static_cast<char*>(data) + filled, static_cast<int>(bytes - filled));
        if (n <= 0)
            break;
        filled += static_cast<uint32_t>(n);
    }
    if (!made->unlock(0, filled))
        return false;
    sound.streamed = streamed;
    // The decoder now stands just past the bytes in the buffer, which is where the refills of a
    // streamed track have to go on.
    sound.decoder = std::move(decoder);
    buffer = std::move(made);
    return true;
}

// Picks a variant by the remainder of a random number: with three variants, 7 gives index 1. Null
// for an unknown name. The table keeps ownership of the sound.
Sound* SoundSystem::getSound(const std::wstring& name) {
    const auto it = effectsTable.find(tableKey(name));
    if (it == effectsTable.end() || it->second.empty())
        return nullptr;
    const size_t index = static_cast<size_t>(crtRand()) % it->second.size();
    return it->second[index].get();
}

bool SoundSystem::play3D(const std::wstring& name, const glm::dvec3& position, const glm::vec3& velocity,
                         float minDistance, float maxDistance, bool looping) {
    Sound* sound = getSound(name);
    if (!sound)
        return false;
    // The voice index is dropped, so true means that the name was found, not that a voice was free
    // to start.
    sound->play3D(looping, position, velocity, minDistance, maxDistance);
    return true;
}

Sound* SoundSystem::getStereoSound(const std::wstring& name) {
    if (name.empty())
        return nullptr;
    const auto it = stereoTable.find(tableKey(name));
    return it == stereoTable.end() ? nullptr : it->second.get();
}

void SoundSystem::setVolume(float volume, bool stereo) {
    if (stereo) {
        for (auto& [name, sound] : stereoTable)
            sound->setVolume(volume);
        return;
    }
    for (auto& [name, variants] : effectsTable)
        for (auto& sound : variants)
            sound->setVolume(volume);
}

void SoundSystem::Process(const SoundCameraPose& camera) {
    if (!started)
        return;
    // Written even when the lock is taken, as only the main thread's play3D reads it. The snapshot
    // below may lag: if a cycle holds the lock, the thread keeps the older pose until a later
    // frame gets through.
    frameCamera = camera.position;
    std::unique_lock<std::mutex> lock(soundLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    snapshot = camera;
}

void SoundSystem::startSoundThread() {
    if (!listener || thread.joinable())
        return;
    // Cleared before the thread exists; otherwise a restart after a stop would end at once.
    stopRequested = false;
    thread = std::thread([this] { soundThreadMain(); });
}

void SoundSystem::stopSoundThread() {
    if (thread.joinable()) {
        {
            // The flag changes under the mutex the thread waits with, so the change cannot fall
            // between its test of the flag and its wait, where the notification would be lost.
            std::lock_guard<std::mutex> lock(stopMutex);
            stopRequested = true;
        }
        stopSignal.notify_all();
        thread.join();
    }
    log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityInfo, L"3D sound thread is shutting down.\n");
}

// Holds the sound lock for the whole cycle, refills included, which is why Process must not wait
// for it.
void SoundSystem::soundThreadCycle() {
    if (!device)
        return;
    std::lock_guard<std::mutex> lock(soundLock);
    // The listener stays at the origin: every 3D voice is placed relative
    // to the camera.
    device->setListenerPosition(glm::vec3(0.0f));
    device->setListenerVelocity(snapshot.velocity);
    device->setListenerOrientation(snapshot.direction, glm::vec3(0.0f, 1.0f, 0.0f));
    const eSoundResult result = device->commitDeferredSettings();
    if (result == eSoundBufferLost) {
        device->restorePrimaryBuffer();
        log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityCritical, L"Primary Sound Buffer was lost!\n");
    }
    if (result != eSoundOk && result <= eSoundUnsupported)
        log()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "%d\n", static_cast<int>(result));
    // Voices and rings are updated only after a successful commit. After any other result they
    // wait for the next cycle; eSoundNoVirtualization does so without the severe message below.
    if (result == eSoundOk) {
        const glm::dvec3 camera = snapshot.position;
        for (auto& [name, variants] : effectsTable) {
            // Tested between names, so a stop during a cycle need not wait for the rest of the
            // table.
            if (stopRequested)
                return;
            for (auto& sound : variants)
                sound->update3D(camera);
        }
        for (auto& [name, sound] : stereoTable) {
            if (stopRequested)
                return;
            if (!sound->threeDCapable)
                sound->updateStream();
        }
    } else if (result != eSoundNoVirtualization) {
        log()->printChannelPriority(eDebugChannelSoundSystem, ePrioritySevere,
                                    L"3D Sound Deferred Settings Failed to commit! Error Code: %u\n",
                                    static_cast<unsigned>(result));
    }
}

// The wait follows the work, so a cycle of 20 ms makes starts about 170 ms apart. The stop mutex
// is not held during the cycle, so a stop can be requested meanwhile.
void SoundSystem::soundThreadMain() {
    log()->printChannelPriority(eDebugChannelSoundSystem, ePriorityInfo, L"Sound Thread Started!\n");
    for (;;) {
        if (stopRequested)
            return;
        soundThreadCycle();
        std::unique_lock<std::mutex> lock(stopMutex);
        // Woken at once by a stop, so shutdown never waits out a period.
        if (stopSignal.wait_for(lock, std::chrono::milliseconds(kThreadPeriodMs),
                                [this] { return stopRequested.load(); }))
            return;
    }
}
