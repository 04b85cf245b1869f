#include "app/session/TerrainMeshUploader.h"

#include "app/session/TerrainCellMesh.h"

std::unique_ptr<CellMeshBuffer> TerrainMeshUploader::createVertexBuffer(const TerrainVertex* vertices,
                                                                        std::size_t count) {
    auto mesh = std::make_unique<TerrainCellMesh>();
    // A count the GPU layer cannot address leaves the cell without a mesh.
    mesh->upload(vertices, count);
    return mesh;
}
