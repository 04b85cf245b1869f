/*
 * Adds one fixed pose for a list of bones on top of a single input node. During weight collection
 * the node enters itself for the listed bones and hands the request on to its input; evaluateBone
 * then supplies the pose. parse fills the pose, input and bone list, and needs the tree and its
 * skeleton set beforehand to resolve names.
 */
#include "models/BlendByBoneControl.h"
#include "core/DataBlock.h"
#include "models/BlendTree.h"
#include "models/BoneMask.h"
#include "core/StringUtils.h"
#include "models/SkeletonData.h"

BlendByBoneControl::BlendByBoneControl(std::wstring nodeName) : BlendNode(std::move(nodeName), 1) {}

// The pose does not depend on time. A bone that is not listed gets the identity transform.
BoneTransform BlendByBoneControl::evaluateBone(float time, size_t bone) {
    for (int32_t b : boneIndices)
        if (size_t(b) == bone)
            return BoneTransform{glm::vec3(scale), translation, orientation};
    return identityTransform();
}

void BlendByBoneControl::advance(float time) {
    // Its input is part of the tree like any other child: it advances too.
    BlendNode::advance(time);
}

// The input keeps the full weight even for a listed bone. With weight 0.5 and a bone weight of
// 0.8, this node is added with 0.4 and the input still receives 0.5.
void BlendByBoneControl::collectWeights(float time, BlendWeights& weights, size_t bone, float weight) {
    for (size_t k = 0; k < boneIndices.size(); ++k)
        if (size_t(boneIndices[k]) == bone)
            weights.add(this, bone, weight * boneWeights[k]);
    if (child(0))
        child(0)->collectWeights(time, weights, bone, weight);
}

void BlendByBoneControl::collectMorphWeights(float time, BlendWeights& weights, float weight) {
    if (child(0))
        child(0)->collectMorphWeights(time, weights, weight);
}

// The source must be of this same class, as the cast is unchecked. The input is looked up by name
// in this node's own tree, so it has to be there already or the link becomes null.
void BlendByBoneControl::copyFrom(const BlendNode& source) {
    const auto& other = static_cast<const BlendByBoneControl&>(source);
    boneIndices = other.boneIndices;
    boneWeights = other.boneWeights;
    translation = other.translation;
    orientation = other.orientation;
    scale = other.scale;
    // Re-linked by name like the other kinds, so a copied tree keeps its input.
    children[0] = other.child(0) && tree ? tree->getNode(other.child(0)->name) : nullptr;
}

bool BlendByBoneControl::parse(DataBlock& block) {
    block.vec3Callback = [this](const std::wstring& key, float x, float y, float z) {
        if (key == L"translation") {
            translation = {x, y, z};
        } else if (key == L"orientation") {
            // Converts degrees to radians: 90 becomes about 1.5708. In the product below the z
            // rotation acts on a vector first, then y, then x.
            const float k = 0.017453292f;
            orientation = glm::angleAxis(x * k, glm::vec3(1, 0, 0)) * glm::angleAxis(y * k, glm::vec3(0, 1, 0)) *
                          glm::angleAxis(z * k, glm::vec3(0, 0, 1));
        }
    };
    block.numberCallback = [this](const std::wstring& key, double value) {
        if (key == L"scale")
            scale = float(value);
    };
    block.process();
    // The callbacks capture this node, so they are cleared once processed and the block cannot
    // call into it later.
    block.vec3Callback = nullptr;
    block.numberCallback = nullptr;
    if (DataBlock* c = block.findChild(L"Children")) {
        c->stringCallback = [this](const std::wstring& key, const std::wstring& value) { parseChild(key, value); };
        c->process();
        c->stringCallback = nullptr;
    }
    BoneMask mask;
    if (DataBlock* b = block.findChild(L"Bones"))
        mask.read(*b);
    if (tree && tree->skeleton)
        for (const std::wstring& bone : mask.order) {
            int32_t index = tree->skeleton->findBone(toNarrow(bone));
            // Names the skeleton lacks are dropped from both lists together, which keeps index and
            // weight paired.
            if (index >= 0) {
                boneIndices.push_back(index);
                boneWeights.push_back(mask.weights.at(bone));
            }
        }
    // A node without an input or without one resolved bone is reported as failed.
    return child(0) && !boneIndices.empty();
}
