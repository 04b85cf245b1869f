#pragma once
#include "models/FbxSceneFacts.h"
#include "models/MeshImporter.h"
#include "models/MorphCurveSet.h"
#include "models/RawMorphData.h"
#include "models/SkeletonData.h"
#include <memory>
#include <optional>

// The FBX importer over the scene facts our reader gathers: walks the node
// tree, turns polygons into split vertices and 16-bit indices, skins into
// bone weights, curves (resampled at 30 frames per second) into keyframes,
// and gathers blend shapes.
class FBXImporter : public MeshImporter {
public:
    FBXImporter() = default;
    // A scene already gathered (tests, tools).
    explicit FBXImporter(FbxSceneFacts facts);

    bool open(const std::string& path) override;
    bool has(int kind) const override;
    bool loadAnimatedMesh(RawAnimatedMeshData& raw) override;
    bool loadAnimation(Animation& clip) override;
    bool loadAnimations(std::vector<Animation*>& clips) override;

    bool loadMorphData(const RawAnimatedMeshData& raw, std::vector<RawMorphData>& morphs);
    bool loadMorphCurves(std::vector<std::vector<MorphCurveSet>>& lists);

    bool hasScene() const { return scene.has_value(); }
    const FbxSceneFacts* getScene() const { return scene ? &*scene : nullptr; }
    bool buildSkeleton();
    const SkeletonData* getSkeleton() const { return skeleton.get(); }
    const std::vector<int32_t>& getMeshNodes() const { return meshNodes; }
    // Appends one mesh node's submesh; false (and nothing added) for a mesh
    // whose vertices 16-bit indices cannot address.
    bool readMesh(int32_t node, RawAnimatedMeshData& raw) const;

    // Keys every 1/30 s from the first key time to the last, linear between keys.
    static FbxSceneFacts::Curve resample(const FbxSceneFacts::Curve& curve);
    static constexpr double kFrameRate = 30.0;

private:
    int32_t findSkeletonRoot(int32_t node, size_t depth = 0) const;
    bool hasVisibleMesh(int32_t node) const;
    void collectMeshNodes(int32_t node, size_t depth = 0);
    void addBones(int32_t node, int32_t parent, size_t depth = 0);
    void readBindPoses();
    bool loadAnimationFromStack(Animation& clip, const FbxSceneFacts::Stack& stack, size_t layerInStack);
    void readBoneKeys(Animation& clip, int32_t node, size_t layer, size_t depth = 0);
    std::vector<MorphCurveSet> readMorphCurves(size_t layer) const;
    void prepare();

    std::optional<FbxSceneFacts> scene;
    std::vector<FbxSceneFacts::Curve> resampled;
    std::unique_ptr<SkeletonData> skeleton;
    std::vector<int32_t> meshNodes;
};
