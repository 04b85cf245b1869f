/*
 * Lays a clip started at run time over the input node and hands the weight back when the clip
 * ends. setAnimation() and playOnce() set the blend times and restart the slot's clock; share()
 * turns that clock into the slot's part of the weight, and the collect methods give the rest to
 * child 0. advance() follows the passes through the clip, fires callbacks for the time crossed
 * since the previous frame and drops a clip that has finished.
 */
#include "models/BlendSlot.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "models/Animation.h"
#include "models/AnimationClock.h"
#include "models/AnimationSource.h"
#include "models/BlendTree.h"
#include "models/MorphChannelSet.h"
#include <algorithm>
#include <cmath>

BlendSlot::BlendSlot(std::wstring nodeName) : BlendNode(std::move(nodeName), 1) {}

float BlendSlot::length() const {
    return animation ? float(animation->getDuration()) : 0.0f;
}

BoneTransform BlendSlot::evaluateBone(float time, size_t bone) {
    if (!animation)
        return identityTransform();
    float t = time - slotStart;
    float len = length();
    // setAnimation() sets both loop and holdLastFrame, so a held clip takes the min branch and
    // stops at its end instead of wrapping.
    if (len > 0.0f && loop)
        t = holdLastFrame ? std::min(t, len) : std::fmod(t, len);
    return animation->sample(len > 0.0f ? t : 0.0f, bone);
}

float BlendSlot::share(float time) const {
    float len = length();
    float t = time - slotStart;
    // A clip without length has nothing to play.
    if (!animation || !(len > 0.0f) || (!loop && t >= len))
        return 0.0f;
    float p = std::fmod(t, len);
    // Zero blend times switch at once (a division by them gave NaN weights).
    if (blendInTime > 0.0f && t <= blendInTime)
        return std::clamp(p / blendInTime, 0.0f, 1.0f);
    if (holdLastFrame || t < blendOutStart)
        return 1.0f;
    if (!(blendOutTime > 0.0f))
        return 0.0f;
    return 1.0f - std::clamp((p - blendOutStart) / blendOutTime, 0.0f, 1.0f);
}

void BlendSlot::collectWeights(float time, BlendWeights& weights, size_t bone, float weight) {
    float s = share(time) * weight;
    // A weight of 0.8 at share 0.25 puts 0.2 on the slot and 0.6 on the input. At full share the
    // input is not visited.
    if (s < weight && child(0))
        child(0)->collectWeights(time, weights, bone, weight - s);
    if (s > 0.0f)
        weights.add(this, bone, s);
}

void BlendSlot::collectMorphWeights(float time, BlendWeights& weights, float weight) {
    float s = share(time) * weight;
    if (s < weight && child(0))
        child(0)->collectMorphWeights(time, weights, weight - s);
    // A share above zero implies a clip, since share() returns 0 without one, so animation can be
    // dereferenced.
    if (s > 0.0f && animation->hasMorphCurves())
        weights.entry(this).morph = s;
}

void BlendSlot::sampleMorph(float time, size_t morphIndex, MorphChannelSet& set) {
    // The slot samples its curves on its own clock.
    if (!animation || morphIndex >= animation->morphCurves().size())
        return;
    const MorphCurveSet& curves = animation->morphCurves()[morphIndex];
    if (curves.curves.empty() || curves.curves.size() != set.entries.size())
        return;
    float t = time - slotStart;
    for (size_t k = 0; k < curves.curves.size(); ++k)
        set.entries[k].weight = curves.sample(k, t);
}

void BlendSlot::fire(std::vector<Timed>& list, float from, float to, bool first, bool timed) {
    // Walks backwards so that erasing an entry does not shift those still to be visited. Within
    // one window, later times therefore fire first.
    for (size_t i = list.size(); i-- > 0;) {
        // A callback can reach the slot, so the list is measured again in case it has shrunk.
        if (i >= list.size())
            continue;
        Timed& entry = list[i];
        // Windows are half open, so a callback on a frame boundary fires once.
        if (timed && !(entry.time > from && entry.time <= to))
            continue;
        // After the first pass only repeating entries of a looping clip fire. Both registration
        // methods store repeat as false.
        if (!first && !(loop && entry.repeat))
            continue;
        // Copied because the callback may register another one, which can reallocate or re-sort
        // the list and invalidate entry.
        Callback callback = entry.callback;
        if (callback(*this, animation))
            list.erase(list.begin() + std::ptrdiff_t(i));
    }
}

void BlendSlot::advance(float time) {
    if (animation) {
        bool first = passCount == 0;
        float len = length();
        float t = time - slotStart;
        // With a 2 s clip and passCount 0, t = 2 completes the first pass. A clip without length
        // completes on its first advance(). Only one pass is counted per call, even if a long
        // frame crossed several.
        bool passed = !(len > 0.0f) || std::floor(t / len) > float(passCount);
        if (passed) {
            // Callbacks between the last frame and the clip's end fire before the completion ones.
            // Resetting lastLocalTime then lets the next frame cover the new pass from its start.
            fire(timedCallbacks, lastLocalTime, len, first, true);
            fire(completionCallbacks, 0.0f, 0.0f, first, false);
            ++passCount;
            lastLocalTime = 0.0f;
            if (!loop || !(len > 0.0f))
                animation = nullptr;
        } else {
            float p = std::fmod(t, len);
            fire(timedCallbacks, lastLocalTime, p, first, true);
            lastLocalTime = p;
        }
    }
    // The input keeps advancing while the clip covers it, so it is up to date when the weight
    // returns.
    BlendNode::advance(time);
}

void BlendSlot::setAnimation(Animation* clip, float blendIn) {
    // Asking again for the playing clip must not restart it. Null is ignored too; stop() clears
    // the slot.
    if (!clip || clip == animation)
        return;
    animation = clip;
    blendInTime = blendIn;
    blendOutTime = 0.0f;
    loop = true;
    holdLastFrame = true;
    restartClock();
    // Must follow the assignment of animation, because length() reads the current clip.
    blendOutStart = length() - blendOutTime;
}

void BlendSlot::playOnce(Animation* clip, float blendIn, float blendOut) {
    // A running clip is not restarted, but one that has finished can be played again because
    // advance() cleared the pointer.
    if (clip == animation)
        return;
    animation = clip;
    blendInTime = blendIn;
    blendOutTime = blendOut;
    loop = false;
    holdLastFrame = false;
    restartClock();
    blendOutStart = length() - blendOutTime;
}

// The input takes over at once, without a blend-out, and completion callbacks are not fired.
// Registered callbacks stay in their lists for the next clip.
void BlendSlot::stop() {
    animation = nullptr;
    restartClock();
}

void BlendSlot::restartClock() {
    slotStart = AnimationClock::now();
    // A count kept from the previous clip would delay the new clip's first completion and mark its
    // callbacks as already past the first pass.
    passCount = 0;
    lastLocalTime = 0.0f;
}

void BlendSlot::setOnCompleteCallback(Callback callback) {
    if (!callback) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"Error setting null animation onComplete callback.");
        return;
    }
    // The time of -1 is not examined, since completion callbacks fire with timed set to false.
    completionCallbacks.push_back({std::move(callback), -1.0f, false});
}

void BlendSlot::addAnimationCallback(float time, Callback callback) {
    DebugOutput* log = DebugOutput::getInstance();
    if (!callback) {
        log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                  L"Error setting null animation callback.");
        return;
    }
    // Rejects 0 and NaN as well: windows exclude their start, so a callback at 0 would never fall
    // inside one.
    if (!(time > 0.0f)) {
        log->printChannelPriority(
            eDebugChannelGameObjects, ePriorityWarning,
            L"Error setting an animation callback at time %f. Values < 0 not allowable; skipping.", double(time));
        return;
    }
    timedCallbacks.push_back({std::move(callback), time, false});
    std::stable_sort(timedCallbacks.begin(), timedCallbacks.end(),
                     [](const Timed& a, const Timed& b) { return a.time < b.time; });
}

void BlendSlot::copyFrom(const BlendNode& source) {
    const auto& other = static_cast<const BlendSlot&>(source);
    // Only the link to the input is copied, by name in this tree; clip, clock and callbacks belong
    // to the individual slot.
    if (other.child(0))
        children[0] = tree ? tree->getNode(other.child(0)->name) : nullptr;
}

bool BlendSlot::parse(DataBlock& block) {
    block.stringCallback = [this](const std::wstring& key, const std::wstring& value) {
        if (key == L"animation") {
            AnimationSource* src = tree ? tree->getSource() : nullptr;
            animation = src ? src->getAnimation(value) : nullptr;
        }
    };
    block.process();
    block.stringCallback = nullptr;
    if (DataBlock* c = block.findChild(L"Children")) {
        // The slot has a single child, so parseChild() accepts only index 0.
        c->stringCallback = [this](const std::wstring& key, const std::wstring& value) { parseChild(key, value); };
        c->process();
        c->stringCallback = nullptr;
    }
    return child(0) != nullptr;
}
