/*
 * Builds the node tree and looks up nodes, visibility and curves. Nodes and curves refer to each
 * other by index into the scene's vectors, so links survive when a vector grows, while references
 * to its elements do not. Index lookups are range-checked, and -1 means none.
 */
#include "models/FbxSceneFacts.h"

// A skeleton node is a skeleton root unless its parent is a skeleton node too, so parents must be
// added before their children.
int32_t FbxSceneFacts::addNode(const std::string& name, int32_t parent, Attribute attribute) {
    Node n;
    n.name = name;
    n.parent = parent;
    n.attribute = attribute;
    int32_t index = int32_t(nodes.size());
    if (parent >= 0 && size_t(parent) < nodes.size()) {
        n.skeletonRoot = attribute == kSkeleton && nodes[size_t(parent)].attribute != kSkeleton;
        nodes[size_t(parent)].children.push_back(index);
    } else {
        n.skeletonRoot = attribute == kSkeleton;
    }
    nodes.push_back(std::move(n));
    return index;
}

int32_t FbxSceneFacts::findNode(const std::string& name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name)
            return int32_t(i);
    return -1;
}

bool FbxSceneFacts::isVisible(int32_t node) const {
    // Bounded by the node count: a parent loop cannot spin.
    for (size_t steps = 0; node >= 0 && size_t(node) < nodes.size() && steps <= nodes.size(); ++steps) {
        const Node& n = nodes[size_t(node)];
        // One hidden ancestor hides the whole branch, and an invalid visibility counts as hidden.
        if (!n.visibilityValid || n.visibility == 0.0)
            return false;
        node = n.parent;
    }
    return true;
}

std::array<int32_t, FbxSceneFacts::kCurveSlots>& FbxSceneFacts::Node::slots(size_t layer) {
    auto [it, added] = curves.try_emplace(layer);
    // A new array starts as zeros, and 0 is a valid curve number.
    if (added)
        it->second.fill(-1);
    return it->second;
}

const FbxSceneFacts::Curve* FbxSceneFacts::curve(int32_t node, size_t layer, CurveSlot slot) const {
    if (node < 0 || size_t(node) >= nodes.size())
        return nullptr;
    const Node& n = nodes[size_t(node)];
    auto it = n.curves.find(layer);
    if (it == n.curves.end())
        return nullptr;
    int32_t c = it->second[slot];
    return c >= 0 && size_t(c) < curves.size() ? &curves[size_t(c)] : nullptr;
}
