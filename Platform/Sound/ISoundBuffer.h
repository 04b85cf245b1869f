#pragma once
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>

// The wave format of a buffer, as the file or the decoder states it.
struct SoundWaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// A voice's place in the world, in the game's left-handed coordinates (x
// right, y up, z forward) relative to a listener at the origin.
struct Sound3DParameters {
    enum eMode { eModeNormal, eModeDisabled };
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float minDistance = 1.0f;
    float maxDistance = 100.0f;
    eMode mode = eModeNormal;
};

// One secondary buffer: samples, a play cursor, a volume and, for buffers
// made with 3D control, a 3D position. A stop keeps the play cursor.
class ISoundBuffer {
public:
    virtual ~ISoundBuffer() = default;

    virtual uint32_t size() const = 0;
    // Direct access to [offset, offset + bytes): false when the range leaves
    // the buffer or the part cannot be written now (it is still queued for
    // playback). unlock hands the written bytes to the output.
    virtual bool lock(uint32_t offset, uint32_t bytes, void** data) = 0;
    virtual bool unlock(uint32_t offset, uint32_t bytesWritten) = 0;

    virtual bool play(bool looping) = 0;
    virtual bool stop() = 0;
    virtual bool setCurrentPosition(uint32_t offset) = 0;
    virtual bool getCurrentPosition(uint32_t& playCursor) = 0;
    // The buffer's status: false once it stopped or played to its end.
    virtual bool isPlaying() = 0;
    // Hundredths of a decibel, -10000 (silence) to 0.
    virtual bool setVolume(long volume) = 0;

    virtual bool has3D() const = 0;
    virtual bool set3DParameters(const Sound3DParameters& parameters) = 0;

    // A second voice on the same samples; null when refused.
    virtual std::unique_ptr<ISoundBuffer> duplicate() = 0;
};
