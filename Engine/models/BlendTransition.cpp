/*
 * Mixes the poses of two child nodes, with child 1's share growing from 0 at startTime to 1 once
 * blendTime has passed.
 */
#include "models/BlendTransition.h"
#include <algorithm>

BlendTransition::BlendTransition(float time, BlendNode* from, BlendNode* to) : BlendNode(L"", 2), blendTime(time) {
    children[0] = from;
    children[1] = to;
}

BoneTransform BlendTransition::evaluateBone(float time, size_t bone) {
    // With blendTime 0.5, a time 0.2 past startTime gives w = 0.4; a blendTime of 0 or less shows
    // child 1 at once and avoids the division.
    float w = blendTime > 0.0f ? std::clamp((time - startTime) / blendTime, 0.0f, 1.0f) : 1.0f;
    BoneTransform a = child(0) ? child(0)->evaluateBone(time, bone) : identityTransform();
    BoneTransform b = child(1) ? child(1)->evaluateBone(time, bone) : identityTransform();
    return blendTransforms(a, b, w);
}
