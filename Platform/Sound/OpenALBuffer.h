#pragma once
#include "Platform/Sound/ISoundBuffer.h"
#include "Platform/Sound/ISoundDevice.h"
#include <mutex>
#include <vector>

class OpenALDevice;

// A secondary buffer as one AL source. A whole buffer is one AL buffer that
// its duplicates share. A streamed buffer is a ring of two halves, each an AL
// buffer of this voice queued on the source: a half the source has finished
// is unqueued, refilled through lock/unlock and queued again behind the
// other, so the ring plays on without a gap. Stop is AL's pause (AL's stop
// rewinds).
class OpenALBuffer : public ISoundBuffer {
public:
    // Null for formats AL cannot play (PCM, 8 or 16 bits, one or two
    // channels) or when AL refuses a source or buffer.
    static std::unique_ptr<OpenALBuffer> create(OpenALDevice& device, const SoundWaveFormat& format, uint32_t bytes,
                                                const SoundBufferCaps& caps);
    ~OpenALBuffer() override;
    OpenALBuffer(const OpenALBuffer&) = delete;
    OpenALBuffer& operator=(const OpenALBuffer&) = delete;

    uint32_t size() const override;
    bool lock(uint32_t offset, uint32_t bytes, void** data) override;
    bool unlock(uint32_t offset, uint32_t bytesWritten) override;
    bool play(bool looping) override;
    bool stop() override;
    bool setCurrentPosition(uint32_t offset) override;
    bool getCurrentPosition(uint32_t& playCursor) override;
    bool isPlaying() override;
    bool setVolume(long volume) override;
    bool has3D() const override { return caps.control3D; }
    bool set3DParameters(const Sound3DParameters& parameters) override;
    std::unique_ptr<ISoundBuffer> duplicate() override;

private:
    struct Samples;
    OpenALBuffer(OpenALDevice& device, std::shared_ptr<Samples> samples, const SoundBufferCaps& caps);
    bool makeSource();
    uint32_t half() const;
    bool upload(unsigned buffer, uint32_t offset, uint32_t bytes);
    void collectProcessed();
    bool halfQueued(int h) const;
    void queueHalf(int h);
    void applyGain();
    int sourceState() const;

    OpenALDevice& device;
    std::shared_ptr<Samples> samples;
    SoundBufferCaps caps;
    unsigned source = 0;
    bool attached = false;
    uint32_t restPosition = 0;
    float gain = 1.0f;
    bool muted = false;

    // Streamed only: this voice's two AL buffers and the halves queued, in
    // queue order.
    unsigned halves[2] = {0, 0};
    int queue[2] = {-1, -1};
    int queued = 0;

    mutable std::mutex mutex;
};
