/*
 * Opens an AL device and context, either the default output or a loopback one, and feeds it the
 * listener's state. Both ways of opening end in withContext, which makes the context current
 * before the listener is set up, since al calls act on the current context. The listener setters
 * only write to pending under the mutex; commitDeferredSettings sends that state to AL and copies
 * it to committed, which the two getters read, so a new value is not seen before the next commit.
 */
#include "Platform/Sound/OpenALDevice.h"
#include "Platform/Sound/OpenALBuffer.h"
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace {
// Called after a failure, so it never returns 0: when AL has no error recorded it answers
// ALC_INVALID_DEVICE, and callers get a nonzero code either way.
unsigned alcError(ALCdevice* device) {
    const ALCenum e = alcGetError(device);
    return e == ALC_NO_ERROR ? static_cast<unsigned>(ALC_INVALID_DEVICE) : static_cast<unsigned>(e);
}

// DirectSound's rolloff model is approached by AL's inverse-distance model;
// beyond the maximum distance buffers mute themselves (OpenALBuffer).
void setUpContext() {
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    // Front, then top. This is what the Listener defaults become once z is negated: front (0, 0,
    // 1) turns into (0, 0, -1).
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
}
}

OpenALDevice::OpenALDevice(ALCdevice* device, ALCcontext* context, bool loopback)
    : device(device), context(context), loopback(loopback) {}

std::unique_ptr<OpenALDevice> OpenALDevice::openDefault(unsigned& errorCode) {
    errorCode = 0;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        errorCode = alcError(nullptr);
        return nullptr;
    }
    return withContext(device, nullptr, false, errorCode);
}

std::string OpenALDevice::defaultDeviceName() {
    const ALCchar* name = nullptr;
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
        name = alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER);
    if (!name || !*name)
        name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    return name ? std::string(name) : std::string();
}

std::unique_ptr<OpenALDevice> OpenALDevice::openLoopback(int rate, unsigned& errorCode) {
    errorCode = 0;
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        errorCode = static_cast<unsigned>(ALC_INVALID_DEVICE);
        return nullptr;
    }
    auto openLoop =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* device = openLoop ? openLoop(nullptr) : nullptr;
    if (!device) {
        errorCode = alcError(nullptr);
        return nullptr;
    }
    // Key and value pairs, closed by a 0. HRTF is turned off so that the stereo output is not
    // filtered for headphones.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    return withContext(device, attributes, true, errorCode);
}

std::unique_ptr<OpenALDevice> OpenALDevice::withContext(ALCdevice* device, const int* attributes, bool loopback,
                                                        unsigned& errorCode) {
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        // The error is read before the cleanup, because the device handle is gone after
        // alcCloseDevice. The context, if there is one, goes first, since a device that still has
        // a context cannot be closed.
        errorCode = alcError(device);
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    setUpContext();
    return std::unique_ptr<OpenALDevice>(new OpenALDevice(device, context, loopback));
}

OpenALDevice::~OpenALDevice() {
    // Another device may have made its own context current since, and that one is left alone. Ours
    // must not be current when it is destroyed, and has to go before its device closes.
    if (alcGetCurrentContext() == context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

void OpenALDevice::renderSamples(int16_t* interleaved, int frames) {
    // An output device or an empty request leaves the block untouched. Otherwise the block needs
    // room for frames * 2 values: 512 frames fill 1024.
    if (!loopback || frames <= 0)
        return;
    static const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (render)
        render(device, interleaved, frames);
}

std::unique_ptr<ISoundBuffer> OpenALDevice::createBuffer(const SoundWaveFormat& format, uint32_t bytes,
                                                         const SoundBufferCaps& caps) {
    return OpenALBuffer::create(*this, format, bytes, caps);
}

void OpenALDevice::setListenerPosition(const glm::vec3& position) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.position = position;
}

void OpenALDevice::setListenerVelocity(const glm::vec3& velocity) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.velocity = velocity;
}

void OpenALDevice::setListenerOrientation(const glm::vec3& front, const glm::vec3& top) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.front = front;
    pending.top = top;
}

void OpenALDevice::setDopplerFactor(float factor) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.doppler = factor;
}

void OpenALDevice::setRolloffFactor(float factor) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.rolloff = factor;
}

eSoundResult OpenALDevice::commitDeferredSettings() {
    std::lock_guard<std::mutex> lock(mutex);
    // Drops any error left by earlier AL calls, so that the check at the end covers only the calls
    // made here.
    alGetError();
    const Listener& l = pending;
    alListener3f(AL_POSITION, l.position.x, l.position.y, -l.position.z);
    alListener3f(AL_VELOCITY, l.velocity.x, l.velocity.y, -l.velocity.z);
    const ALfloat orientation[6] = {l.front.x, l.front.y, -l.front.z, l.top.x, l.top.y, -l.top.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(l.doppler);
    // Copied even if AL refused a value. The rolloff factor is not sent to AL here; it is handed
    // out through rolloffFactor.
    committed = pending;
    return alGetError() == AL_NO_ERROR ? eSoundOk : eSoundInvalidParam;
}

glm::vec3 OpenALDevice::committedListenerPosition() const {
    std::lock_guard<std::mutex> lock(mutex);
    return committed.position;
}

float OpenALDevice::rolloffFactor() const {
    std::lock_guard<std::mutex> lock(mutex);
    return committed.rolloff;
}
