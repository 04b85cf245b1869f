#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

class BlendNode;

// How much each clip-playing node contributes, per bone and for morphs;
// entries keep the order they were made in.
struct BlendWeights {
    struct Entry {
        BlendNode* node = nullptr;
        std::vector<float> bones;
        float morph = 0.0f;
    };

    explicit BlendWeights(size_t boneCount = 0) : boneCount(boneCount) {}
    Entry& entry(BlendNode* node);
    void add(BlendNode* node, size_t bone, float weight);

    size_t boneCount;
    std::vector<Entry> entries;
    std::unordered_map<BlendNode*, size_t> index;
};
