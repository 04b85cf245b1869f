#include "world/terrain/CellMeshCoarsener.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace {
using Position = std::array<float, 3>;

struct PositionHash {
    std::size_t operator()(const Position& p) const {
        std::uint32_t bits[3];
        std::memcpy(bits, p.data(), sizeof bits);
        return (std::size_t(bits[0]) * 73856093u) ^ (std::size_t(bits[1]) * 19349663u) ^ (std::size_t(bits[2]) * 83492791u);
    }
};

Position positionOf(const TerrainVertex& v) {
    return {v.position[0], v.position[1], v.position[2]};
}

glm::vec3 vec(const Position& p) {
    return {p[0], p[1], p[2]};
}

bool outer(const Position& p) {
    for (float c : p)
        if (!(c > CellMeshCoarsener::kOuterLow && c < CellMeshCoarsener::kOuterHigh))
            return true;
    return false;
}

// The cube of an inner corner, as one number: the inner span is 31 units,
// at most 124 cubes of the smallest size along an axis.
std::uint32_t binOf(const Position& p, float binSize) {
    std::uint32_t key = 0;
    for (float c : p) {
        const float at = std::floor((c - CellMeshCoarsener::kOuterLow) / binSize);
        key = key * 128u + std::uint32_t(std::clamp(at, 0.0f, 127.0f));
    }
    return key;
}

struct Bin {
    glm::vec3 sum{0.0f};
    int count = 0;
    Position chosen{};
    float distance = std::numeric_limits<float>::max();
    std::array<float, 3> normal{};
};

}  // namespace

std::vector<TerrainVertex> CellMeshCoarsener::coarsened(const TerrainVertex* corners, std::size_t count,
                                                        float binSize) {
    std::vector<TerrainVertex> out;
    const std::size_t triangles = corners ? count / 3 : 0;
    if (triangles == 0)
        return out;
    if (!(binSize >= kSmallestBin)) {
        out.assign(corners, corners + triangles * 3);
        return out;
    }

    // Every distinct inner position once into its cube, then the corner
    // nearest to the cube's mean stands for the cube.
    // The map's nodes stay where they are, so each position keeps its cube.
    std::unordered_map<std::uint32_t, Bin> bins;
    std::unordered_map<Position, Bin*, PositionHash> binOfPosition;
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        const Position p = positionOf(corners[i]);
        if (outer(p))
            continue;
        const auto [it, added] = binOfPosition.try_emplace(p, nullptr);
        if (!added)
            continue;
        Bin& bin = bins[binOf(p, binSize)];
        it->second = &bin;
        bin.sum += vec(p);
        ++bin.count;
    }
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        const Position p = positionOf(corners[i]);
        const auto found = binOfPosition.find(p);
        if (found == binOfPosition.end())
            continue;
        Bin& bin = *found->second;
        const float d = glm::length(vec(p) - bin.sum / float(bin.count));
        // Ties go to the smaller position, so the choice does not hang on
        // the order of the triangles.
        if (d < bin.distance || (d == bin.distance && p < bin.chosen)) {
            bin.distance = d;
            bin.chosen = p;
            std::memcpy(bin.normal.data(), corners[i].normal, sizeof bin.normal);
        }
    }

    out.reserve(triangles * 3 / 2);
    for (std::size_t t = 0; t < triangles; ++t) {
        TerrainVertex tri[3];
        Position at[3];
        for (int k = 0; k < 3; ++k) {
            tri[k] = corners[t * 3 + k];
            at[k] = positionOf(tri[k]);
            const auto found = binOfPosition.find(at[k]);
            if (found == binOfPosition.end())
                continue;
            const Bin& bin = *found->second;
            at[k] = bin.chosen;
            std::memcpy(tri[k].position, bin.chosen.data(), sizeof tri[k].position);
            std::memcpy(tri[k].normal, bin.normal.data(), sizeof tri[k].normal);
        }
        // Two corners in one cube: the triangle has lost an edge.
        if (at[0] == at[1] || at[1] == at[2] || at[0] == at[2])
            continue;
        out.insert(out.end(), tri, tri + 3);
    }
    return out;
}
