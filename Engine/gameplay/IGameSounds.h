#pragma once
#include <glm/vec3.hpp>
#include <string>

// The sound system beyond ISoundService's 3D play: its running flag, the
// random variants of a name, and plain and stereo playback.
class IGameSounds {
public:
    virtual ~IGameSounds() = default;
    virtual bool isRunning() const = 0;
    // One of the name's variants at random; null when the name is unknown.
    virtual const void* pickVariant(const std::wstring& name) = 0;
    virtual void playVariant3D(const void* variant, const glm::dvec3& position, float minDistance,
                               float maxDistance) = 0;
    virtual void playVariantPlain(const void* variant) = 0;
    // unlessPlaying: skipped while one of the sound's voices plays.
    virtual bool playPlain(const std::wstring& name, bool unlessPlaying) = 0;
    virtual bool playStereo(const std::wstring& name) = 0;
    // A looping 3D sound: its voice, or -1 when the name is unknown.
    virtual int playLooping3D(const std::wstring& name, const glm::dvec3& position, float minDistance,
                              float maxDistance) = 0;
    // Stops one voice of the sound; false when the name is unknown.
    virtual bool stopVoice(const std::wstring& name, int voice) = 0;
};
