/*
 * Stores a clip's key channels and turns a time and a bone into a pose. sample takes the segment
 * index from the reference channel's key times, then applies that index to the bone's own keys and
 * blends the two neighbours. setChannelCount has to create the slots before ensureChannel or a
 * reference channel can be used.
 */
#include "models/Animation.h"
#include "models/MeshLoadRoute.h"
#include <algorithm>
#include <cmath>

BoneTransform interpolateKeyframes(const AnimationKeyframe& k0, const AnimationKeyframe& k1, float t) {
    return blendTransforms(k0.toTransform(), k1.toTransform(), t);
}

Animation::~Animation() = default;

bool Animation::shouldReload(bool& compareTime) {
    compareTime = false;
    return false;
}

// A result of 0 means success and is what sets loadedFlag; fileTime is left untouched.
int Animation::loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) {
    int result = MeshLoadRoute::loadAnimation(path, *this);
    loadedFlag = result == 0;
    return result;
}

void Animation::unload() {
    channels.clear();
    referenceBone = -1;
    morph.clear();
}

// Reference, duration and key count describe the old channels, so they are reset too and must be
// set again after this call.
void Animation::setChannelCount(size_t n) {
    channels.clear();
    channels.resize(n);
    referenceBone = -1;
    duration = 0.0;
    keyCount = 0;
}

AnimationChannel& Animation::ensureChannel(size_t bone) {
    if (!channels[bone])
        channels[bone] = std::make_unique<AnimationChannel>();
    return *channels[bone];
}

const AnimationChannel* Animation::getReferenceChannel() const {
    return referenceBone >= 0 ? getChannel(size_t(referenceBone)) : nullptr;
}

int32_t Animation::findKeySegment(float time) const {
    const AnimationChannel* reference = getReferenceChannel();
    int32_t n = keyCount;
    if (!reference || n - 1 <= 0)
        return 0;
    // The reference may hold fewer keys than the count says (a cache file).
    n = std::min<int32_t>(n, int32_t(reference->keys.size()));
    for (int32_t i = 0; i + 1 < n; ++i)
        if (reference->keys[size_t(i)].time <= time && reference->keys[size_t(i) + 1].time >= time)
            return i;
    return 0;
}

BoneTransform Animation::sample(float time, size_t bone) const {
    const AnimationChannel* channel = getChannel(bone);
    if (!channel || channel->keys.empty())
        return identityTransform();
    const std::vector<AnimationKeyframe>& keys = channel->keys;
    if (keyCount <= 1 || keys.size() == 1)
        return keys[0].toTransform();
    size_t i = size_t(findKeySegment(time));
    // A channel shorter than the reference holds its last key.
    if (i + 1 >= keys.size())
        return keys.back().toTransform();
    const AnimationKeyframe& k0 = keys[i];
    const AnimationKeyframe& k1 = keys[i + 1];
    // The fraction uses this channel's own key times: keys at 0.5 and 1.0 with time 0.75 give 0.5.
    // These times may differ from the reference's, so the clamp below stops the blend from running
    // past either key.
    float t = (time - k0.time) / (k1.time - k0.time);
    if (!std::isnan(t))
        t = std::clamp(t, 0.0f, 1.0f);
    return interpolateKeyframes(k0, k1, t);
}

namespace {
void cleanKey(float& f) {
    if (!std::isfinite(f))
        f = 0.0f;
}
}  // namespace

void Animation::sanitize() {
    for (auto& c : channels) {
        if (!c) {
            c = std::make_unique<AnimationChannel>();
            continue;
        }
        for (AnimationKeyframe& k : c->keys) {
            for (int i = 0; i < 3; ++i)
                cleanKey(k.translation[i]), cleanKey(k.scale[i]);
            cleanKey(k.rotation.x), cleanKey(k.rotation.y), cleanKey(k.rotation.z), cleanKey(k.rotation.w);
            cleanKey(k.time);
        }
    }
    if (!std::isfinite(duration))
        duration = 0.0;
}
