#pragma once
#include "core/System.h"
#include "render/D3DObject.h"
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class MorphMesh;
class MorphModel;
class Shader;
class ShaderPass;
class ShaderVariable;

// The morph models the deformation pass knows, grouped by the mesh they
// draw, and the compute pass that writes each changed part's deformed
// vertices (base + the weighted target differences) into its model's buffer.
// Models register from construction to destruction with the shared
// instance; the morph renderer loads its shader and runs it.
class MorphDeformManager : public D3DObject, public System {
public:
    static constexpr uint32_t kThreadsPerGroup = 64;
    static constexpr uint32_t kMaxGroupsPerDispatch = 65535;
    // Weight slots "m_targetWeights" holds (base shape included).
    static constexpr uint32_t kMaxWeights = 64;

    // One part of one model to deform, with its target weights (T + 1).
    struct Job {
        MorphModel* model = nullptr;
        size_t part = 0;
        std::vector<float> weights;
    };
    // A run of thread groups of one dispatch.
    struct GroupRange {
        uint32_t first = 0, count = 0;
    };

    static MorphDeformManager& shared();

    void addMorphModel(MorphModel* model);
    void removeMorphModel(MorphModel* model);
    bool isRegistered(const MorphModel* model) const;
    size_t modelCount() const { return models.size(); }
    int64_t totalVertexCount() const { return vertexTotal; }

    // The parts whose weights changed since they were last deformed, in
    // mesh and part order, with their flags cleared.
    std::vector<Job> collectChanged();
    // Dispatches of at most kMaxGroupsPerDispatch groups covering the groups
    // a part of that many vertices needs.
    static std::vector<GroupRange> splitGroups(uint32_t vertexCount);

    // Loads the compute shader; false without a device or shader.
    bool initialize();
    void release();
    // Deforms every changed part; nothing is dispatched when no weight moved.
    void deformAll();
    uint32_t getDispatchCount() const { return dispatches; }
    uint32_t getDeformedVertexCount() const { return deformedVertices; }

private:
    struct MeshEntry {
        const MorphMesh* mesh = nullptr;
        std::vector<MorphModel*> models;
    };

    std::vector<MorphModel*> models;
    std::vector<MeshEntry> meshes;
    int64_t vertexTotal = 0;
    uint32_t dispatches = 0, deformedVertices = 0;

    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    ShaderVariable *targetCountVar = nullptr, *targetSizeVar = nullptr, *weightsVar = nullptr,
                   *outputOffsetVar = nullptr, *groupOffsetVar = nullptr;
};
