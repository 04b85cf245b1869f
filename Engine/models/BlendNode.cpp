/*
 * Supplies the behaviour blend nodes share: advancing children once per time value, restarting
 * clocks and linking children by name through the tree. Links are plain pointers into a graph
 * where a node may have several parents, which is why parents call advanceOnce() on children
 * instead of advance().
 */
#include "models/BlendNode.h"
#include "core/DebugOutput.h"
#include "core/NumberConversion.h"
#include "models/AnimationClock.h"
#include "models/BlendTree.h"

BlendNode::BlendNode(std::wstring nodeName, size_t childCount)
    : name(std::move(nodeName)), children(childCount, nullptr), startTime(AnimationClock::now()) {}

BlendNode::~BlendNode() = default;

BoneTransform BlendNode::evaluateBone(float time, size_t bone) {
    return identityTransform();
}

void BlendNode::advance(float time) {
    for (BlendNode* c : children)
        if (c)
            c->advanceOnce(time);
}

void BlendNode::advanceOnce(float time) {
    // The flag is needed beside the time, or a first call at time 0 would match the initial
    // advancedAt and be skipped.
    if (advanced && advancedAt == time)
        return;
    // Marked before descending, so a path leading back here at the same time stops.
    advanced = true;
    advancedAt = time;
    advance(time);
}

void BlendNode::resetClock(bool recursive) {
    startTime = AnimationClock::now();
    if (recursive)
        for (BlendNode* c : children)
            if (c)
                c->resetClock(true);
}

BlendNode* BlendNode::findNode(const std::wstring& nodeName) const {
    BlendNode* n = tree ? tree->getNode(nodeName) : nullptr;
    return n == this ? nullptr : n;
}

void BlendNode::parseChild(const std::wstring& key, const std::wstring& value) {
    // At most eight digits keeps stoul within range. The index must also fit the existing slots,
    // since this method never adds any.
    bool ok = !key.empty() && key.find_first_not_of(L"0123456789") == std::wstring::npos && key.size() < 9;
    size_t index = ok ? size_t(std::stoul(key)) : 0;
    if (!ok || index >= children.size()) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"Error parsing BlendNode child '%s', bad child index %s.\n",
                                                         name.c_str(), key.c_str());
        return;
    }
    BlendNode* node = findNode(value);
    if (!node) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"Error parsing BlendNode '%s', bad child name '%s'\n",
                                                         name.c_str(), value.c_str());
        return;
    }
    children[index] = node;
}
