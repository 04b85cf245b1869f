/*
 * Plays effects and stereo tracks by name through the sound system, which owns the sounds.
 * pickVariant hands out a variant as an opaque pointer that the playVariant methods look up again
 * before use, while playLooping3D packs variant and voice into one number that stopVoice unpacks.
 * An unknown name or pointer plays nothing.
 */
#include "app/session/SoundSystemGameSounds.h"

#include "sound/Sound.h"
#include "sound/SoundSystem.h"

namespace {
// One Sound can play on several voices at once, so it counts as playing while at least one of them
// does.
bool anyVoicePlaying(const Sound& sound) {
    for (int v = 0; v < Sound::kVoices; ++v)
        if (sound.isVoicePlaying(v))
            return true;
    return false;
}
}  // namespace

SoundSystemGameSounds::SoundSystemGameSounds(SoundSystem& system) : system(system) {}

bool SoundSystemGameSounds::isRunning() const {
    return system.isStarted();
}

// The pointer is only compared, not read, until it matches a sound in the effects table, so one
// from elsewhere gives null. The search walks through the variants of every effect.
Sound* SoundSystemGameSounds::ownVariant(const void* variant) const {
    if (!variant)
        return nullptr;
    for (const auto& [name, variants] : system.effects())
        for (const auto& sound : variants)
            if (sound.get() == variant)
                return sound.get();
    return nullptr;
}

Sound* SoundSystemGameSounds::track(const std::wstring& name) const {
    return system.getStereoSound(name);
}

const void* SoundSystemGameSounds::pickVariant(const std::wstring& name) {
    return system.getSound(name);
}

void SoundSystemGameSounds::playVariant3D(const void* variant, const glm::dvec3& position, float minDistance,
                                          float maxDistance) {
    if (Sound* sound = ownVariant(variant))
        sound->play3D(false, position, glm::vec3(0.0f), minDistance, maxDistance);
}

void SoundSystemGameSounds::playVariantPlain(const void* variant) {
    if (Sound* sound = ownVariant(variant))
        sound->play();
}

// True means the name is known, not that a voice started: with unlessPlaying, a sound already
// playing is left alone and still gives true. Only the variant drawn by this call is checked, so
// another variant of the name may be playing.
bool SoundSystemGameSounds::playPlain(const std::wstring& name, bool unlessPlaying) {
    Sound* sound = system.getSound(name);
    if (!sound)
        return false;
    if (!unlessPlaying || !anyVoicePlaying(*sound))
        sound->play();
    return true;
}

bool SoundSystemGameSounds::playStereo(const std::wstring& name) {
    Sound* sound = track(name);
    if (!sound)
        return false;
    sound->playStereo(false);
    return true;
}

int SoundSystemGameSounds::playLooping3D(const std::wstring& name, const glm::dvec3& position, float minDistance,
                                         float maxDistance) {
    Sound* sound = system.getSound(name);
    if (!sound)
        return -1;
    const auto& variants = system.effects().at(SoundSystem::tableKey(name));
    int index = 0;
    // The loop has no bound of its own: it relies on getSound returning one of the variants listed
    // under this same key.
    while (variants[size_t(index)].get() != sound)
        ++index;
    const int voice = sound->play3D(true, position, glm::vec3(0.0f), minDistance, maxDistance);
    if (voice < 0)
        return -1;
    // If kVoices were 4, variant 2 on voice 3 would give 2 * 4 + 3 = 11, and stopVoice would get
    // back 11 / 4 = 2 and 11 % 4 = 3.
    return index * Sound::kVoices + voice;
}

// The result tells whether the name has sounds, not whether a voice stopped: the -1 of a failed
// playLooping3D gives true for a known name.
bool SoundSystemGameSounds::stopVoice(const std::wstring& name, int voice) {
    const auto& effects = system.effects();
    const auto it = effects.find(SoundSystem::tableKey(name));
    if (it == effects.end() || it->second.empty())
        return false;
    // A number this adapter never handed out stops nothing.
    if (voice < 0)
        return true;
    const size_t variant = size_t(voice / Sound::kVoices);
    if (variant < it->second.size())
        it->second[variant]->Stop(voice % Sound::kVoices);
    return true;
}

bool SoundSystemGameSounds::isTrackPlaying(const std::wstring& name) const {
    const Sound* sound = track(name);
    return sound && anyVoicePlaying(*sound);
}

// Starts the track without asking whether it already plays; isTrackPlaying answers that for a
// caller that needs to know.
void SoundSystemGameSounds::playTrackLooping(const std::wstring& name) {
    if (Sound* sound = track(name))
        sound->playStereo(true);
}

void SoundSystemGameSounds::stopTrack(const std::wstring& name) {
    if (Sound* sound = track(name))
        sound->stopAll();
}

void SoundSystemGameSounds::setTrackVolume(const std::wstring& name, float volume) {
    if (Sound* sound = track(name))
        sound->setVolume(volume);
}
