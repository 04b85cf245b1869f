#pragma once
#include "core/System.h"
#include "models/BlendWeights.h"
#include "models/BoneTransform.h"
#include <string>
#include <vector>

class BlendTree;
class DataBlock;
class MorphChannelSet;

// A node of an animation blend tree. Children are not owned (the tree, or
// for playback nodes the model, owns them).
class BlendNode : public System {
public:
    explicit BlendNode(std::wstring name = L"", size_t childCount = 0);
    ~BlendNode() override;

    virtual BoneTransform evaluateBone(float time, size_t bone);
    virtual void advance(float time);
    // advance() unless this node already advanced for this time: slots over a
    // shared input reach it along more than one path in a frame.
    void advanceOnce(float time);
    virtual void collectWeights(float time, BlendWeights& weights, size_t bone, float weight) = 0;
    virtual void collectMorphWeights(float time, BlendWeights& weights, float weight) {}
    virtual int getKind() const { return 7; }
    virtual void copyFrom(const BlendNode& source) {}
    virtual void sampleMorph(float time, size_t morphIndex, MorphChannelSet& set) {}
    virtual void activate(float time) {}
    virtual bool parse(DataBlock& block) { return false; }

    void resetClock(bool recursive);
    // A "Children" entry: key = index, value = node name.
    void parseChild(const std::wstring& key, const std::wstring& value);
    // A node of this tree by name, never this node itself (a loop).
    BlendNode* findNode(const std::wstring& nodeName) const;
    BlendNode* child(size_t i) const { return i < children.size() ? children[i] : nullptr; }

    std::wstring name;
    BlendTree* tree = nullptr;
    std::vector<BlendNode*> children;
    float startTime = 0.0f;

private:
    bool advanced = false;
    float advancedAt = 0.0f;
};
