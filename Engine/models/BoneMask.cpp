/*
 * Reads bone weights by name and spreads them over a skeleton's bone numbers.
 */
#include "models/BoneMask.h"
#include "core/DataBlock.h"
#include "core/StringUtils.h"
#include "models/SkeletonData.h"

void BoneMask::read(DataBlock& block) {
    auto put = [this](const std::wstring& bone, float w) {
        if (bone.empty())
            return;
        // A repeated bone keeps its first place in order but takes the latest weight.
        if (!weights.count(bone))
            order.push_back(bone);
        weights[bone] = w;
    };
    block.lineCallback = [&](const std::wstring& line) { put(line, 1.0f); };
    block.numberCallback = [&](const std::wstring& key, double value) { put(key, float(value)); };
    block.process();
    // The callbacks refer to the local put, so they must not outlive this call.
    block.lineCallback = nullptr;
    block.numberCallback = nullptr;
}

std::vector<float> BoneMask::perBone(const SkeletonData& skeleton) const {
    std::vector<float> out(size_t(std::max(skeleton.boneCount, 0)), 0.0f);
    for (auto& [bone, w] : weights) {
        int32_t index = skeleton.findBone(toNarrow(bone));
        // Names the skeleton lacks are passed over.
        if (index >= 0 && size_t(index) < out.size())
            out[size_t(index)] = w;
    }
    return out;
}
