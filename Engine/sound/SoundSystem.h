#pragma once
#include "core/System.h"
#include "Platform/Sound/ISoundDevice.h"
#include "sound/ISoundService.h"
#include "sound/Sound.h"
#include <atomic>
#include <condition_variable>
#include <functional>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DataBlock;

// What the sound system needs of the current camera each frame.
struct SoundCameraPose {
    glm::dvec3 position{0.0};
    // The camera's motion per second.
    glm::vec3 velocity{0.0f};
    // Unit view direction.
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

// The client's sounds by case-insensitive name: effects (with random
// variants, 3D-capable) and stereo tracks, loaded from "Sound/soundlist.txt";
// the device and its 3D listener; and the sound thread, which every 150 ms
// updates the listener, the 3D voices and the streamed rings under the sound
// lock. The main thread only ever tries that lock.
class SoundSystem : public System, public ISoundService {
public:
    static constexpr uint32_t kOggBufferCap = 1310720;
    static constexpr uint32_t kMeasureBlock = 655360;
    static constexpr int kThreadPeriodMs = 150;
    static constexpr float kRolloffFactor = 5.0f;
    static constexpr float kDopplerFactor = 1.0f;

    // Opens the output device; null with an error code when there is none.
    using DeviceOpener = std::function<std::unique_ptr<ISoundDevice>(unsigned& errorCode)>;

    // The default opener is the system's default output.
    SoundSystem();
    explicit SoundSystem(DeviceOpener opener);
    ~SoundSystem() override;
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    bool Initialize();
    void loadSoundList();
    Sound* getSound(const std::wstring& name);
    // The game objects' way in: a variant of the named effect, in 3D.
    bool play3D(const std::wstring& name, const glm::dvec3& position, const glm::vec3& velocity, float minDistance,
                float maxDistance, bool looping) override;
    Sound* getStereoSound(const std::wstring& name);
    void setVolume(float volume, bool stereo);
    // Once a frame: the listener snapshot from the camera, when the sound
    // lock is free.
    void Process(const SoundCameraPose& camera);
    void startSoundThread();
    void stopSoundThread();

    // Set once Initialize succeeded and the list was read.
    void setStarted(bool started) { this->started = started; }
    bool isStarted() const { return started; }
    bool soundThreadRunning() const { return thread.joinable(); }
    ISoundDevice* getDevice() const { return device.get(); }
    // Shown on the loading screen while files load.
    std::function<void(const std::wstring&)> progress;

    // One cycle of the sound thread's body (the thread runs it every period).
    void soundThreadCycle();
    // Loads one section of the list; the loader's entry for tests.
    void loadSoundSection(const DataBlock& section, bool threeDCapable);
    void addSound(const std::wstring& name, const std::wstring& path, bool threeDCapable);
    // Bytes the decoder yields up to just beyond the cap; stops at the end of
    // the stream and on a decoding error.
    static uint32_t measureDecodedBytes(IAudioDecoder& decoder, std::vector<char>& scratch);

    const std::map<std::wstring, std::vector<std::unique_ptr<Sound>>>& effects() const { return effectsTable; }
    // The key of a sound's name in the tables: names match whatever their case.
    static std::wstring tableKey(const std::wstring& name);
    const std::map<std::wstring, std::unique_ptr<Sound>>& stereo() const { return stereoTable; }

private:
    bool loadWave(const std::wstring& path, bool threeDCapable, std::unique_ptr<ISoundBuffer>& buffer);
    bool loadOgg(Sound& sound, bool threeDCapable, std::unique_ptr<ISoundBuffer>& buffer);
    void soundThreadMain();

    DeviceOpener opener;
public:
    // The output the opener tries, named in the log when it fails; the
    // default opener sets it, empty means the system's default output.
    std::wstring deviceName;
private:
    std::unique_ptr<ISoundDevice> device;
    bool listener = false;
    std::map<std::wstring, std::vector<std::unique_ptr<Sound>>> effectsTable;
    std::map<std::wstring, std::unique_ptr<Sound>> stereoTable;
    bool started = false;

    std::thread thread;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    std::atomic<bool> stopRequested{false};

    // The sound lock and what it guards: the snapshot the thread hands to
    // the listener.
    std::mutex soundLock;
    SoundCameraPose snapshot;
    // The camera of the current frame as the main thread's play3D sees it.
    glm::dvec3 frameCamera{0.0};
};
