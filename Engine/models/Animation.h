/*
 * Holds a skeletal clip and defines how it is written to and read from an archive. One serialize
 * template serves both directions, so the order of its fields is the format and has to stay the
 * same on both sides. Loading checks counts, tags and object numbers as it goes and throws
 * ArchiveError on the first that does not fit.
 */
#pragma once
#include "core/Content.h"
#include "models/ArchiveForms.h"
#include "models/BoneTransform.h"
#include "models/MorphCurveSet.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The defaults are a neutral pose at time 0: no translation, unit scale and the identity rotation,
// whose first constructor argument is w.
struct AnimationKeyframe {
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float time = 0.0f;

    // The braces fill BoneTransform by position, so this order must follow its fields.
    BoneTransform toTransform() const { return {scale, translation, rotation}; }
};

struct AnimationChannel {
    std::vector<AnimationKeyframe> keys;
};

BoneTransform interpolateKeyframes(const AnimationKeyframe& k0, const AnimationKeyframe& k1, float t);

// One skeletal clip: a channel of keys per bone slot (empty for bones without
// keys); the reference channel's key times define every channel's segments.
class Animation : public Content {
public:
    Animation() = default;
    ~Animation() override;

    bool shouldReload(bool& compareTime) override;
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override;

    void setChannelCount(size_t n);
    size_t getChannelCount() const { return channels.size(); }
    // Null means either a bone outside the slots or a slot without a channel; callers need not
    // tell them apart.
    AnimationChannel* getChannel(size_t bone) const { return bone < channels.size() ? channels[bone].get() : nullptr; }
    // Creates the slot's channel when missing (the slot must exist).
    AnimationChannel& ensureChannel(size_t bone);
    // The index is stored unchecked. getReferenceChannel gives null for a negative one, and
    // getChannel's range check covers one that is too large.
    void setReferenceChannel(int32_t bone) { referenceBone = bone; }
    int32_t getReferenceBone() const { return referenceBone; }
    const AnimationChannel* getReferenceChannel() const;

    std::wstring getName() const { return name; }
    void setName(const std::wstring& n) { name = n; }
    double getDuration() const { return duration; }
    void setDuration(double d) { duration = d; }
    int32_t getKeyCount() const { return keyCount; }
    void setKeyCount(int32_t n) { keyCount = n; }

    int32_t findKeySegment(float time) const;
    BoneTransform sample(float time, size_t bone) const;

    std::vector<MorphCurveSet>& morphCurves() { return morph; }
    const std::vector<MorphCurveSet>& morphCurves() const { return morph; }
    bool hasMorphCurves() const { return !morph.empty(); }

    // Empty slots get a channel without keys; infinite and NaN components become 0.
    void sanitize();

    template <class Ar>
    void serialize(Ar& ar, unsigned);

private:
    // Neither the name nor the morph curves pass through serialize, so loading a clip from an
    // archive leaves both as they were.
    std::wstring name;
    std::vector<std::unique_ptr<AnimationChannel>> channels;
    int32_t referenceBone = -1;
    double duration = 0.0;
    // Taken as given rather than counted from the channels, whose key lists may be shorter;
    // findKeySegment and sample check the real sizes as well.
    int32_t keyCount = 0;
    std::vector<MorphCurveSet> morph;
};

template <class Ar>
void serialize(Ar& ar, AnimationKeyframe& k, unsigned) {
    // The archive holds the rotation as x, y, z, w while the glm constructor takes w first, hence
    // the detour through a vec4. When writing, r is just a reordered copy; when reading, its first
    // values are overwritten and turned back below.
    glm::vec4 r(k.rotation.x, k.rotation.y, k.rotation.z, k.rotation.w);
    ar& k.translation& k.scale& r& k.time;
    if constexpr (Ar::isLoading)
        k.rotation = glm::quat(r.w, r.x, r.y, r.z);
}

template <class Ar>
void serialize(Ar& ar, AnimationChannel& c, unsigned) {
    ar& c.keys;
}

// Channel slots as pointers: a 16-bit tag (-1 empty, 0 present) and, for a
// present one, its object number and the channel. The reference channel is
// written as a reference back to its slot's object number.
template <class Ar>
void Animation::serialize(Ar& ar, unsigned) {
    // When loading, the archive's value replaces this count before it is used.
    int32_t count = int32_t(channels.size());
    ar& count& duration& keyCount;
    if constexpr (Ar::isLoading) {
        // Every slot takes at least its 2-byte tag.
        if (count < 0 || size_t(count) > ar.remaining() / 2)
            throw ArchiveError("clip: channel count does not fit the archive");
        channels.clear();
        channels.resize(size_t(count));
        referenceBone = -1;
        // Maps object numbers back to slots. If slot 0 is empty and slots 1 and 2 are present, it
        // becomes {1, 2}, so a reference to object 1 means slot 2.
        std::vector<int32_t> slotOfObject;
        for (int32_t i = 0; i < count; ++i) {
            int16_t tag = 0;
            ar& tag;
            if (tag == -1)
                continue;
            if (tag != 0)
                throw ArchiveError("clip: bad channel pointer tag");
            // Present channels are numbered from 0 without gaps, so the next number must equal the
            // count of channels read so far.
            uint32_t object = 0;
            ar& object;
            if (object != slotOfObject.size())
                throw ArchiveError("clip: channel object out of order");
            slotOfObject.push_back(i);
            channels[size_t(i)] = std::make_unique<AnimationChannel>();
            ar&* channels[size_t(i)];
        }
        // The reference comes after the channels because it can only be resolved once the map is
        // complete. A tag of -1 leaves the clip without one.
        int16_t tag = 0;
        ar& tag;
        if (tag == 0) {
            uint32_t object = 0;
            ar& object;
            if (object >= slotOfObject.size())
                throw ArchiveError("clip: reference channel names no channel");
            referenceBone = slotOfObject[object];
        } else if (tag != -1) {
            throw ArchiveError("clip: bad reference pointer tag");
        }
        if (keyCount < 0)
            throw ArchiveError("clip: negative key count");
    } else {
        uint32_t object = 0;
        int32_t referenceObject = -1;
        for (int32_t i = 0; i < count; ++i) {
            // Only a missing channel counts as empty; one that exists without keys is written as
            // present.
            int16_t tag = channels[size_t(i)] ? 0 : -1;
            ar& tag;
            if (tag == -1)
                continue;
            // The number is noted before it is advanced, so it is the one written for this slot. A
            // reference to an empty or nonexistent slot never gets here and is saved as none.
            if (i == referenceBone)
                referenceObject = int32_t(object);
            ar& object;
            ++object;
            ar&* channels[size_t(i)];
        }
        int16_t tag = referenceObject < 0 ? -1 : 0;
        ar& tag;
        if (referenceObject >= 0) {
            uint32_t r = uint32_t(referenceObject);
            ar& r;
        }
    }
}
