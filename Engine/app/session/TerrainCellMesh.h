#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"
#include "world/terrain/CellMeshUploader.h"
#include "world/terrain/TerrainVertex.h"

// A cell's triangles on the GPU: each distinct 48-byte terrain vertex once,
// and three indices per triangle.
class TerrainCellMesh : public CellMeshBuffer {
public:
    // The triangles' corners as distinct vertices and the indices that name
    // them; a trailing part of a triangle is dropped. A triangle whose three
    // materials are one looks the same whatever its corner weights, so its
    // corners all get the first weight and are shared with its neighbours'.
    // The triangles come in runs of at most kChunkIndices indices, each
    // naming only vertices of its own: a run's vertices lie together from
    // firstVertex on, and its indices count from there (0 to lastIndex; a
    // vertex on the seam of two runs is in both), so that it can be drawn
    // with its index bounds. The runs follow the cell's blocks of
    // kBlockSize units, nearby triangles together, and each knows the box
    // its corners span (cell-local), so a run outside a view is not drawn.
    static constexpr uint32_t kChunkIndices = 1023;
    static constexpr float kBlockSize = 8.0f;
    // A run also knows the cone its faces' normals lie in, as they are
    // wound (unit axis, sine of the half angle; kNoCone when wider than a
    // half space, or when some face is wound against its corners' normals).
    static constexpr float kNoCone = 2.0f;
    struct Chunk {
        uint32_t firstIndex = 0, indexCount = 0, firstVertex = 0, lastIndex = 0;
        float lower[3] = {0, 0, 0}, upper[3] = {0, 0, 0};
        float coneAxis[3] = {0, 1, 0};
        float coneSine = kNoCone;
        // Every triangle of the run is of one material (the one-material
        // runs of a mesh come first).
        bool oneMaterial = false;
        // Whether every face is turned towards a viewer far away along
        // `towards` (a unit direction).
        bool facesAllTowards(const float towards[3]) const;
    };
    struct Shared {
        std::vector<TerrainVertex> vertices;
        std::vector<uint32_t> indices;
        std::vector<Chunk> chunks;
    };
    static Shared share(const TerrainVertex* corners, std::size_t count);

    // The coarse forms: the corners gathered into cubes this wide (see
    // CellMeshCoarsener); form 0 is the full mesh.
    static constexpr int kForms = 3;
    static constexpr float kCoarseBins[kForms] = {0.0f, 2.0f, 4.0f};

    // The shared form uploaded, and the coarse ones; false (and nothing to
    // draw) when the device refuses a buffer or the counts do not fit its
    // 32-bit sizes. A coarse form that would be no lighter than the one
    // before it draws that one instead.
    bool upload(const TerrainVertex* corners, std::size_t count);
    void bind(int form = 0);
    uint32_t indexCount(int form = 0) const { return level(form).indices.getCount(); }
    const std::vector<Chunk>& getChunks(int form = 0) const { return level(form).chunks; }
    bool drawable() const { return levels[0].vertices.getBuffer() && levels[0].indices.getBuffer(); }

private:
    struct Level {
        VertexBuffer<TerrainVertex> vertices;
        IndexBuffer indices;
        std::vector<Chunk> chunks;
        bool upload(const Shared& shared);
    };
    Level& level(int form);
    const Level& level(int form) const { return const_cast<TerrainCellMesh*>(this)->level(form); }
    Level levels[kForms];
    // The form each form draws (itself, or a finer one).
    int drawnForm[kForms] = {0, 0, 0};
};
