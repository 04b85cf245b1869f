#include "app/session/TerrainMeshUploader.h"

#include <cstdint>
#include <limits>

#include "app/session/TerrainCellMesh.h"

std::unique_ptr<CellMeshBuffer> TerrainMeshUploader::createVertexBuffer(const TerrainVertex* vertices,
                                                                        std::size_t count) {
    auto mesh = std::make_unique<TerrainCellMesh>();
    // A count the GPU layer cannot address leaves the cell without a mesh.
    if (vertices && count > 0 && count <= std::numeric_limits<uint32_t>::max() / sizeof(TerrainVertex))
        mesh->vertices.create(vertices, uint32_t(count), false);
    return mesh;
}
