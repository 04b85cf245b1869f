#pragma once
#include "models/AnimatedModel.h"
#include "models/MeshVertices.h"
#include "models/MorphChannelSet.h"
#include "render/StructuredBuffer.h"
#include <memory>
#include <vector>

class MorphMesh;

// An animated model whose mesh has blend shapes: per morphable part a set
// of channel weights the blend tree moves, and its own buffer of deformed
// vertices (all parts one after the other) that the deformation pass fills
// and the morph renderer skins. Registered with the shared deformation pass
// while it has a mesh (a copy) or from construction on (from a path).
class MorphModel : public AnimatedModel {
public:
    explicit MorphModel(const std::string& path, ContentManager* content = nullptr);
    MorphModel(const MorphModel& other);
    ~MorphModel() override;

    int load(const std::string& path) override;
    void update() override;
    eModelKind getModelKind() const override { return eModelKindMorph; }

    MorphMesh* getMorphMesh() const { return mesh ? morphMesh : nullptr; }
    std::vector<MorphChannelSet>& getChannelSets() { return channelSets; }
    const std::vector<MorphChannelSet>& getChannelSets() const { return channelSets; }
    // None when the mesh has no morphable vertices or no device exists.
    StructuredBuffer<MorphVertex>* getDeformedVertices() const { return deformed.get(); }
    int32_t getMorphVertexCount() const { return morphVertexCount; }
    // The skin palettes: entries 0 and 1 of every set with two entries or
    // more are held at these weights (clamped to [0, 1]).
    void setPaletteWeights(float first, float second);

protected:
    DynamicMesh* loadMesh(const std::string& modelPath) override;

private:
    void setUpMorphs();

    std::vector<MorphChannelSet> channelSets;
    std::unique_ptr<StructuredBuffer<MorphVertex>> deformed;
    MorphMesh* morphMesh = nullptr;
    int32_t morphVertexCount = 0;
    bool registered = false;
};
