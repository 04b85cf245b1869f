#pragma once
#include "models/DynamicMesh.h"
#include "models/MeshVertices.h"
#include "models/SkeletonData.h"
#include "models/Submesh.h"
#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"

class MeshImporter;

// The skinned mesh: one vertex and one 16-bit index buffer, the submeshes
// and the skeleton; its clips are owned by the content manager.
class AnimatedMesh : public DynamicMesh {
public:
    bool shouldReload(bool& compareTime) override;
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override;

    const SkeletonData* getSkeleton() const override { return &skeleton; }
    int getSubmeshCount(int kind) const override { return kind == 0 ? int(submeshes.size()) : 0; }
    int getTotalSubmeshCount() const override { return int(submeshes.size()); }
    int findSubmesh(const std::wstring& name) const override;

    bool loadWithImporter(const std::string& path, MeshImporter& importer);

    std::vector<Submesh> submeshes;
    SkeletonData skeleton;
    VertexBuffer<AnimatedMeshVertex> vertexBuffer;
    IndexBuffer indexBuffer;
    // The model-space vertices as loaded (CPU-side checks and tools).
    std::vector<AnimatedMeshVertex> vertices;
};
