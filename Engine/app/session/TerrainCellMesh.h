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
    struct Shared {
        std::vector<TerrainVertex> vertices;
        std::vector<uint32_t> indices;
    };
    static Shared share(const TerrainVertex* corners, std::size_t count);

    // The shared form uploaded; false (and nothing to draw) when the device
    // refuses a buffer or the counts do not fit its 32-bit sizes.
    bool upload(const TerrainVertex* corners, std::size_t count);
    void bind();
    uint32_t indexCount() const { return indices.getCount(); }
    bool drawable() const { return vertices.getBuffer() && indices.getBuffer(); }

private:
    VertexBuffer<TerrainVertex> vertices;
    IndexBuffer indices;
};
