#pragma once
#include "world/terrain/CellMeshUploader.h"

// The terrain's GPU upload of finished cells (main thread).
class TerrainMeshUploader : public CellMeshUploader {
public:
    std::unique_ptr<CellMeshBuffer> createVertexBuffer(const TerrainVertex* vertices, std::size_t count) override;
};
