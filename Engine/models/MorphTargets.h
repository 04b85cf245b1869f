#pragma once
#include "models/MeshVertices.h"
#include <vector>

struct RawAnimatedMeshData;
struct RawMorphData;

// The target buffer of one morphable part: V base vertices, then per target
// (in number order) V differences of position and normal from the base.
namespace MorphTargets {
// Empty when the entry's base submesh is missing or its geometry does not
// cover every target.
std::vector<MorphVertex> build(const RawAnimatedMeshData& raw, const RawMorphData& entry);
// What the deformation pass computes: weight 0 scales the base (the base
// shape's slot), weight k + 1 target k's difference.
std::vector<MorphVertex> deform(const std::vector<MorphVertex>& targets, size_t vertexCount,
                                const std::vector<float>& weights);
}  // namespace MorphTargets
