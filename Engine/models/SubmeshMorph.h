#pragma once
#include "models/MeshVertices.h"
#include "models/RawMorphData.h"
#include "render/StructuredBuffer.h"
#include <cstdint>
#include <string>
#include <vector>

struct RawAnimatedMeshData;

// One morphable part of a MorphMesh: a base submesh with its blend shapes.
// The target buffer holds V base vertices, then V differences per target in
// target-number order; the deformation pass reads it, nothing writes it.
struct SubmeshMorph {
    std::wstring name;
    int32_t targetCount = 0;  // T
    int32_t vertexCount = 0;  // V
    int32_t vertexOffset = 0, indexOffset = 0, indexCount = 0;
    // The blend shapes (channels and the targets they name); no geometry.
    RawMorphData shapes;
    // What the GPU buffer holds (CPU checks and tools).
    std::vector<MorphVertex> targetData;
    StructuredBuffer<MorphVertex> targets;

    const std::vector<MorphChannel>& channels() const { return shapes.channels; }
    // False (with the reason) when the entry's base submesh or geometry does
    // not fit; the GPU buffer is made only when a device exists.
    bool build(const RawAnimatedMeshData& raw, const RawMorphData& entry, int32_t vertexStart, int32_t indexStart,
               std::string& fault);
};
