/*
 * Copies morph data without leaving pointers into the source, and hands out numbered targets from
 * the store.
 */
#include "models/RawMorphData.h"
#include <unordered_map>

RawMorphData& RawMorphData::operator=(const RawMorphData& other) {
    if (this == &other)
        return *this;
    meshName = other.meshName;
    meshIndex = other.meshIndex;
    targetCount = other.targetCount;
    targetGeometry = other.targetGeometry;
    targetStore = other.targetStore;
    // Channels point into the store: re-aim them at this copy's targets.
    std::unordered_map<const MorphTarget*, const MorphTarget*> moved;
    for (size_t i = 0; i < targetStore.size(); ++i)
        moved[&other.targetStore[i]] = &targetStore[i];
    channels = other.channels;
    for (MorphChannel& c : channels)
        for (auto& t : c.targets)
            t.second = t.second ? moved[t.second] : nullptr;
    return *this;
}

MorphTarget* RawMorphData::newTarget(const std::wstring& name) {
    // The number is the raised count: with 2 targets so far, the new one is 3.
    targetStore.push_back(MorphTarget{name, ++targetCount});
    return &targetStore.back();
}
