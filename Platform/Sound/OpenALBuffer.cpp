/*
 * Plays sample buffers through OpenAL, one source per voice, over a copy of the samples in memory
 * that duplicates share. A whole buffer is uploaded to one AL buffer at unlock and attached at its
 * first play. A streamed one is a ring: its halves go into two AL buffers of the voice's own,
 * queued in turn, and the owner refills a half once it has left the queue. restPosition holds the
 * play cursor in bytes while the source has none to give. Calls that read or change playback state
 * take the mutex; helpers such as collectProcessed and queueHalf do not, and run with it held.
 */
#include "Platform/Sound/OpenALBuffer.h"
#include "Platform/Sound/OpenALDevice.h"
#include <AL/al.h>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>

// Shared by a voice and its duplicates; the last one to go frees the AL buffer.
struct OpenALBuffer::Samples {
    std::vector<uint8_t> bytes;
    ALenum format = 0;
    ALsizei rate = 0;
    // Bytes of one sample across all channels, 4 for 16-bit stereo. Positions and upload lengths
    // are rounded down to a multiple of it.
    uint32_t frameBytes = 1;
    // Whole buffers: the AL buffer every voice plays.
    ALuint buffer = 0;
    ~Samples() {
        if (buffer)
            alDeleteBuffers(1, &buffer);
    }
};

namespace {
// Returns 0 for anything but 8 or 16-bit PCM in one or two channels, which create takes as a
// refusal.
ALenum alFormat(const SoundWaveFormat& f) {
    if (f.formatTag != 1)
        return 0;
    if (f.channels == 1 && f.bitsPerSample == 8)
        return AL_FORMAT_MONO8;
    if (f.channels == 1 && f.bitsPerSample == 16)
        return AL_FORMAT_MONO16;
    if (f.channels == 2 && f.bitsPerSample == 8)
        return AL_FORMAT_STEREO8;
    if (f.channels == 2 && f.bitsPerSample == 16)
        return AL_FORMAT_STEREO16;
    return 0;
}
}

std::unique_ptr<OpenALBuffer> OpenALBuffer::create(OpenALDevice& device, const SoundWaveFormat& format, uint32_t bytes,
                                                   const SoundBufferCaps& caps) {
    const ALenum alf = alFormat(format);
    // Zero when the format has no channels. The alf test below returns first in that case, before
    // the ring check divides by it.
    const uint32_t frame = static_cast<uint32_t>(format.channels) * (format.bitsPerSample / 8u);
    // 3D control takes one channel, as DirectSound's does.
    if (!alf || bytes == 0 || format.samplesPerSec == 0 || format.samplesPerSec > 384000 ||
        (caps.control3D && format.channels != 1))
        return nullptr;
    // A ring must split into two halves of whole frames.
    if (caps.streamed && bytes % (2 * frame) != 0)
        return nullptr;
    auto samples = std::make_shared<Samples>();
    samples->bytes.assign(bytes, 0);
    samples->format = alf;
    samples->rate = static_cast<ALsizei>(format.samplesPerSec);
    samples->frameBytes = frame;
    if (!caps.streamed) {
        // AL holds an error until it is read, so an older one is cleared here; otherwise it would
        // be blamed on the next call. The same pattern recurs below.
        alGetError();
        alGenBuffers(1, &samples->buffer);
        if (alGetError() != AL_NO_ERROR) {
            samples->buffer = 0;
            return nullptr;
        }
    }
    std::unique_ptr<OpenALBuffer> result(new OpenALBuffer(device, std::move(samples), caps));
    // On failure the destructor of result releases whatever makeSource did obtain.
    if (!result->makeSource())
        return nullptr;
    return result;
}

OpenALBuffer::OpenALBuffer(OpenALDevice& device, std::shared_ptr<Samples> samples, const SoundBufferCaps& caps)
    : device(device), samples(std::move(samples)), caps(caps) {}

// Names that could not be generated are reset to 0, which tells the destructor to skip them.
bool OpenALBuffer::makeSource() {
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        source = 0;
        return false;
    }
    if (caps.streamed) {
        alGenBuffers(2, halves);
        if (alGetError() != AL_NO_ERROR) {
            halves[0] = halves[1] = 0;
            return false;
        }
    }
    // AL would pan and attenuate mono data. Sitting at the listener with zero rolloff keeps it
    // centred at its own volume.
    if (!caps.control3D) {
        // Plays with its own channels, never placed.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    return true;
}

OpenALBuffer::~OpenALBuffer() {
    if (source) {
        // The source must let go of its buffers first, as AL refuses to delete a buffer still in
        // use. The shared samples are released after this body, so their buffer is free of this
        // source too.
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }
    if (halves[0])
        alDeleteBuffers(2, halves);
}

uint32_t OpenALBuffer::size() const {
    return static_cast<uint32_t>(samples->bytes.size());
}

uint32_t OpenALBuffer::half() const {
    return size() / 2;
}

int OpenALBuffer::sourceState() const {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

bool OpenALBuffer::upload(unsigned buffer, uint32_t offset, uint32_t bytes) {
    // AL rejects a partial frame: 1003 bytes of 16-bit stereo are cut to 1000.
    bytes -= bytes % samples->frameBytes;
    alGetError();
    alBufferData(buffer, samples->format, samples->bytes.data() + offset, static_cast<ALsizei>(bytes), samples->rate);
    return alGetError() == AL_NO_ERROR;
}

// Brings queue, queued and restPosition up to date with what AL has finished, oldest half first.
// In an 8000-byte ring, finishing half 0 puts restPosition at 4000 and finishing half 1 puts it
// back at 0. A ring that ran dry ends with queued at 0.
void OpenALBuffer::collectProcessed() {
    if (!caps.streamed || queued == 0)
        return;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && queued > 0) {
        ALuint name = halves[queue[0]];
        alSourceUnqueueBuffers(source, 1, &name);
        // The ring position after a finished half is the start of the next.
        restPosition = static_cast<uint32_t>((queue[0] + 1) % 2) * half();
        queue[0] = queue[1];
        queue[1] = -1;
        --queued;
    }
}

bool OpenALBuffer::halfQueued(int h) const {
    for (int i = 0; i < queued; ++i)
        if (queue[i] == h)
            return true;
    return false;
}

// Reports nothing: when the upload fails, the half simply stays out of the queue, so a caller that
// needs it checks queued. The half must not be queued already, since AL will not refill a buffer
// in use.
void OpenALBuffer::queueHalf(int h) {
    if (queued >= 2 || !upload(halves[h], static_cast<uint32_t>(h) * half(), half()))
        return;
    ALuint name = halves[h];
    alSourceQueueBuffers(source, 1, &name);
    queue[queued++] = h;
}

bool OpenALBuffer::lock(uint32_t offset, uint32_t bytes, void** data) {
    std::lock_guard<std::mutex> guard(mutex);
    // Testing offset first keeps the subtraction from wrapping, and subtracting avoids an overflow
    // in offset + bytes.
    if (!data || offset > size() || bytes > size() - offset)
        return false;
    if (caps.streamed) {
        collectProcessed();
        for (int h = 0; h < 2; ++h) {
            const uint32_t start = static_cast<uint32_t>(h) * half();
            // Refuses only a range that overlaps a queued half. In an 8000-byte ring, bytes 4000
            // to 8000 can be locked while half 0 plays, provided half 1 has left the queue.
            if (offset < start + half() && offset + bytes > start && halfQueued(h))
                return false;
        }
    } else if (attached) {
        // AL keeps a buffer that a source holds unchanged.
        return false;
    }
    *data = samples->bytes.data() + offset;
    return true;
}

bool OpenALBuffer::unlock(uint32_t offset, uint32_t bytesWritten) {
    std::lock_guard<std::mutex> guard(mutex);
    if (offset > size() || bytesWritten > size() - offset)
        return false;
    // AL replaces a buffer's contents as a whole, so the range given is checked but does not limit
    // the upload.
    if (!caps.streamed)
        return upload(samples->buffer, 0, size());
    // A ring that is playing takes the refilled half behind the other one;
    // one that is not waits for play.
    if (queued == 0)
        return true;
    for (int h = 0; h < 2; ++h) {
        const uint32_t start = static_cast<uint32_t>(h) * half();
        // Even a short write queues the full half, so whatever its remaining bytes hold is played
        // too.
        if (offset < start + half() && offset + bytesWritten > start && !halfQueued(h))
            queueHalf(h);
    }
    return true;
}

bool OpenALBuffer::play(bool loop) {
    std::lock_guard<std::mutex> guard(mutex);
    alGetError();
    const int state = sourceState();
    if (!caps.streamed) {
        // Set before the playing check, so calling play on a sounding voice changes its looping
        // without restarting it.
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        if (state == AL_PLAYING)
            return alGetError() == AL_NO_ERROR;
        // Nothing here detaches a whole buffer afterwards and lock refuses an attached one, so its
        // samples must be complete before the first play.
        if (!attached && state != AL_PAUSED) {
            alSourcei(source, AL_BUFFER, static_cast<ALint>(samples->buffer));
            attached = true;
        }
        // A paused source resumes at its own offset; otherwise playback begins at restPosition.
        if (state != AL_PAUSED)
            alSourcei(source, AL_BYTE_OFFSET, static_cast<ALint>(restPosition));
        alSourcePlay(source);
        return alGetError() == AL_NO_ERROR;
    }
    // The ring always wraps; its owner stops it. A paused ring resumes; one
    // that ran dry (or never played) is queued again from its position.
    collectProcessed();
    if (state == AL_PLAYING)
        return true;
    // Queues the half holding the cursor first. With 8000 bytes and restPosition 5000, half 1 goes
    // in front, half 0 follows, and the source starts 1000 bytes into the queue.
    if (queued == 0) {
        alSourcei(source, AL_BUFFER, 0);
        const int first = restPosition >= half() ? 1 : 0;
        queueHalf(first);
        queueHalf(1 - first);
        if (queued != 2)
            return false;
        alSourcei(source, AL_BYTE_OFFSET, static_cast<ALint>(restPosition % half()));
    }
    alSourcePlay(source);
    return alGetError() == AL_NO_ERROR;
}

bool OpenALBuffer::stop() {
    std::lock_guard<std::mutex> guard(mutex);
    alGetError();
    // Pauses because AL's own stop would lose the offset that a later play resumes from.
    if (sourceState() == AL_PLAYING)
        alSourcePause(source);
    return alGetError() == AL_NO_ERROR;
}

bool OpenALBuffer::setCurrentPosition(uint32_t offset) {
    std::lock_guard<std::mutex> guard(mutex);
    if (offset >= size())
        return false;
    alGetError();
    const int state = sourceState();
    // Moving a ring's cursor silences it until the next play, which uploads both halves again. A
    // whole buffer that is playing jumps and carries on.
    if (caps.streamed) {
        // AL refuses to change the buffer of a playing or paused source, so the stop comes first.
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        queue[0] = queue[1] = -1;
        queued = 0;
        restPosition = offset - offset % samples->frameBytes;
        return alGetError() == AL_NO_ERROR;
    }
    restPosition = offset - offset % samples->frameBytes;
    if (attached && (state == AL_PLAYING || state == AL_PAUSED))
        alSourcei(source, AL_BYTE_OFFSET, static_cast<ALint>(restPosition));
    return alGetError() == AL_NO_ERROR;
}

bool OpenALBuffer::getCurrentPosition(uint32_t& playCursor) {
    std::lock_guard<std::mutex> guard(mutex);
    collectProcessed();
    const int state = sourceState();
    if ((state == AL_PLAYING || state == AL_PAUSED) && (attached || queued > 0)) {
        ALint offset = 0;
        alGetSourcei(source, AL_BYTE_OFFSET, &offset);
        // AL counts a ring's offset from the front of the queue, so the start of the front half is
        // added.
        uint32_t base = caps.streamed ? static_cast<uint32_t>(queue[0]) * half() : 0;
        // The remainder covers a half that ended after collectProcessed ran: 4000 + 4200 in an
        // 8000-byte ring gives 200.
        playCursor = (base + static_cast<uint32_t>(offset < 0 ? 0 : offset)) % size();
        return true;
    }
    // A whole buffer played to its end reports 0. A ring that ran dry reports where its next half
    // begins.
    playCursor = state == AL_STOPPED && !caps.streamed ? 0 : restPosition;
    return true;
}

bool OpenALBuffer::isPlaying() {
    std::lock_guard<std::mutex> guard(mutex);
    collectProcessed();
    return sourceState() == AL_PLAYING;
}

bool OpenALBuffer::setVolume(long volume) {
    std::lock_guard<std::mutex> guard(mutex);
    if (volume > 0 || volume < -10000)
        return false;
    // Hundredths of a decibel to amplitude: -2000 is -20 dB and gives 0.1. The bottom value is
    // forced to 0, since the formula would leave 0.00001.
    gain = volume <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, static_cast<double>(volume) / 2000.0));
    alGetError();
    applyGain();
    return alGetError() == AL_NO_ERROR;
}

// Muting leaves gain untouched, so the set volume returns once the voice is back in range.
void OpenALBuffer::applyGain() {
    alSourcef(source, AL_GAIN, muted ? 0.0f : gain);
}

bool OpenALBuffer::set3DParameters(const Sound3DParameters& p) {
    std::lock_guard<std::mutex> guard(mutex);
    // Written as negated comparisons so that NaN distances are refused as well.
    if (!caps.control3D || !(p.minDistance > 0.0f) || !(p.maxDistance >= p.minDistance))
        return false;
    alGetError();
    if (p.mode == Sound3DParameters::eModeDisabled) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        muted = false;
    } else {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        // AL's axes are right-handed, so z changes sign for both position and velocity.
        alSource3f(source, AL_POSITION, p.position.x, p.position.y, -p.position.z);
        alSource3f(source, AL_VELOCITY, p.velocity.x, p.velocity.y, -p.velocity.z);
        alSourcef(source, AL_REFERENCE_DISTANCE, p.minDistance);
        alSourcef(source, AL_MAX_DISTANCE, p.maxDistance);
        // The rolloff factor and the listener position are read at the time of this call, and
        // muted changes only here. After either moves, the voice needs another call to follow.
        alSourcef(source, AL_ROLLOFF_FACTOR, device.rolloffFactor());
        // AL's clamped model keeps the level at the maximum distance; the
        // game's buffers fall silent beyond it.
        muted = caps.muteAtMaxDistance && glm::length(p.position - device.committedListenerPosition()) > p.maxDistance;
    }
    applyGain();
    return alGetError() == AL_NO_ERROR;
}

// Shares the samples but gets its own source and, for a ring, its own two AL buffers. Volume, 3D
// placement and play cursor are not copied.
std::unique_ptr<ISoundBuffer> OpenALBuffer::duplicate() {
    std::unique_ptr<OpenALBuffer> copy(new OpenALBuffer(device, samples, caps));
    if (!copy->makeSource())
        return nullptr;
    return copy;
}
