#pragma once
#include "core/System.h"
#include "Platform/Sound/ISoundBuffer.h"
#include "sound/IAudioDecoder.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <mutex>
#include <string>

// One loaded sound with five voices, so that up to five copies sound at
// once. Voice 0 holds the loaded buffer, voices 1 to 4 duplicate it. Starts,
// stops and volumes run on the main thread; update3D and updateStream on the
// sound thread.
class Sound : public System {
public:
    static constexpr int kVoices = 5;
    static constexpr uint32_t kStreamHalf = 655360;
    static constexpr float kDefaultMinDistance = 1.0f;
    static constexpr float kDefaultMaxDistance = 100.0f;

    Sound();
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Voice index 0 to 4, or -1 when nothing starts.
    int play();
    int play3D(bool looping, const glm::dvec3& position, const glm::vec3& velocity, float minDistance,
               float maxDistance);
    int playStereo(bool looping);
    void Stop(int voice);
    void stopAll();
    void setVolume(float volume);
    std::wstring getFileName() const { return filePath; }
    // The voice was started and has not been seen stopped.
    bool isVoicePlaying(int voice) const;

    // The loader's last step: voice 0 takes the filled buffer, the other
    // voices duplicate it.
    void createVoices(std::unique_ptr<ISoundBuffer> first, bool threeDCapable);
    // Sound thread: places playing 3D voices relative to the camera.
    void update3D(const glm::dvec3& cameraPosition);
    // Sound thread: refills the half of a streamed ring the cursor has left.
    void updateStream();

    // Linear 0..1 to hundredths of a decibel: 0 is silence (-10000), any
    // other v gives v * 3000 - 3000 truncated toward zero.
    static long toDirectSoundVolume(float volume);

    std::wstring name;
    std::wstring filePath;
    bool threeDCapable = false;
    // The file is longer than its buffer: the ring is refilled from the decoder.
    bool streamed = false;
    std::unique_ptr<IAudioDecoder> decoder;
    // The camera position of the current frame (main thread), for play3D.
    const glm::dvec3* cameraPosition = nullptr;

private:
    struct Voice {
        std::unique_ptr<ISoundBuffer> buffer;
        Sound3DParameters parameters;
        glm::dvec3 worldPosition{0.0};
        // Shared with the sound thread; a start writes them last.
        std::atomic<bool> playing{false};
        std::atomic<bool> startedAsEffect{false};
        std::atomic<bool> looping{false};
        // Sound thread only.
        uint32_t lastHalf = 0;
        uint32_t currentHalf = 0;
        bool sourceExhausted = false;
        bool stopPending = false;
    };

    int findFreeVoice();
    bool applyStartVolume(Voice& voice, float configured);
    void stopVoice(Voice& voice);
    void refill(Voice& voice);
    glm::dvec3 currentCamera() const;

    std::array<Voice, kVoices> voices;
    bool volumeOverride = false;
    // Guards each voice's 3D parameters and world position between a start
    // and the sound thread's refresh; held only to copy them.
    mutable std::mutex placeMutex;
};
