/*
 * Selects one child by an integer state and crossfades the others out. On advance(), pollState()
 * reads the tree's value, setState() records the target and start time, and stepWeights() moves
 * the weights before the children advance. Derived nodes can call setState() themselves ahead of
 * that. The children and weights vectors share indices and grow together in setChild().
 */
#include "models/BlendByState.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "models/AnimationClock.h"
#include "models/BlendTree.h"
#include <algorithm>

BlendByState::BlendByState(std::wstring nodeName) : BlendNode(std::move(nodeName)) {}

void BlendByState::setChild(size_t index, BlendNode* node) {
    // Gaps are filled with null children of weight 0, so a first call with index 3 makes four
    // slots.
    if (index >= children.size()) {
        children.resize(index + 1, nullptr);
        weights.resize(index + 1, 0.0f);
    }
    children[index] = node;
    // Index 0 starts at full weight because currentState also starts at 0.
    weights[index] = index == 0 ? 1.0f : 0.0f;
}

void BlendByState::setState(int32_t index, float blendTime) {
    // Repeating the current state must do nothing, or a caller asking on each frame would keep
    // restarting the transition. Indices outside the children are dropped and leave the old state
    // running.
    if (index == currentState || children.empty() || index < 0 || size_t(index) >= children.size())
        return;
    activeBlendTime = blendTime;
    currentState = index;
    // stepWeights() subtracts this from the time given to advance(), so both must be on the same
    // clock.
    transitionStart = AnimationClock::now();
    if (BlendNode* c = children[size_t(index)])
        c->activate(transitionStart);
}

void BlendByState::pollState() {
    if (!tree)
        return;
    auto it = tree->stateValues.find(stateName);
    // A value outside the children is refused by setState(), so it is tried again on later frames
    // until it changes.
    if (it != tree->stateValues.end() && it->second != currentState)
        setState(it->second, transitionTime);
}

void BlendByState::stepWeights(float time) {
    if (currentState < 0 || size_t(currentState) >= children.size())
        return;
    size_t current = size_t(currentState);
    if (activeBlendTime > 0.0f && time - transitionStart <= activeBlendTime) {
        // A 0.3 s blend with a 0.03 s frame steps by 0.1, taking weights 1 and 0 to 0.9 and 0.1.
        float step = AnimationClock::frameTime() / activeBlendTime;
        float sum = 0.0f;
        size_t set = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            if (!children[i])
                continue;
            weights[i] = i == current ? std::min(weights[i] + step, 1.0f) : std::max(weights[i] - step, 0.0f);
            sum += weights[i];
            ++set;
        }
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i])
                weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / float(set);
    } else {
        // Past the window, or with no blend time, the weights snap to exactly 1 and 0, which
        // removes any remainder left by uneven frame times.
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i])
                weights[i] = i == current ? 1.0f : 0.0f;
    }
}

void BlendByState::advance(float time) {
    pollState();
    stepWeights(time);
    BlendNode::advance(time);
}

void BlendByState::collectWeights(float time, BlendWeights& w, size_t bone, float weight) {
    for (size_t i = 0; i < children.size() && i < weights.size(); ++i)
        if (children[i] && weights[i] > 0.0f)
            children[i]->collectWeights(time, w, bone, weight * weights[i]);
}

void BlendByState::collectMorphWeights(float time, BlendWeights& w, float weight) {
    for (size_t i = 0; i < children.size() && i < weights.size(); ++i)
        if (children[i] && weights[i] > 0.0f)
            children[i]->collectMorphWeights(time, w, weight * weights[i]);
}

// The source must be a BlendByState, as the cast is unchecked. Children are looked up by name in
// this node's tree; the current state and a running transition are not copied.
void BlendByState::copyFrom(const BlendNode& source) {
    const auto& other = static_cast<const BlendByState&>(source);
    for (size_t i = 0; i < other.children.size(); ++i)
        if (other.children[i])
            setChild(i, tree ? tree->getNode(other.children[i]->name) : nullptr);
    stateName = other.stateName;
    transitionTime = other.transitionTime;
}

bool BlendByState::parse(DataBlock& block) {
    block.stringCallback = [this](const std::wstring& key, const std::wstring& value) {
        if (key == L"state_name")
            stateName = value;
    };
    block.numberCallback = [this](const std::wstring& key, double value) {
        // Negative values and NaN fail the comparison and become 0, an immediate switch.
        if (key == L"transitionTime")
            transitionTime = value > 0.0 ? float(value) : 0.0f;
    };
    block.process();
    block.stringCallback = nullptr;
    block.numberCallback = nullptr;
    bool anySet = false;
    if (DataBlock* states = block.findChild(L"States")) {
        DebugOutput* log = DebugOutput::getInstance();
        states->stringCallback = [&](const std::wstring& key, const std::wstring& value) {
            // Digits only and at most five of them, so stoul cannot throw and an index cannot grow
            // the vectors beyond 100000 slots.
            bool ok = !key.empty() && key.find_first_not_of(L"0123456789") == std::wstring::npos && key.size() < 6;
            if (!ok) {
                log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                          L"Error parsing BlendByState child '%s', bad state index %s.\n", name.c_str(),
                                          key.c_str());
                return;
            }
            BlendNode* node = findNode(value);
            if (!node) {
                log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                          L"Error parsing BlendByState '%s', bad child name '%s'\n", name.c_str(),
                                          value.c_str());
                return;
            }
            setChild(size_t(std::stoul(key)), node);
            anySet = true;
        };
        states->process();
        states->stringCallback = nullptr;
    }
    // Without a state name there would be no key to look up in the tree, so children alone are not
    // enough.
    return anySet && !stateName.empty();
}
