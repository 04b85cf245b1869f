#pragma once
#include "models/MeshVertices.h"
#include "models/SkeletonData.h"
#include "models/Submesh.h"
#include <cstdint>
#include <string>
#include <vector>

struct RawMorphData;

// A skinned mesh as an importer gives it: submeshes in mesh-node order with
// consecutive ascending ranges, and the skeleton.
struct RawAnimatedMeshData {
    std::vector<AnimatedMeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Submesh> submeshes;
    SkeletonData skeleton;

    // Vertices up to the next submesh (or the end); 0 out of range.
    int32_t submeshVertexCount(size_t index) const;
    int32_t findSubmesh(const RawMorphData& morph) const;
    int32_t findSubmesh(const std::wstring& name) const;
    // Submeshes that are neither a blend-shape target nor a base mesh.
    std::vector<int32_t> plainSubmeshes(const std::vector<RawMorphData>& morphs) const;
    // Infinite and NaN float components become 0; bone indices stay.
    void sanitize();
    void computeTangents();
    // Empty when every range, index and bone reference is inside its list
    // and no submesh addresses more vertices than 16-bit indices reach.
    std::string checkConsistency() const;

    template <class Ar>
    void serialize(Ar& ar, unsigned) {
        ar& vertices& indices& submeshes& skeleton;
    }
};
