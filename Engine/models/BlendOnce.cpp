/*
 * Evaluates the first node until firstLength has passed since startTime, then blends each bone
 * towards the second; a missing node counts as the identity transform.
 */
#include "models/BlendOnce.h"
#include <algorithm>

BlendOnce::BlendOnce(BlendNode* first, BlendNode* second, float length, float blend)
    : BlendNode(L"", 2), firstLength(length), blendTime(blend) {
    children[0] = first;
    children[1] = second;
}

BoneTransform BlendOnce::evaluateBone(float time, size_t bone) {
    float t = time - startTime;
    BoneTransform a = child(0) ? child(0)->evaluateBone(time, bone) : identityTransform();
    if (t <= firstLength)
        return a;
    // With firstLength 2 and blendTime 0.5, age 2.25 gives 0.5.
    float w = blendTime > 0.0f ? std::clamp((t - firstLength) / blendTime, 0.0f, 1.0f) : 1.0f;
    BoneTransform b = child(1) ? child(1)->evaluateBone(time, bone) : identityTransform();
    return blendTransforms(a, b, w);
}
