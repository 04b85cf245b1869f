/*
 * Builds the target data of a morph part and applies weights to it on the CPU. build stores the
 * base vertices followed by one block of differences per target, and deform relies on exactly that
 * layout.
 */
#include "models/MorphTargets.h"
#include "models/RawAnimatedMeshData.h"
#include "models/RawMorphData.h"

namespace MorphTargets {
std::vector<MorphVertex> build(const RawAnimatedMeshData& raw, const RawMorphData& entry) {
    if (entry.meshIndex < 0 || size_t(entry.meshIndex) >= raw.submeshes.size() || entry.targetCount < 0)
        return {};
    const size_t v = size_t(raw.submeshVertexCount(size_t(entry.meshIndex)));
    const size_t start = size_t(raw.submeshes[size_t(entry.meshIndex)].vertexStart);
    const size_t t = size_t(entry.targetCount);
    if (entry.targetGeometry.size() < t * v || start + v > raw.vertices.size())
        return {};
    std::vector<MorphVertex> out(v * (t + 1));
    for (size_t i = 0; i < v; ++i)
        out[i].set(raw.vertices[start + i].position, raw.vertices[start + i].normal);
    for (size_t k = 0; k < t; ++k)
        for (size_t i = 0; i < v; ++i) {
            const MorphVertex& target = entry.targetGeometry[k * v + i];
            // Target k starts at v + k * v. With 4 vertices, vertex 3 of target 1 is read from 7
            // and written to 11. The base block must already be filled, as it is subtracted here.
            out[v + k * v + i].set(target.position() - out[i].position(), target.normal() - out[i].normal());
        }
    return out;
}

std::vector<MorphVertex> deform(const std::vector<MorphVertex>& targets, size_t v, const std::vector<float>& weights) {
    std::vector<MorphVertex> out(v);
    if (v == 0 || targets.size() < v)
        return out;
    size_t t = targets.size() / v - 1;
    for (size_t i = 0; i < v; ++i) {
        // The base position stays whole; differences add by their weights.
        glm::vec3 p = targets[i].position(), n = targets[i].normal();
        // weights[0] is not read, and targets without a weight add nothing. A base x of 2 with a
        // difference of 3 at weight 0.5 gives 3.5.
        for (size_t k = 0; k < t && k + 1 < weights.size(); ++k) {
            p += targets[v + k * v + i].position() * weights[k + 1];
            n += targets[v + k * v + i].normal() * weights[k + 1];
        }
        out[i].set(p, n);
    }
    return out;
}
}  // namespace MorphTargets
