#pragma once
#include "models/ArchiveForms.h"
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <string>
#include <unordered_map>
#include <vector>

struct BoneData {
    std::string name;
    int32_t parent = 0;  // the root is its own parent (0)

    template <class Ar>
    void serialize(Ar& ar, unsigned) {
        ModelArchive::narrow(ar, name);
        ar& parent;
    }
};

// Bones in depth-first order of the skeleton subtree, with their inverse
// bind poses and a name index.
struct SkeletonData {
    std::string name;
    int32_t boneCount = 0;
    glm::mat4 rootTransform{1.0f};
    std::vector<glm::mat4> inverseBindPoses;
    std::unordered_map<std::string, int32_t> boneIndexByName;
    std::vector<BoneData> bones;

    // -1 for a name that is no bone.
    int32_t findBone(const std::string& boneName) const;
    // Appends a bone with an identity bind pose; a repeated name maps to the later bone.
    int32_t addBone(const std::string& boneName, int32_t parent);
    // Empty when the lists agree and every parent precedes its child.
    std::string checkConsistency() const;

    template <class Ar>
    void serialize(Ar& ar, unsigned);
};

template <class Ar>
void SkeletonData::serialize(Ar& ar, unsigned) {
    ar& boneCount& rootTransform& inverseBindPoses& bones;
    ModelArchive::narrow(ar, name);
    if constexpr (Ar::isLoading) {
        boneIndexByName.clear();
        // Each pair takes at least a length and an index.
        if (boneCount < 0 || size_t(boneCount) > ar.remaining() / size_t(ar.sizeWidth() + 4))
            throw ArchiveError("skeleton: bone count does not fit the archive");
        for (int32_t i = 0; i < boneCount; ++i) {
            std::string key;
            int32_t index = 0;
            ModelArchive::read(ar, key);
            ar& index;
            boneIndexByName[key] = index;
        }
    } else {
        // The reader expects one pair per bone: a repeated name cannot be stored.
        if (boneIndexByName.size() != size_t(boneCount))
            throw ArchiveError("skeleton: bone names repeat");
        for (auto& [key, index] : boneIndexByName) {
            ModelArchive::write(ar, key);
            int32_t i = index;
            ar& i;
        }
    }
}
