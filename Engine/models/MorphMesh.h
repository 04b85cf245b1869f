#pragma once
#include "models/DynamicMesh.h"
#include "models/MeshVertices.h"
#include "models/SkeletonData.h"
#include "models/Submesh.h"
#include "models/SubmeshMorph.h"
#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"
#include <memory>

class FBXImporter;
struct RawAnimatedMeshData;
struct RawMorphData;

// A skinned mesh with blend shapes, read straight from its ".fbx" source.
// Morphable parts (kind 1) keep their target buffers and IntrinsicVertex
// records (what deformation leaves alone) in the morph buffers; every other
// mesh that is no blend-shape target is a plain submesh (kind 0) in the
// plain buffers. Submesh numbers count the plain ones first.
class MorphMesh : public DynamicMesh {
public:
    MorphMesh();
    ~MorphMesh() override;

    bool shouldReload(bool& compareTime) override { return false; }
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override;

    const SkeletonData* getSkeleton() const override { return &skeleton; }
    int getSubmeshCount(int kind) const override;
    int getTotalSubmeshCount() const override;
    int findSubmesh(const std::wstring& name) const override;

    // The load from an importer already open on the file (tests, tools).
    bool loadWithImporter(FBXImporter& importer, const std::string& path);
    // Splits the imported mesh into parts and plain submeshes; false (with
    // the reason) when a part does not fit its base mesh.
    bool build(const RawAnimatedMeshData& raw, const std::vector<RawMorphData>& morphs, std::string& fault);

    const std::vector<std::unique_ptr<SubmeshMorph>>& parts() const { return morphParts; }
    const std::vector<Submesh>& plainSubmeshes() const { return plain; }
    // Vertices of every part together (the deformed-vertex buffer's size).
    int32_t morphVertexCount() const;

    VertexBuffer<IntrinsicVertex> morphVertexBuffer;
    IndexBuffer morphIndexBuffer;
    VertexBuffer<AnimatedMeshVertex> plainVertexBuffer;
    IndexBuffer plainIndexBuffer;
    SkeletonData skeleton;

private:
    void clear();

    std::vector<std::unique_ptr<SubmeshMorph>> morphParts;
    std::vector<Submesh> plain;
    // The clips read from the file are owned here; added ones are not.
    std::vector<std::unique_ptr<Animation>> ownClips;
};
