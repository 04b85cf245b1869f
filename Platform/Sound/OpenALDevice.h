#pragma once
#include "Platform/Sound/ISoundDevice.h"
#include <mutex>
#include <string>

struct ALCdevice_struct;
struct ALCcontext_struct;

// The sound device on OpenAL Soft: the default output, or a loopback device
// that renders into memory. The game's coordinates are left-handed and AL's
// right-handed, so z is negated on the way in. One device is current at a
// time (AL's context is process-wide).
class OpenALDevice : public ISoundDevice {
public:
    // Null when there is no output; errorCode holds AL's reason.
    static std::unique_ptr<OpenALDevice> openDefault(unsigned& errorCode);
    // The name of the output openDefault opens (empty when the library knows none).
    static std::string defaultDeviceName();
    // Stereo, 16-bit, at the rate; samples come out of renderSamples only.
    static std::unique_ptr<OpenALDevice> openLoopback(int rate, unsigned& errorCode);
    ~OpenALDevice() override;
    OpenALDevice(const OpenALDevice&) = delete;
    OpenALDevice& operator=(const OpenALDevice&) = delete;

    // Loopback only: mixes the next frames (two samples each) into the block.
    void renderSamples(int16_t* interleaved, int frames);
    bool isLoopback() const { return loopback; }

    std::unique_ptr<ISoundBuffer> createBuffer(const SoundWaveFormat& format, uint32_t bytes,
                                               const SoundBufferCaps& caps) override;
    unsigned createPrimaryBuffer() override { return 0; }
    bool hasListener() const override { return true; }
    void setListenerPosition(const glm::vec3& position) override;
    void setListenerVelocity(const glm::vec3& velocity) override;
    void setListenerOrientation(const glm::vec3& front, const glm::vec3& top) override;
    void setDopplerFactor(float factor) override;
    void setRolloffFactor(float factor) override;
    eSoundResult commitDeferredSettings() override;
    void restorePrimaryBuffer() override {}

    // What buffers need of the listener: its committed position (game
    // coordinates) and the rolloff factor every 3D source takes.
    glm::vec3 committedListenerPosition() const;
    float rolloffFactor() const;

private:
    OpenALDevice(ALCdevice_struct* device, ALCcontext_struct* context, bool loopback);
    // The open device with a current context of the attributes (AL's list,
    // zero-ended; none for the defaults); closes the device on failure.
    static std::unique_ptr<OpenALDevice> withContext(ALCdevice_struct* device, const int* attributes, bool loopback,
                                                     unsigned& errorCode);

    ALCdevice_struct* device = nullptr;
    ALCcontext_struct* context = nullptr;
    bool loopback = false;

    mutable std::mutex mutex;
    struct Listener {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        glm::vec3 front{0.0f, 0.0f, 1.0f};
        glm::vec3 top{0.0f, 1.0f, 0.0f};
        float doppler = 1.0f;
        float rolloff = 1.0f;
    };
    Listener pending;
    Listener committed;
};
