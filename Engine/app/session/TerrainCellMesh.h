#pragma once
#include "render/VertexBuffer.h"
#include "world/terrain/CellMeshUploader.h"
#include "world/terrain/TerrainVertex.h"

// A cell's triangles on the GPU (48-byte terrain vertices, three per triangle).
class TerrainCellMesh : public CellMeshBuffer {
public:
    VertexBuffer<TerrainVertex> vertices;
};
