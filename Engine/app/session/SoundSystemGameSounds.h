#pragma once
#include "app/session/IAmbienceTracks.h"
#include "gameplay/IGameSounds.h"

class Sound;
class SoundSystem;

// The sound system as game objects and the ambience play it: effects by name
// with a random variant (the sound system's look-up, which draws from the C
// runtime's sequence), flat, in 3D, looping in 3D, and the stereo tracks.
// A sound system that was never started has no sounds, so every name is
// unknown and nothing plays. Main thread only.
class SoundSystemGameSounds : public IGameSounds, public IAmbienceTracks {
public:
    explicit SoundSystemGameSounds(SoundSystem& system);

    bool isRunning() const override;
    const void* pickVariant(const std::wstring& name) override;
    void playVariant3D(const void* variant, const glm::dvec3& position, float minDistance, float maxDistance) override;
    void playVariantPlain(const void* variant) override;
    bool playPlain(const std::wstring& name, bool unlessPlaying) override;
    bool playStereo(const std::wstring& name) override;
    // The number returned names the variant and its voice together, since
    // one name may stand for several sounds; stopVoice takes it back.
    int playLooping3D(const std::wstring& name, const glm::dvec3& position, float minDistance,
                      float maxDistance) override;
    bool stopVoice(const std::wstring& name, int voice) override;

    bool tracksRunning() const override { return isRunning(); }
    bool isTrackPlaying(const std::wstring& name) const override;
    void playTrackLooping(const std::wstring& name) override;
    void stopTrack(const std::wstring& name) override;
    void setTrackVolume(const std::wstring& name, float volume) override;

private:
    // A variant this system handed out; null for any other pointer.
    Sound* ownVariant(const void* variant) const;
    Sound* track(const std::wstring& name) const;

    SoundSystem& system;
};
