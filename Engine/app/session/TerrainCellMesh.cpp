#include "app/session/TerrainCellMesh.h"

#include "world/terrain/CellMeshCoarsener.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace {
// All three corners name one material three times: the blend of the
// corners' weights is that material whatever the weights are.
bool oneMaterial(const TerrainVertex* tri) {
    return tri[0].materials[0] == tri[0].materials[1] && tri[0].materials[0] == tri[0].materials[2] &&
           std::memcmp(tri[0].materials, tri[1].materials, sizeof tri[0].materials) == 0 &&
           std::memcmp(tri[0].materials, tri[2].materials, sizeof tri[0].materials) == 0;
}

// Vertices compared by their bytes: corners written from the same values
// are the same vertex.
struct Bytes {
    std::size_t operator()(const TerrainVertex& v) const {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
    }
    bool operator()(const TerrainVertex& a, const TerrainVertex& b) const {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};
}  // namespace

TerrainCellMesh::Shared TerrainCellMesh::share(const TerrainVertex* corners, std::size_t count) {
    Shared out;
    if (!corners)
        return out;
    const std::size_t triangles = count / 3;
    out.indices.reserve(triangles * 3);
    out.vertices.reserve(triangles);
    // The triangles of one material first, then the blended ones, each
    // taken block by block along a Z-order curve, so that each run holds a
    // compact piece of the cell and its bounds are tight.
    std::vector<std::pair<uint32_t, uint32_t>> order(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const TerrainVertex* tri = corners + t * 3;
        uint32_t key = oneMaterial(tri) ? 0u : 1u << 9;
        for (int axis = 0; axis < 3; ++axis) {
            const float centre = (tri[0].position[axis] + tri[1].position[axis] + tri[2].position[axis]) / 3.0f;
            const uint32_t block = uint32_t(std::clamp(centre / kBlockSize, 0.0f, 7.0f));
            for (uint32_t bit = 0; bit < 3; ++bit)
                key |= ((block >> bit) & 1u) << (3 * bit + uint32_t(axis));
        }
        order[t] = {key, uint32_t(t)};
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::unordered_map<TerrainVertex, uint32_t, Bytes, Bytes> seen;
    seen.reserve(std::min<std::size_t>(triangles * 2, kChunkIndices));
    // The faces of the run being filled: their unit normals as wound, and
    // whether each winding agrees with its corners' normals.
    std::vector<glm::vec3> faces;
    int agreeing = 0, disagreeing = 0;
    auto closeCone = [&] {
        if (out.chunks.empty())
            return;
        Chunk& chunk = out.chunks.back();
        glm::vec3 sum(0.0f);
        for (const glm::vec3& f : faces)
            sum += f;
        chunk.coneSine = kNoCone;
        // The mesh is wound with its faces' fronts outwards, as the corners'
        // normals point; a run with a face wound the other way (or none
        // with any area) gets no cone.
        if (faces.empty() || disagreeing > 0 || glm::length(sum) < 1e-6f)
            return;
        const glm::vec3 axis = glm::normalize(sum);
        float cosine = 1.0f;
        for (const glm::vec3& f : faces)
            cosine = std::min(cosine, glm::dot(f, axis));
        if (cosine <= 0.0f)
            return;
        for (int a = 0; a < 3; ++a)
            chunk.coneAxis[a] = axis[a];
        chunk.coneSine = std::sqrt(std::max(0.0f, 1.0f - cosine * cosine));
    };
    for (const auto& [key, t] : order) {
        const TerrainVertex* tri = corners + std::size_t(t) * 3;
        const bool single = oneMaterial(tri);
        if (out.chunks.empty() || out.chunks.back().indexCount + 3 > kChunkIndices ||
            out.chunks.back().oneMaterial != single) {
            closeCone();
            out.chunks.push_back(Chunk{uint32_t(out.indices.size()), 0, uint32_t(out.vertices.size()), 0});
            out.chunks.back().oneMaterial = single;
            seen.clear();
            faces.clear();
            agreeing = disagreeing = 0;
        }
        {
            const glm::vec3 p0(tri[0].position[0], tri[0].position[1], tri[0].position[2]);
            const glm::vec3 p1(tri[1].position[0], tri[1].position[1], tri[1].position[2]);
            const glm::vec3 p2(tri[2].position[0], tri[2].position[1], tri[2].position[2]);
            // Clockwise faces are front faces (the device's default): their
            // front normal is this product, the mesh's outward normal.
            const glm::vec3 wound = glm::cross(p2 - p0, p1 - p0);
            const float area = glm::length(wound);
            // A face of no area is never drawn, whichever way it is turned.
            if (area > 1e-12f) {
                glm::vec3 corner(0.0f);
                for (int k = 0; k < 3; ++k)
                    corner += glm::vec3(tri[k].normal[0], tri[k].normal[1], tri[k].normal[2]);
                const float side = glm::dot(wound, corner);
                if (side > 0.0f)
                    ++agreeing;
                else
                    ++disagreeing;
                faces.push_back(wound / area);
            }
        }
        for (int k = 0; k < 3; ++k) {
            TerrainVertex v = tri[k];
            if (single) {
                v.weights[0] = 1.0f;
                v.weights[1] = v.weights[2] = 0.0f;
            }
            Chunk& chunk = out.chunks.back();
            for (int axis = 0; axis < 3; ++axis) {
                const bool first = chunk.indexCount == 0 && k == 0;
                chunk.lower[axis] = first ? v.position[axis] : std::min(chunk.lower[axis], v.position[axis]);
                chunk.upper[axis] = first ? v.position[axis] : std::max(chunk.upper[axis], v.position[axis]);
            }
            const auto [it, added] = seen.try_emplace(v, uint32_t(out.vertices.size()) - chunk.firstVertex);
            if (added)
                out.vertices.push_back(v);
            out.indices.push_back(it->second);
        }
        Chunk& chunk = out.chunks.back();
        chunk.indexCount += 3;
        chunk.lastIndex = uint32_t(out.vertices.size()) - 1 - chunk.firstVertex;
    }
    closeCone();
    return out;
}

bool TerrainCellMesh::Chunk::facesAllTowards(const float towards[3]) const {
    if (coneSine >= 1.0f)
        return false;
    const float along = coneAxis[0] * towards[0] + coneAxis[1] * towards[1] + coneAxis[2] * towards[2];
    // Every normal within the cone's half angle of the axis is within a
    // right angle of `towards`, with a margin for rounding.
    return along > coneSine + 1e-3f;
}


bool TerrainCellMesh::Level::upload(const Shared& shared) {
    chunks = shared.chunks;
    vertices.create(shared.vertices.data(), uint32_t(shared.vertices.size()), false);
    if (!vertices.getBuffer())
        return false;
    if (shared.vertices.size() <= std::numeric_limits<uint16_t>::max()) {
        const std::vector<uint16_t> narrow(shared.indices.begin(), shared.indices.end());
        return indices.create(narrow.data(), uint32_t(narrow.size()), gpu::eFormatR16Uint);
    }
    return indices.create(shared.indices.data(), uint32_t(shared.indices.size()), gpu::eFormatR32Uint);
}

bool TerrainCellMesh::upload(const TerrainVertex* corners, std::size_t count) {
    if (!corners || count < 3 || count > std::numeric_limits<uint32_t>::max() / sizeof(TerrainVertex))
        return false;
    const Shared shared = share(corners, count);
    if (!levels[0].upload(shared))
        return false;
    std::size_t lighter = shared.indices.size();
    for (int form = 1; form < kForms; ++form) {
        drawnForm[form] = drawnForm[form - 1];
        const std::vector<TerrainVertex> fewer = CellMeshCoarsener::coarsened(corners, count, kCoarseBins[form]);
        const Shared coarse = share(fewer.data(), fewer.size());
        // Worth a buffer of its own only where it saves a good share of the
        // triangles of the form it stands in for.
        if (!coarse.indices.empty() && coarse.indices.size() * 4 < lighter * 3 && levels[form].upload(coarse)) {
            drawnForm[form] = form;
            lighter = coarse.indices.size();
        }
    }
    return true;
}

TerrainCellMesh::Level& TerrainCellMesh::level(int form) {
    return levels[drawnForm[std::clamp(form, 0, kForms - 1)]];
}

void TerrainCellMesh::bind(int form) {
    Level& drawn = level(form);
    drawn.vertices.bind();
    drawn.indices.bind();
}
