/*
 * Stands in for audio hardware: createBuffer and duplicate hand out buffers that only store what
 * they are told, and nothing plays or moves by itself. A test drives the state from outside by
 * setting cursor, playing or commitResult, then reads back the counters and last values. The
 * device keeps raw pointers in created while the caller owns the buffers, so an entry is valid
 * only as long as that owner keeps it. Duplicates share one byte vector but have their own cursor,
 * volume and 3D parameters.
 */
#pragma once
// A recording sound device for logic tests: buffers keep their bytes, a play
// cursor the test moves, and every call they were given.
#include "Platform/Sound/ISoundDevice.h"
#include <cstring>
#include <memory>
#include <vector>

class FakeSoundDevice;

class FakeSoundBuffer : public ISoundBuffer {
public:
    FakeSoundBuffer(FakeSoundDevice* device, std::shared_ptr<std::vector<uint8_t>> bytes, SoundWaveFormat format,
                    SoundBufferCaps caps);
    uint32_t size() const override { return static_cast<uint32_t>(bytes->size()); }
    bool lock(uint32_t offset, uint32_t count, void** data) override {
        // Testing offset first keeps the subtraction from wrapping, and comparing count with what
        // is left avoids a sum that could wrap: with size 128, offset 64 and count 0xFFFFFFFF the
        // sum would be 63 and pass.
        if (offset > size() || count > size() - offset)
            return false;
        ++locks;
        lockedOffset = offset;
        *data = bytes->data() + offset;
        return true;
    }
    bool unlock(uint32_t, uint32_t) override { return true; }
    bool play(bool loop) override {
        ++plays;
        playing = true;
        looping = loop;
        return true;
    }
    bool stop() override {
        ++stops;
        playing = false;
        return true;
    }
    // Stored without a range check, so the cursor is exactly what was passed.
    bool setCurrentPosition(uint32_t offset) override {
        cursor = offset;
        return true;
    }
    bool getCurrentPosition(uint32_t& c) override {
        c = cursor;
        return true;
    }
    bool isPlaying() override { return playing; }
    bool setVolume(long v) override {
        volume = v;
        volumes.push_back(v);
        return true;
    }
    bool has3D() const override { return caps.control3D; }
    bool set3DParameters(const Sound3DParameters& p) override {
        parameters = p;
        ++placements;
        return true;
    }
    std::unique_ptr<ISoundBuffer> duplicate() override;

    FakeSoundDevice* device;
    std::shared_ptr<std::vector<uint8_t>> bytes;
    SoundWaveFormat format;
    SoundBufferCaps caps;
    bool playing = false;
    bool looping = false;
    uint32_t cursor = 0;
    long volume = 0;
    // Keeps the history in call order, where volume holds only the latest value.
    std::vector<long> volumes;
    Sound3DParameters parameters;
    int placements = 0;
    int plays = 0;
    int stops = 0;
    int locks = 0;
    uint32_t lockedOffset = 0;
};

class FakeSoundDevice : public ISoundDevice {
public:
    std::unique_ptr<ISoundBuffer> createBuffer(const SoundWaveFormat& format, uint32_t bytes,
                                               const SoundBufferCaps& caps) override {
        // Filled with 0xEE rather than zero, so bytes nobody wrote can be told from silence.
        auto b =
            std::make_unique<FakeSoundBuffer>(this, std::make_shared<std::vector<uint8_t>>(bytes, 0xEE), format, caps);
        created.push_back(b.get());
        return b;
    }
    unsigned createPrimaryBuffer() override { return primaryResult; }
    bool hasListener() const override { return listener; }
    void setListenerPosition(const glm::vec3& p) override { position = p; }
    void setListenerVelocity(const glm::vec3& v) override { velocity = v; }
    void setListenerOrientation(const glm::vec3& f, const glm::vec3& t) override {
        front = f;
        top = t;
    }
    void setDopplerFactor(float f) override { doppler = f; }
    void setRolloffFactor(float f) override { rolloff = f; }
    eSoundResult commitDeferredSettings() override {
        ++commits;
        return commitResult;
    }
    void restorePrimaryBuffer() override { ++restores; }

    // Voice buffers in creation order: a sound's voice 0 first, then its duplicates.
    std::vector<FakeSoundBuffer*> created;
    unsigned primaryResult = 0;
    bool listener = true;
    eSoundResult commitResult = eSoundOk;
    glm::vec3 position{0.0f}, velocity{0.0f}, front{0.0f}, top{0.0f};
    float doppler = 0.0f, rolloff = 0.0f;
    int commits = 0;
    int restores = 0;
};

inline FakeSoundBuffer::FakeSoundBuffer(FakeSoundDevice* device, std::shared_ptr<std::vector<uint8_t>> bytes,
                                        SoundWaveFormat format, SoundBufferCaps caps)
    : device(device), bytes(std::move(bytes)), format(format), caps(caps) {}

// Shares the bytes and copies format and caps, but cursor, volume and counters start at their
// defaults whatever the source holds.
inline std::unique_ptr<ISoundBuffer> FakeSoundBuffer::duplicate() {
    auto b = std::make_unique<FakeSoundBuffer>(device, bytes, format, caps);
    device->created.push_back(b.get());
    return b;
}
