/*
 * Adds bones to a skeleton and checks that its lists still agree. A new bone's index is the old
 * count, so the name index, bone list and bind poses stay in step.
 */
#include "models/SkeletonData.h"

int32_t SkeletonData::findBone(const std::string& boneName) const {
    auto it = boneIndexByName.find(boneName);
    return it == boneIndexByName.end() ? -1 : it->second;
}

int32_t SkeletonData::addBone(const std::string& boneName, int32_t parent) {
    int32_t index = boneCount++;
    boneIndexByName[boneName] = index;
    bones.push_back(BoneData{boneName, parent});
    inverseBindPoses.push_back(glm::mat4(1.0f));
    return index;
}

std::string SkeletonData::checkConsistency() const {
    if (boneCount < 0 || size_t(boneCount) != bones.size() || size_t(boneCount) != inverseBindPoses.size())
        return "bone count differs from the bone lists";
    if (boneIndexByName.size() > bones.size())
        return "more bone names than bones";
    for (auto& [key, index] : boneIndexByName)
        if (index < 0 || index >= boneCount)
            return "bone name maps past the bone list";
    for (int32_t i = 0; i < boneCount; ++i) {
        int32_t p = bones[i].parent;
        // Bone 0 must name itself and bone i a parent below i, so one forward pass meets parents
        // first: bone 3 may have parent 2, not 3.
        if (p < 0 || (i > 0 && p >= i) || (i == 0 && p != 0))
            return "bone parent out of order";
    }
    return {};
}
