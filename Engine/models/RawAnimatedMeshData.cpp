/*
 * Prepares and checks a raw skinned mesh before GPU buffers are made from it. Submeshes store a
 * vertex start but no vertex count, so the count follows from the next start, and the order of the
 * list matters throughout. sanitize replaces non-finite numbers, computeTangents then builds the
 * tangent frames, and checkConsistency names the first fault or returns an empty string.
 * plainSubmeshes sorts out what is left once bases and targets are taken away.
 */
#include "models/RawAnimatedMeshData.h"
#include "models/RawMorphData.h"
#include <cmath>
#include <glm/geometric.hpp>
#include <unordered_set>

int32_t RawAnimatedMeshData::submeshVertexCount(size_t index) const {
    if (index >= submeshes.size())
        return 0;
    // With starts 0 and 40 and 100 vertices in all, the counts are 40 and 60. Reordering the
    // submeshes would change them.
    int32_t end = index + 1 < submeshes.size() ? submeshes[index + 1].vertexStart : int32_t(vertices.size());
    return end - submeshes[index].vertexStart;
}

int32_t RawAnimatedMeshData::findSubmesh(const std::wstring& name) const {
    for (size_t i = 0; i < submeshes.size(); ++i)
        if (submeshes[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t RawAnimatedMeshData::findSubmesh(const RawMorphData& morph) const {
    return findSubmesh(morph.meshName);
}

std::vector<int32_t> RawAnimatedMeshData::plainSubmeshes(const std::vector<RawMorphData>& morphs) const {
    std::unordered_set<std::wstring> targetNames;
    std::unordered_set<size_t> bases;
    for (const RawMorphData& m : morphs) {
        for (const MorphChannel& c : m.channels)
            for (auto& t : c.targets)
                if (t.second)
                    targetNames.insert(t.second->name);
        if (m.meshIndex >= 0)
            bases.insert(size_t(m.meshIndex));
    }
    // Matching goes by name, so a submesh that shares its name with a base or a target is left out
    // too.
    std::unordered_set<std::wstring> baseNames;
    for (size_t b : bases)
        if (b < submeshes.size())
            baseNames.insert(submeshes[b].name);
    std::vector<int32_t> out;
    for (size_t i = 0; i < submeshes.size(); ++i)
        if (!targetNames.count(submeshes[i].name) && !baseNames.count(submeshes[i].name))
            out.push_back(int32_t(i));
    return out;
}

namespace {
void clean(float& f) {
    if (!std::isfinite(f))
        f = 0.0f;
}
void clean(glm::vec3& v) {
    clean(v.x), clean(v.y), clean(v.z);
}
}  // namespace

void RawAnimatedMeshData::sanitize() {
    for (AnimatedMeshVertex& v : vertices) {
        clean(v.position), clean(v.normal), clean(v.tangent), clean(v.bitangent);
        clean(v.uv.x), clean(v.uv.y), clean(v.material);
        clean(v.weights.x), clean(v.weights.y), clean(v.weights.z), clean(v.weights.w);
    }
}

void RawAnimatedMeshData::computeTangents() {
    for (const Submesh& s : submeshes) {
        // This runs ahead of checkConsistency in the load, so it guards its own ranges: a submesh
        // with bad ranges is skipped, and an index past the vertices yields null below.
        if (s.indexStart < 0 || s.vertexStart < 0 || s.indexCount < 0 ||
            size_t(s.indexStart) + size_t(s.indexCount) > indices.size())
            continue;
        auto vertexAt = [&](int32_t i) -> AnimatedMeshVertex* {
            size_t v = size_t(s.vertexStart) + indices[size_t(s.indexStart + i)];
            return v < vertices.size() ? &vertices[v] : nullptr;
        };
        // One or two indices left over after the last full triangle are ignored.
        for (int32_t t = 0; t + 2 < s.indexCount; t += 3) {
            AnimatedMeshVertex* a = vertexAt(t);
            AnimatedMeshVertex* b = vertexAt(t + 1);
            AnimatedMeshVertex* c = vertexAt(t + 2);
            if (!a || !b || !c)
                continue;
            glm::vec3 n = glm::normalize(a->normal + b->normal + c->normal);
            glm::vec3 e1 = b->position - a->position, e2 = c->position - a->position;
            float du1 = b->uv.x - a->uv.x, dv1 = b->uv.y - a->uv.y;
            float du2 = c->uv.x - a->uv.x, dv2 = c->uv.y - a->uv.y;
            float det = du1 * dv2 - du2 * dv1;
            // Texture coordinates that span no area give a determinant of 0 and add nothing. With
            // coordinates (0,0), (1,0) and (0,1) the determinant is 1 and the tangent is simply
            // e1.
            glm::vec3 tangent = det != 0.0f || std::isnan(det) ? e1 * dv2 - e2 * dv1 : glm::vec3(0.0f);
            glm::vec3 bitangent = glm::cross(n, tangent);
            for (AnimatedMeshVertex* v : {a, b, c}) {
                // Vertices shared by several triangles sum up their contributions; the lengths are
                // evened out in the loop below, after the last triangle.
                v->tangent += tangent;
                v->bitangent += bitangent;
            }
        }
        // Each vertex once, though many indices name it.
        std::unordered_set<size_t> done;
        for (int32_t i = 0; i < s.indexCount; ++i) {
            AnimatedMeshVertex* v = vertexAt(i);
            if (!v || !done.insert(size_t(v - vertices.data())).second)
                continue;
            // A zero sum divides 0 by 0 and becomes NaN, which clean turns back into a zero
            // vector.
            v->tangent /= glm::length(v->tangent);
            v->bitangent /= glm::length(v->bitangent);
            clean(v->tangent), clean(v->bitangent);
        }
    }
}

std::string RawAnimatedMeshData::checkConsistency() const {
    if (std::string s = skeleton.checkConsistency(); !s.empty())
        return s;
    int64_t vertexEnd = 0, indexEnd = 0;
    for (size_t i = 0; i < submeshes.size(); ++i) {
        const Submesh& s = submeshes[i];
        // vertexEnd holds the previous start, so equal starts pass and mean an empty submesh,
        // while a falling start is refused. Index ranges may leave gaps but not overlap. Starting
        // from 0 also rules out negative starts.
        if (s.vertexStart < vertexEnd || s.indexStart < indexEnd || s.indexCount < 0)
            return "submesh ranges are not consecutive";
        int64_t count = submeshVertexCount(i);
        if (count < 0 || s.vertexStart > int64_t(vertices.size()))
            return "submesh vertex range past the vertices";
        // 16-bit indices run from 0 to 65535, so exactly 65536 vertices still fit.
        if (count > 65536)
            return "submesh has more vertices than 16-bit indices address";
        // The 64-bit sum cannot overflow, and the test has to come before the loop that reads
        // these indices.
        if (int64_t(s.indexStart) + s.indexCount > int64_t(indices.size()))
            return "submesh index range past the indices";
        for (int32_t k = 0; k < s.indexCount; ++k)
            if (indices[size_t(s.indexStart + k)] >= count)
                return "index past its submesh's vertices";
        vertexEnd = s.vertexStart;
        indexEnd = int64_t(s.indexStart) + s.indexCount;
    }
    for (const AnimatedMeshVertex& v : vertices)
        for (int32_t b : v.bones)
            if (b < 0 || (b >= skeleton.boneCount && b != 0))
                return "vertex names a bone past the skeleton";
    return {};
}
