/*
 * Ends a branch of the blend tree with a single clip. During collection the leaf registers itself
 * with the weight its parents passed down; evaluateBone() and sampleMorph() then supply the clip's
 * values. Bone sampling goes through localTime(), which depends on startTime, and activate() may
 * reset that when a state node switches to this leaf.
 */
#include "models/BlendLeaf.h"
#include "core/DataBlock.h"
#include "core/KeyTable.h"
#include "models/Animation.h"
#include "models/AnimationSource.h"
#include "models/BlendTree.h"
#include "models/MorphChannelSet.h"
#include <cmath>

BlendLeaf::BlendLeaf(std::wstring nodeName, Animation* clip) : BlendNode(std::move(nodeName)), animation(clip) {
    if (clip)
        animationName = clip->getName();
}

float BlendLeaf::localTime(float time) const {
    float length = animation ? float(animation->getDuration()) : 0.0f;
    // Catches a missing clip, a zero length and NaN, so fmod never divides by zero.
    if (!(length > 0.0f))
        return 0.0f;
    float local = time - startTime + startOffset;
    // With length 2, startTime 10 and startOffset 0.5, time 13 gives 3.5: a looping clip plays at
    // 1.5, a held one stays at 2.
    return loop ? std::fmod(local, length) : std::min(local, length);
}

BoneTransform BlendLeaf::evaluateBone(float time, size_t bone) {
    if (!animation)
        return identityTransform();
    return animation->sample(localTime(time), bone);
}

void BlendLeaf::collectWeights(float time, BlendWeights& weights, size_t bone, float weight) {
    if (animation)
        weights.add(this, bone, weight);
}

void BlendLeaf::collectMorphWeights(float time, BlendWeights& weights, float weight) {
    if (animation && animation->hasMorphCurves())
        weights.entry(this).morph = weight;
}

void BlendLeaf::copyFrom(const BlendNode& source) {
    const auto& other = static_cast<const BlendLeaf&>(source);
    animationName = other.animationName;
    AnimationSource* src = tree ? tree->getSource() : nullptr;
    // The clip is fetched again by name from this tree's source rather than shared with the other
    // leaf, so tree must be set before copying. The cast requires the source to be a BlendLeaf.
    animation = src && !animationName.empty() ? src->getAnimation(animationName) : nullptr;
    startOffset = other.startOffset;
    restartOnActivate = other.restartOnActivate;
    loop = other.loop;
}

void BlendLeaf::sampleMorph(float time, size_t morphIndex, MorphChannelSet& set) {
    if (!animation || morphIndex >= animation->morphCurves().size())
        return;
    const MorphCurveSet& curves = animation->morphCurves()[morphIndex];
    // Curves pair with set entries by index, so a differing count leaves the set untouched.
    if (curves.curves.empty() || curves.curves.size() != set.entries.size())
        return;
    float t = time;
    float length = float(animation->getDuration());
    if (loop && length > 0.0f)
        t = std::fmod(t, length);
    for (size_t k = 0; k < curves.curves.size(); ++k)
        set.setWeight(k, curves.sample(k, t));
}

void BlendLeaf::activate(float time) {
    // The clock restarts from the engine's current time, not the argument, and only for this node.
    if (restartOnActivate)
        resetClock(false);
}

bool BlendLeaf::parse(DataBlock& block) {
    block.stringCallback = [this](const std::wstring& key, const std::wstring& value) {
        if (key == L"animation") {
            animationName = value;
            AnimationSource* src = tree ? tree->getSource() : nullptr;
            animation = src ? src->getAnimation(value) : nullptr;
        } else if (key == L"start_offset") {
            wchar_t* end = nullptr;
            double v = std::wcstod(value.c_str(), &end);
            // Text that is not a number reads as 0, and infinity or NaN is replaced by 0 so it
            // cannot reach localTime().
            startOffset = std::isfinite(v) ? float(v) : 0.0f;
        }
    };
    block.numberCallback = [this](const std::wstring& key, double value) {
        static const KeyRow<BlendLeaf, bool> flags[] = {
            {L"restartOnActivate", &BlendLeaf::restartOnActivate},
            {L"loop", &BlendLeaf::loop},
        };
        // The fraction is dropped first, so 1.7 sets a flag while 0.9 and 2 clear it.
        assignByKey(*this, flags, key, std::trunc(value) == 1.0);
    };
    block.process();
    block.stringCallback = nullptr;
    block.numberCallback = nullptr;
    // A leaf whose clip was not found counts as a failed parse.
    return animation != nullptr;
}
