#pragma once
#include "models/MeshVertices.h"
#include "models/MorphChannel.h"
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The blend shapes of one mesh node as imported. Target k (number k + 1)
// occupies targetGeometry[k * V, k * V + V) with V the base submesh's vertex
// count; entries of a target without geometry hold the base (zero difference).
struct RawMorphData {
    RawMorphData() = default;
    RawMorphData(const RawMorphData& other) { *this = other; }
    RawMorphData& operator=(const RawMorphData& other);

    std::wstring meshName;
    int32_t meshIndex = 0;
    int32_t targetCount = 0;
    std::vector<MorphChannel> channels;
    std::vector<MorphVertex> targetGeometry;
    // Owns the targets the channels point at (stable addresses).
    std::deque<MorphTarget> targetStore;

    MorphTarget* newTarget(const std::wstring& name);
};
