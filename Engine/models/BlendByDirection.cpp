/*
 * Turns the tree's movement and facing inputs into nine blend weights and passes bone and morph
 * weight on to the children in those proportions. advance() measures the movement's angle from the
 * facing, smooths the resulting vector over frames and compares it with eight fixed axes, while
 * Idle takes what a short vector leaves over. The two collect methods read those weights, so they
 * reflect the most recent advance(). The order of the name table, the axis table and the enum must
 * agree, since one index serves all three.
 */
#include "models/BlendByDirection.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "models/AnimationClock.h"
#include "models/BlendTree.h"
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

const wchar_t* const BlendByDirection::kNames[kCount] = {
    L"Forward", L"ForwardLeft", L"ForwardRight", L"Backward", L"BackLeft", L"BackRight", L"Left", L"Right", L"Idle"};

namespace {
// Unit vectors in the character's frame, with +z ahead and +x to the left.
const glm::vec3 kAxes[8] = {{0, 0, 1},
                            {0.70710677f, 0, 0.70710677f},
                            {-0.70710677f, 0, 0.70710677f},
                            {0, 0, -1},
                            {0.70710677f, 0, -0.70710677f},
                            {-0.70710677f, 0, -0.70710677f},
                            {1, 0, 0},
                            {-1, 0, 0}};
}

BlendByDirection::BlendByDirection(std::wstring nodeName) : BlendNode(std::move(nodeName), kCount) {}

// Without a tree there are no inputs, so the weights stay as they were and the children do not
// advance either.
void BlendByDirection::advance(float time) {
    if (!tree)
        return;
    glm::vec3 m = tree->inputs.moveDirection, f = tree->inputs.facing;
    float a = std::acos(glm::dot(m, f)) * 57.29578f;
    // acos gives NaN for a dot product outside -1 to 1. Letting it through would leave NaN in
    // smoothedDirection for good, because later frames blend with the old value.
    if (std::isnan(a))
        a = 0.0f;
    // acos has no sign, so the cross product picks the side. Facing +z and moving +x gives y = 1,
    // so 90 becomes -90 and d comes out as (1, 0, 0), the Left axis.
    if (glm::cross(f, m).y >= 0.0f)
        a = -a;
    float length = glm::length(m);
    float radians = a * 0.017453292f;
    glm::vec3 d = glm::vec3(-std::sin(radians), 0.0f, std::cos(radians)) * length;
    // At the default rate of 4, a 0.05 s frame moves 0.2 of the way to the new direction. The
    // clamp keeps a long frame from overshooting it.
    float v = std::clamp(AnimationClock::frameTime() * smoothingRate, 0.0f, 1.0f);
    smoothedDirection = d * v + smoothedDirection * (1.0f - v);
    float l = glm::length(smoothedDirection);
    for (int i = 0; i < 8; ++i) {
        if (l > 0.0f) {
            glm::vec3 n = smoothedDirection / l;
            // An axis counts only where the cosine exceeds 0.75, about 41 degrees. At full length,
            // movement halfway between Forward and ForwardLeft has cosine 0.924 to both and gives
            // each about 0.70.
            weights[i] = std::clamp((glm::dot(n, kAxes[i]) - 0.75f) * 4.0f * l, 0.0f, 1.0f);
        } else {
            weights[i] = 0.0f;
        }
    }
    weights[kIdle] = std::clamp(1.0f - l, 0.0f, 1.0f);
    BlendNode::advance(time);
}

void BlendByDirection::collectWeights(float time, BlendWeights& w, size_t bone, float weight) {
    for (size_t i = 0; i < kCount && i < children.size(); ++i)
        if (children[i] && weights[i] > 0.0f)
            children[i]->collectWeights(time, w, bone, weight * weights[i]);
}

void BlendByDirection::collectMorphWeights(float time, BlendWeights& w, float weight) {
    for (size_t i = 0; i < kCount && i < children.size(); ++i)
        if (children[i] && weights[i] > 0.0f)
            children[i]->collectMorphWeights(time, w, weight * weights[i]);
}

void BlendByDirection::copyFrom(const BlendNode& source) {
    children.assign(source.children.size(), nullptr);
    // Children are matched by name in this node's own tree, so tree must be set first, or the
    // slots stay null.
    for (size_t i = 0; i < source.children.size(); ++i)
        if (source.children[i] && tree)
            children[i] = tree->getNode(source.children[i]->name);
}

bool BlendByDirection::parse(DataBlock& block) {
    if (DataBlock* dirs = block.findChild(L"Directions")) {
        DebugOutput* log = DebugOutput::getInstance();
        // The callback captures locals by reference, so it is cleared once process() returns.
        dirs->stringCallback = [&](const std::wstring& key, const std::wstring& value) {
            int index = -1;
            for (int i = 0; i < kCount; ++i)
                if (key == kNames[i])
                    index = i;
            if (index < 0) {
                log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                          L"Error parsing BlendByDirection child '%s', bad direction '%s'.\n",
                                          name.c_str(), key.c_str());
                return;
            }
            BlendNode* node = findNode(value);
            if (!node) {
                log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                          L"Error parsing BlendByDirection child '%s',  bad child name '%s'.\n",
                                          name.c_str(), value.c_str());
                return;
            }
            children[size_t(index)] = node;
        };
        dirs->process();
        dirs->stringCallback = nullptr;
    }
    // Forward is the one required direction; other empty slots are skipped when weights are
    // collected.
    return children[kForward] != nullptr;
}
