/*
 * Gathers weights per node, making a zeroed entry when a node is first seen and finding it through
 * index from then on.
 */
#include "models/BlendWeights.h"

// The returned reference lasts only until the next new node, as entries may reallocate.
BlendWeights::Entry& BlendWeights::entry(BlendNode* node) {
    auto [it, added] = index.emplace(node, entries.size());
    if (added) {
        entries.push_back(Entry{node, std::vector<float>(boneCount, 0.0f), 0.0f});
    }
    return entries[it->second];
}

void BlendWeights::add(BlendNode* node, size_t bone, float weight) {
    Entry& e = entry(node);
    if (bone < e.bones.size())
        e.bones[bone] += weight;
}
