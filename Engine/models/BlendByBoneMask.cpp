/*
 * Splits each bone's weight between two inputs by a per-bone mask: 0 keeps the first input, 1
 * gives the second. Only weights are handed down here; the poses come from the nodes below. parse
 * needs the tree's skeleton to turn the named mask into one weight per bone.
 */
#include "models/BlendByBoneMask.h"
#include "core/DataBlock.h"
#include "models/BlendTree.h"
#include "models/BoneMask.h"

BlendByBoneMask::BlendByBoneMask(std::wstring nodeName) : BlendNode(std::move(nodeName), 2) {}

void BlendByBoneMask::collectWeights(float time, BlendWeights& weights, size_t bone, float weight) {
    // A bone the mask does not cover gets nothing from either input.
    if (maskWeights.empty() || bone >= maskWeights.size())
        return;
    // With weight 0.8 and a mask of 0.25, the second input gets 0.2 and the first 0.6, so the sum
    // stays 0.8.
    float e = weight * maskWeights[bone];
    BlendNode* a = child(0);
    BlendNode* b = child(1);
    if (e <= 0.0f) {
        if (a)
            a->collectWeights(time, weights, bone, weight);
    } else if (e >= 1.0f) {
        if (b)
            b->collectWeights(time, weights, bone, weight);
    } else {
        if (a)
            a->collectWeights(time, weights, bone, weight - e);
        if (b)
            b->collectWeights(time, weights, bone, e);
    }
}

// Morph weights belong to no bone, so the mask cannot split them and the first input takes them
// whole.
void BlendByBoneMask::collectMorphWeights(float time, BlendWeights& weights, float weight) {
    if (child(0))
        child(0)->collectMorphWeights(time, weights, weight);
}

void BlendByBoneMask::copyFrom(const BlendNode& source) {
    const auto& other = static_cast<const BlendByBoneMask&>(source);
    for (size_t i = 0; i < 2; ++i)
        children[i] = other.child(i) && tree ? tree->getNode(other.child(i)->name) : nullptr;
    maskWeights = other.maskWeights;
}

bool BlendByBoneMask::parse(DataBlock& block) {
    if (DataBlock* c = block.findChild(L"Children")) {
        c->stringCallback = [this](const std::wstring& key, const std::wstring& value) { parseChild(key, value); };
        c->process();
        c->stringCallback = nullptr;
    }
    BoneMask mask;
    if (DataBlock* m = block.findChild(L"Mask"))
        mask.read(*m);
    if (tree && tree->skeleton)
        maskWeights = mask.perBone(*tree->skeleton);
    return child(0) && child(1);
}
