#pragma once
#include "models/BlendNode.h"
#include <functional>
#include <vector>

class Animation;

// Plays a clip requested at run time over its input (child 0): held after a
// blend-in, or once with a blend-in and a blend-out.
class BlendSlot : public BlendNode {
public:
    // True: remove the callback.
    using Callback = std::function<bool(BlendSlot& slot, Animation* clip)>;

    explicit BlendSlot(std::wstring name = L"");

    BoneTransform evaluateBone(float time, size_t bone) override;
    void advance(float time) override;
    void collectWeights(float time, BlendWeights& weights, size_t bone, float weight) override;
    void collectMorphWeights(float time, BlendWeights& weights, float weight) override;
    int getKind() const override { return 1; }
    void copyFrom(const BlendNode& source) override;
    void sampleMorph(float time, size_t morphIndex, MorphChannelSet& set) override;
    bool parse(DataBlock& block) override;

    void setAnimation(Animation* clip, float blendIn);
    void playOnce(Animation* clip, float blendIn, float blendOut);
    void stop();
    void restartClock();
    void setOnCompleteCallback(Callback callback);
    void addAnimationCallback(float time, Callback callback);

    // The slot's share of the weight at an engine time (0: the input drives).
    float share(float time) const;

    Animation* animation = nullptr;
    float slotStart = 0.0f;  // the slot's own clock
    float blendInTime = 0.0f, blendOutTime = 0.0f, blendOutStart = 0.0f;
    bool loop = true;
    bool holdLastFrame = false;
    int32_t passCount = 0;
    float lastLocalTime = 0.0f;

private:
    struct Timed {
        Callback callback;
        float time;
        bool repeat;
    };
    void fire(std::vector<Timed>& list, float from, float to, bool first, bool timed);
    float length() const;

    std::vector<Timed> timedCallbacks;
    std::vector<Timed> completionCallbacks;
};
