#include "app/session/TerrainCellMesh.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace {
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
    std::unordered_map<TerrainVertex, uint32_t, Bytes, Bytes> seen;
    seen.reserve(triangles * 2);
    for (std::size_t t = 0; t < triangles; ++t) {
        const TerrainVertex* tri = corners + t * 3;
        const bool oneMaterial = tri[0].materials[0] == tri[0].materials[1] &&
                                 tri[0].materials[0] == tri[0].materials[2] &&
                                 std::memcmp(tri[0].materials, tri[1].materials, sizeof tri[0].materials) == 0 &&
                                 std::memcmp(tri[0].materials, tri[2].materials, sizeof tri[0].materials) == 0;
        for (int k = 0; k < 3; ++k) {
            TerrainVertex v = tri[k];
            if (oneMaterial) {
                v.weights[0] = 1.0f;
                v.weights[1] = v.weights[2] = 0.0f;
            }
            const auto [it, added] = seen.try_emplace(v, uint32_t(out.vertices.size()));
            if (added)
                out.vertices.push_back(v);
            out.indices.push_back(it->second);
        }
    }
    return out;
}

bool TerrainCellMesh::upload(const TerrainVertex* corners, std::size_t count) {
    if (!corners || count < 3 || count > std::numeric_limits<uint32_t>::max() / sizeof(TerrainVertex))
        return false;
    const Shared shared = share(corners, count);
    vertices.create(shared.vertices.data(), uint32_t(shared.vertices.size()), false);
    if (!vertices.getBuffer())
        return false;
    if (shared.vertices.size() <= std::numeric_limits<uint16_t>::max()) {
        const std::vector<uint16_t> narrow(shared.indices.begin(), shared.indices.end());
        return indices.create(narrow.data(), uint32_t(narrow.size()), gpu::eFormatR16Uint);
    }
    return indices.create(shared.indices.data(), uint32_t(shared.indices.size()), gpu::eFormatR32Uint);
}

void TerrainCellMesh::bind() {
    vertices.bind();
    indices.bind();
}
