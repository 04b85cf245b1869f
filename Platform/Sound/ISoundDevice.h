#pragma once
#include "Platform/Sound/ISoundBuffer.h"
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>

// Results of a commit of the deferred listener settings, numbered as the
// sound thread logs them (0 is success).
enum eSoundResult {
    eSoundOk = 0,
    eSoundNoVirtualization,
    eSoundAccessDenied,
    eSoundAllocated,
    eSoundAlreadyInitialized,
    eSoundBadFormat,
    eSoundBadSendBufferGuid,
    eSoundBufferLost,
    eSoundBufferTooSmall,
    eSoundControlUnavailable,
    eSoundDs8Required,
    eSoundFxUnavailable,
    eSoundGeneric,
    eSoundInvalidCall,
    eSoundInvalidParam,
    eSoundNoAggregation,
    eSoundNoDriver,
    eSoundNoInterface,
    eSoundObjectNotFound,
    eSoundOtherAppHasPriority,
    eSoundOutOfMemory,
    eSoundPriorityLevelNeeded,
    eSoundSendLoop,
    eSoundUninitialized,
    eSoundUnsupported
};

// What a secondary buffer is made with.
struct SoundBufferCaps {
    bool control3D = false;
    // A 3D buffer beyond its maximum distance is silent.
    bool muteAtMaxDistance = false;
    // The buffer is a ring the owner refills in two halves while it plays.
    bool streamed = false;
};

// The output device with its primary buffer and 3D listener. Listener
// settings are deferred until commitDeferredSettings.
class ISoundDevice {
public:
    virtual ~ISoundDevice() = default;

    // Null when the device refuses the format or the size.
    virtual std::unique_ptr<ISoundBuffer> createBuffer(const SoundWaveFormat& format, uint32_t bytes,
                                                       const SoundBufferCaps& caps) = 0;

    // The primary buffer; 0 on success, else a code for the log.
    virtual unsigned createPrimaryBuffer() = 0;
    virtual bool hasListener() const = 0;
    virtual void setListenerPosition(const glm::vec3& position) = 0;
    virtual void setListenerVelocity(const glm::vec3& velocity) = 0;
    virtual void setListenerOrientation(const glm::vec3& front, const glm::vec3& top) = 0;
    virtual void setDopplerFactor(float factor) = 0;
    virtual void setRolloffFactor(float factor) = 0;
    virtual eSoundResult commitDeferredSettings() = 0;
    // After eSoundBufferLost.
    virtual void restorePrimaryBuffer() = 0;
};
