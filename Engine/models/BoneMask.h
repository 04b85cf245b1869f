#pragma once
#include <string>
#include <unordered_map>
#include <vector>

class DataBlock;
struct SkeletonData;

// Bone weights by name from a "Mask" or "Bones" block: a bare bone name
// weighs 1, "name = number" that number.
struct BoneMask {
    std::unordered_map<std::wstring, float> weights;
    std::vector<std::wstring> order;  // names in the order read

    void read(DataBlock& block);
    // Per skeleton bone (0 where the mask does not name it).
    std::vector<float> perBone(const SkeletonData& skeleton) const;
};
