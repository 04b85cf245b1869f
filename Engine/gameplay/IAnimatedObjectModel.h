#pragma once
#include <algorithm>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

class DataBlock;

// What objects ask of an animated or morph model beyond IObjectModel: its
// clips and blend slots, its skeleton, its mesh parts and palettes. The
// model subsystem's animated kinds implement it next to IObjectModel;
// objects find it with a dynamic_cast.
class IAnimatedObjectModel {
public:
    virtual ~IAnimatedObjectModel() = default;

    // Reads the model's own settings ("AnimationData" or a "Models" child).
    virtual void loadDefinition(DataBlock& block) = 0;

    virtual void playAnimation(const std::wstring& clip) = 0;
    virtual void blendToAnimation(const std::wstring& clip, double time) = 0;
    virtual void playAnimationOnce(const std::wstring& clip, const std::wstring& then, double time) = 0;
    virtual void blendToAnimationOnce(const std::wstring& clip, const std::wstring& then, double time) = 0;
    virtual bool hasClip(const std::wstring& clip) const = 0;
    virtual double getClipLength(const std::wstring& clip) const = 0;

    // Blend slots by node name; false when the tree has no such slot.
    virtual bool hasSlot(const std::wstring& slot) const = 0;
    virtual std::wstring getSlotClip(const std::wstring& slot) const = 0;
    virtual double getSlotElapsed(const std::wstring& slot) const = 0;
    // Plays the clip once over the slot: blend in and out, flags 0, clock
    // restarted, end time the clip's length minus the blend.
    virtual void playOnSlot(const std::wstring& slot, const std::wstring& clip, double blend) = 0;
    // Switches the slot to the clip; onComplete runs when the clip ends.
    virtual void setSlotAnimation(const std::wstring& slot, const std::wstring& clip, double blend,
                                  std::function<bool()> onComplete) = 0;
    virtual void clearSlot(const std::wstring& slot) = 0;
    // Runs the callback with the clip's name each time a clip of the slot
    // passes the time.
    virtual void addSlotCallback(const std::wstring& slot, double time,
                                 std::function<bool(const std::wstring& clip)> callback) = 0;
    // A leaf of the clip named node becomes the tree's root.
    virtual void addRootLeaf(const std::wstring& node, const std::wstring& clip) = 0;

    virtual void setBlendParameters(float speed, const glm::vec3& facing, const glm::vec3& direction,
                                    bool grounded) = 0;
    virtual void setStateVariable(const std::wstring& name, int value) = 0;

    // -1 when the skeleton has no such bone.
    virtual int getBoneIndex(const std::string& bone) const = 0;
    // Bone transform in the world from the object's transform; false when
    // the bone does not exist.
    virtual bool getBoneTransform(int bone, glm::dvec3& position, glm::quat& rotation, float& scale) const = 0;

    virtual void setMeshPartVisible(const std::wstring& part, bool visible) = 0;
    // The values the model recorded for a part's texture variants.
    virtual std::vector<int> getSubmeshVariants(const std::wstring& part) const = 0;
    virtual void setSubmeshTextures(const std::wstring& part, int first, int second) = 0;
    // Entry 0 and 1 of every palette with two entries.
    virtual void setPaletteWeights(float first, float second) = 0;
    // One slider for both palette weights: 0.5 leaves both off, 1 gives the
    // first entry in full, 0 the second.
    void setPaletteBlend(float value) {
        const float x = 2.0f * value;
        float first = 0.0f, second = 0.0f;
        if (x > 1.0f)
            first = x - 1.0f;
        else if (x < 1.0f)
            second = 1.0f - x;
        setPaletteWeights(std::clamp(first, 0.0f, 1.0f), std::clamp(second, 0.0f, 1.0f));
    }
};
