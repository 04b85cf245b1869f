/*
 * Plays one sound through a fixed set of voices, which are duplicates of a first buffer. The play
 * methods pick a free voice, apply volume and placement, start the buffer and then mark the voice
 * as playing. Two update methods must be called repeatedly after that: update3D moves placed
 * voices relative to the camera, and updateStream refills a streamed ring half by half from the
 * decoder. Voice flags are atomics, while the stored 3D parameters and world positions are guarded
 * by placeMutex.
 */
#include "sound/Sound.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include <cstring>

namespace {
// Without globals or a config the volume is 1.0, which is full volume.
float configuredSoundVolume(const EngineGlobals* g) {
    return g && g->gameConfig ? g->gameConfig->soundVolume : 1.0f;
}
float configuredAmbientVolume(const EngineGlobals* g) {
    return g && g->gameConfig ? g->gameConfig->ambientSoundVolume : 1.0f;
}
}

Sound::Sound() = default;

// The buffers are released before the decoder that feeds them.
Sound::~Sound() {
    for (Voice& v : voices)
        v.buffer.reset();
    decoder.reset();
}

// Maps 0..1 linearly onto DirectSound's hundredths of a decibel: 1.0 gives 0 and 0.5 gives -1500.
// Zero is handled apart because the formula would give -3000, which is still audible, while -10000
// is silence.
long Sound::toDirectSoundVolume(float volume) {
    if (volume == 0.0f)
        return -10000;
    // In float, as the volume is stored: 0.2 gives -2400.
    return static_cast<long>(volume * 3000.0f - 3000.0f);
}

// With no camera set the origin stands in, so world positions are used unchanged.
glm::dvec3 Sound::currentCamera() const {
    return cameraPosition ? *cameraPosition : glm::dvec3(0.0);
}

// The range test lets a caller pass the -1 of a failed play and get false.
bool Sound::isVoicePlaying(int voice) const {
    return voice >= 0 && voice < kVoices && voices[static_cast<size_t>(voice)].playing.load(std::memory_order_acquire);
}

// Takes ownership of the first buffer; without one, no voice is created. A failed duplicate costs
// just that voice.
void Sound::createVoices(std::unique_ptr<ISoundBuffer> first, bool capable) {
    voices[0].buffer = std::move(first);
    if (!voices[0].buffer)
        return;
    for (int i = 1; i < kVoices; ++i) {
        auto copy = voices[0].buffer->duplicate();
        if (!copy) {
            // That voice stays without a buffer and is never chosen.
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError,
                                                             L"FAILED TO DUPLICATE SOUND BUFFERS!\n");
            continue;
        }
        copy->setVolume(-10000);
        copy->setVolume(0);
        voices[static_cast<size_t>(i)].buffer = std::move(copy);
    }
    if (!capable)
        return;
    for (Voice& v : voices) {
        if (!v.buffer || !v.buffer->has3D())
            continue;
        Sound3DParameters p;
        p.mode = Sound3DParameters::eModeNormal;
        p.minDistance = kDefaultMinDistance;
        p.maxDistance = kDefaultMaxDistance;
        {
            // The lock covers the stored copy alone; the buffer is given the local one after the
            // lock is released.
            std::lock_guard<std::mutex> lock(placeMutex);
            v.parameters = p;
        }
        v.buffer->set3DParameters(p);
    }
}

// Returns the first usable voice, or -1 when none is free. A voice whose buffer has run out is
// free even if its flag is still set, so the stale flag is cleared here.
int Sound::findFreeVoice() {
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[static_cast<size_t>(i)];
        if (!v.buffer)
            continue;
        if (!v.buffer->isPlaying()) {
            v.playing.store(false, std::memory_order_release);
            return i;
        }
        if (!v.playing.load(std::memory_order_acquire))
            return i;
    }
    DebugOutput::getInstance()->printChannelPriority(
        eDebugChannelSystem, ePriorityInfo, L"WARNING: Sound buffers full attempting to play %s!\n", filePath.c_str());
    return -1;
}

// A volume set through setVolume survives one start. After setVolume(0.3), within the configured
// limit, the next start keeps the buffer at -2100 and clears the flag, and the start after that
// uses the configured volume again.
bool Sound::applyStartVolume(Voice& voice, float configured) {
    if (volumeOverride) {
        volumeOverride = false;
        return true;
    }
    return voice.buffer->setVolume(toDirectSoundVolume(configured));
}

int Sound::play() {
    const int index = findFreeVoice();
    if (index < 0)
        return -1;
    Voice& v = voices[static_cast<size_t>(index)];
    // A sound without 3D control (a stereo track) simply plays as it is.
    if (v.buffer->has3D()) {
        Sound3DParameters p;
        {
            std::lock_guard<std::mutex> lock(placeMutex);
            // The disabled mode also makes update3D skip this voice, so it is not moved with the
            // camera.
            v.parameters.mode = Sound3DParameters::eModeDisabled;
            v.parameters.position = glm::vec3(0.0f);
            v.parameters.velocity = glm::vec3(0.0f);
            p = v.parameters;
        }
        v.buffer->set3DParameters(p);
    }
    // A reused buffer may still stand where it last stopped, so it is rewound before it starts.
    if (!v.buffer->setCurrentPosition(0))
        return -1;
    if (!applyStartVolume(v, configuredSoundVolume(globals)))
        return -1;
    // A streamed ring has to wrap even for a single pass; the looping flag stored below stays
    // false, so refill knows to end the sound.
    if (!v.buffer->play(streamed))
        return -1;
    v.looping.store(false, std::memory_order_relaxed);
    v.startedAsEffect.store(true, std::memory_order_relaxed);
    // Stored last with release order, so a thread that sees the voice as playing also sees the two
    // flags written before it.
    v.playing.store(true, std::memory_order_release);
    return index;
}

// Needs both 3D support for this sound and a buffer with 3D control; otherwise it logs and returns
// -1 before touching the voice's volume or placement.
int Sound::play3D(bool looping, const glm::dvec3& position, const glm::vec3& velocity, float minDistance,
                  float maxDistance) {
    const int index = findFreeVoice();
    if (index < 0)
        return -1;
    Voice& v = voices[static_cast<size_t>(index)];
    if (!threeDCapable || !v.buffer->has3D()) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelSoundSystem, ePriorityError,
            L"Attempting to play %s as a 3D sound, but it's configured as one.  Most likely in the wrong section in "
            L"soundlist.txt; and make sure it's mono.  Aborting.\n",
            filePath.c_str());
        return -1;
    }
    if (!applyStartVolume(v, configuredSoundVolume(globals)))
        return -1;
    const glm::dvec3 camera = currentCamera();
    Sound3DParameters p;
    // The subtraction is done in doubles and narrowed afterwards. An x of 100000000.25 with the
    // camera at 100000000 gives 0.25; converting to float first would give 0.
    p.position = glm::vec3(position.x - camera.x, position.y - camera.y, position.z - camera.z);
    p.velocity = velocity;
    p.minDistance = minDistance;
    p.maxDistance = maxDistance;
    p.mode = Sound3DParameters::eModeNormal;
    {
        std::lock_guard<std::mutex> lock(placeMutex);
        v.parameters = p;
        // The world position is kept because update3D derives a new relative position from it as
        // the camera moves.
        v.worldPosition = position;
    }
    // A failure here is logged and the sound still starts.
    if (!v.buffer->set3DParameters(p))
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelSoundSystem, ePriorityError,
                                                         L"Setting 3d Parameters Failed! Error Code: %u\n", 0u);
    if (!v.buffer->setCurrentPosition(0) || !v.buffer->play(looping || streamed))
        return -1;
    v.looping.store(looping, std::memory_order_relaxed);
    v.startedAsEffect.store(true, std::memory_order_relaxed);
    v.playing.store(true, std::memory_order_release);
    return index;
}

// Uses the ambient volume and clears startedAsEffect, so setVolume later limits this voice by the
// ambient setting.
int Sound::playStereo(bool looping) {
    const int index = findFreeVoice();
    if (index < 0)
        return -1;
    Voice& v = voices[static_cast<size_t>(index)];
    if (!applyStartVolume(v, configuredAmbientVolume(globals)))
        return -1;
    // A streamed ring always wraps: the refill ends a non-looping file after
    // its last samples, so the file plays whole and not only the ring's worth.
    if (!v.buffer->play(looping || streamed))
        return -1;
    v.looping.store(looping, std::memory_order_relaxed);
    v.startedAsEffect.store(false, std::memory_order_relaxed);
    v.playing.store(true, std::memory_order_release);
    return index;
}

void Sound::stopVoice(Voice& v) {
    if (v.buffer)
        v.buffer->stop();
    v.playing.store(false, std::memory_order_release);
    v.startedAsEffect.store(false, std::memory_order_relaxed);
}

void Sound::Stop(int voice) {
    if (voice < 0 || voice >= kVoices) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelSoundSystem, ePriorityWarning,
                                                         L"Sound::Stop called with an invalid index, %d\n", voice);
        return;
    }
    // Stopping a voice that has no buffer is allowed and just clears its flags.
    stopVoice(voices[static_cast<size_t>(voice)]);
}

void Sound::stopAll() {
    for (Voice& v : voices)
        stopVoice(v);
}

void Sound::setVolume(float volume) {
    const float effects = configuredSoundVolume(globals);
    const float ambient = configuredAmbientVolume(globals);
    float v = volume;
    for (Voice& voice : voices) {
        if (!voice.buffer)
            continue;
        if (v < 0.0f)
            v = 0.0f;
        // The limit follows how the voice was last started. With effects configured at 0.5, a
        // request for 0.8 on an effect voice becomes 0.5, or -1500.
        const float bound = voice.startedAsEffect.load(std::memory_order_relaxed) ? effects : ambient;
        if (v > bound)
            v = bound;
        if (!voice.buffer->setVolume(toDirectSoundVolume(v)))
            break;
        // Set once a buffer has accepted the volume, so that the next start does not replace it
        // with the configured one.
        volumeOverride = true;
    }
}

void Sound::update3D(const glm::dvec3& camera) {
    for (Voice& v : voices) {
        if (!v.buffer)
            continue;
        // A voice that has played to its end is noticed here and its flag is cleared.
        if (!v.buffer->isPlaying()) {
            v.playing.store(false, std::memory_order_release);
            continue;
        }
        if (!v.playing.load(std::memory_order_acquire) || !v.buffer->has3D())
            continue;
        Sound3DParameters p;
        {
            std::lock_guard<std::mutex> lock(placeMutex);
            // Flat voices stay flat.
            if (v.parameters.mode != Sound3DParameters::eModeNormal)
                continue;
            v.parameters.position =
                glm::vec3(v.worldPosition.x - camera.x, v.worldPosition.y - camera.y, v.worldPosition.z - camera.z);
            // Copied under the lock so that the buffer call below can run without holding it.
            p = v.parameters;
        }
        v.buffer->set3DParameters(p);
    }
}

// Fills the half the cursor has just left while the other half plays. The caller guarantees a
// decoder and a buffer. With a ring of 8000 bytes and lastHalf 0, bytes 0 to 3999 are written
// while playback continues from 4000.
void Sound::refill(Voice& v) {
    const uint32_t half = v.buffer->size() / 2;
    void* data = nullptr;
    // When the lock fails lastHalf stays unchanged, so the next update tries the same half again.
    if (!v.buffer->lock(v.lastHalf * half, half, &data))
        return;
    char* out = static_cast<char*>(data);
    uint32_t filled = 0;
    bool ended = false;
    bool failed = false;
    const auto decode = [&] {
        while (filled < half) {
            const long n = decoder->read(out + filled, static_cast<int>(half - filled));
            if (n < 0) {
                failed = true;
                return;
            }
            if (n == 0) {
                ended = true;
                return;
            }
            // The clamp keeps filled from passing half even if a decoder reports more than it was
            // asked for; otherwise the unsigned difference would wrap.
            filled += static_cast<uint32_t>(n > static_cast<long>(half - filled) ? half - filled : n);
        }
    };
    decode();
    if (ended && !failed) {
        // A looping sound rewinds the decoder and goes on filling behind the last samples, so
        // there is no gap at the seam.
        if (v.looping.load(std::memory_order_relaxed)) {
            ended = false;
            if (decoder->seekStart())
                decode();
        } else {
            // The rest becomes silence, because old samples would otherwise be heard again. With
            // 1000 of 4000 bytes decoded, 3000 zero bytes follow.
            std::memset(out + filled, 0, half - filled);
            filled = half;
            v.sourceExhausted = true;
        }
    }
    v.buffer->unlock(v.lastHalf * half, half);
    v.lastHalf = v.currentHalf;
}

// Has to run at least once in the time half a ring takes to play, or a crossing is missed and old
// samples repeat.
void Sound::updateStream() {
    // Only a ring fed from its decoder is refilled: a file decoded whole
    // keeps its samples.
    if (!streamed || !decoder)
        return;
    for (Voice& v : voices) {
        if (!v.buffer)
            continue;
        if (!v.buffer->isPlaying())
            v.playing.store(false, std::memory_order_release);
        if (!v.playing.load(std::memory_order_acquire))
            continue;
        uint32_t cursor = 0;
        if (!v.buffer->getCurrentPosition(cursor))
            continue;
        const uint32_t half = v.buffer->size() / 2;
        v.currentHalf = cursor >= half ? 1u : 0u;
        // The cursor is still in the half seen last time, so there is nothing to refill.
        if (v.currentHalf == v.lastHalf)
            continue;
        const bool looping = v.looping.load(std::memory_order_relaxed);
        // The stop comes two crossings after the refill that met the end. At the first, the cursor
        // enters the half with the last samples and stopPending is set; at the second it has left
        // that half, so the samples have been heard. Testing stopPending before setting it keeps
        // the two apart.
        if (v.stopPending && !looping)
            stopVoice(v);
        if (v.sourceExhausted && !looping)
            v.stopPending = true;
        refill(v);
    }
}
