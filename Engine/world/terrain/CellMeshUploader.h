#pragma once
#include <cstddef>
#include <memory>

// A cell's mesh once it lives on the GPU; released by deleting it.
class CellMeshBuffer {
public:
    virtual ~CellMeshBuffer() = default;
};

struct TerrainVertex;

// Creates the GPU vertex buffer of a cell. Called on the main thread only.
class CellMeshUploader {
public:
    virtual ~CellMeshUploader() = default;
    virtual std::unique_ptr<CellMeshBuffer> createVertexBuffer(const TerrainVertex* vertices, std::size_t count) = 0;
};
