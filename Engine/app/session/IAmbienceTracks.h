#pragma once
#include <string>

// The stereo tracks the ambience layers play, by name; an unknown name
// plays nothing and never counts as playing.
class IAmbienceTracks {
public:
    virtual ~IAmbienceTracks() = default;
    // The sound system was started (a device and its list).
    virtual bool tracksRunning() const = 0;
    // One of the track's voices plays.
    virtual bool isTrackPlaying(const std::wstring& name) const = 0;
    virtual void playTrackLooping(const std::wstring& name) = 0;
    // Stops every voice of the track.
    virtual void stopTrack(const std::wstring& name) = 0;
    virtual void setTrackVolume(const std::wstring& name, float volume) = 0;
};
