/*
 * Finds the parts of registered models whose weights changed and runs a compute pass for them,
 * writing the results into each model's own vertex buffer. Registration files the models under
 * their mesh, collectChanged turns raised flags into jobs, and deformAll sends each job as one or
 * more dispatches. initialize must have found the shader pass before deformAll can dispatch, and
 * release drops the shader together with everything looked up in it.
 */
#include "models/MorphDeformManager.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "models/MorphMesh.h"
#include "models/MorphModel.h"
#include "render/D3DGlobals.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include <algorithm>

// The instance is created on the first call and lives until the program ends.
MorphDeformManager& MorphDeformManager::shared() {
    static MorphDeformManager instance;
    return instance;
}

void MorphDeformManager::addMorphModel(MorphModel* model) {
    if (!model)
        return;
    // A model without a mesh still counts in the list and the vertex total, but it gets no mesh
    // entry and so never produces a job.
    models.push_back(model);
    vertexTotal += model->getMorphVertexCount();
    const MorphMesh* mesh = model->getMorphMesh();
    if (!mesh)
        return;
    auto it = std::find_if(meshes.begin(), meshes.end(), [&](const MeshEntry& e) { return e.mesh == mesh; });
    if (it == meshes.end())
        it = meshes.insert(meshes.end(), MeshEntry{mesh, {}});
    it->models.push_back(model);
}

// An unknown model is ignored, which keeps the total from being reduced for something never added.
// The model must report the same vertex count here as when it was added.
void MorphDeformManager::removeMorphModel(MorphModel* model) {
    if (!isRegistered(model))
        return;
    vertexTotal -= model->getMorphVertexCount();
    models.erase(std::remove(models.begin(), models.end(), model), models.end());
    for (auto it = meshes.begin(); it != meshes.end();) {
        it->models.erase(std::remove(it->models.begin(), it->models.end(), model), it->models.end());
        // An entry goes with its last model, so no pointer to an unused mesh stays behind. erase
        // already returns the next entry, so the iterator advances only when nothing was erased.
        it = it->models.empty() ? meshes.erase(it) : it + 1;
    }
}

bool MorphDeformManager::isRegistered(const MorphModel* model) const {
    return std::find(models.begin(), models.end(), model) != models.end();
}

std::vector<MorphDeformManager::Job> MorphDeformManager::collectChanged() {
    std::vector<Job> jobs;
    for (MeshEntry& entry : meshes) {
        const auto& parts = entry.mesh->parts();
        for (size_t i = 0; i < parts.size(); ++i) {
            // Slot 0 is the base shape, so 3 targets need 4 weights; a negative count is treated
            // as none and gives 1.
            const size_t weightCount = size_t(std::max(parts[i]->targetCount, 0)) + 1;
            for (MorphModel* model : entry.models) {
                std::vector<MorphChannelSet>& sets = model->getChannelSets();
                if (i >= sets.size()) {
                    DebugOutput::getInstance()->printChannelPriority(eDebugChannelRendering, ePriorityWarning,
                                                                     L"Palette Index Invalid!\n");
                    continue;
                }
                MorphChannelSet& set = sets[i];
                if (!set.changed)
                    continue;
                // The weights start at zero because evaluateWeights relies on untouched slots
                // being zero when it sums them.
                Job job{model, i, std::vector<float>(weightCount, 0.0f)};
                if (!set.entries.empty())
                    set.evaluateWeights(job.weights);
                set.changed = false;
                jobs.push_back(std::move(job));
            }
        }
    }
    return jobs;
}

std::vector<MorphDeformManager::GroupRange> MorphDeformManager::splitGroups(uint32_t vertexCount) {
    std::vector<GroupRange> out;
    // Rounds up so a partly filled group still runs: 100 vertices need 2 groups of 64. The 64-bit
    // sum cannot wrap for vertex counts near the 32-bit limit.
    const uint64_t groups = (uint64_t(vertexCount) + kThreadsPerGroup - 1) / kThreadsPerGroup;
    // 70000 groups become {0, 65535} and {65535, 4465}. Zero vertices give an empty list.
    for (uint64_t first = 0; first < groups; first += kMaxGroupsPerDispatch)
        out.push_back({uint32_t(first), uint32_t(std::min<uint64_t>(kMaxGroupsPerDispatch, groups - first))});
    return out;
}

bool MorphDeformManager::initialize() {
    // Releasing first lets initialize be called again without keeping the earlier shader.
    release();
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    if (!d3dGlobals->device || !content)
        return false;
    shader = content->load<Shader>("Shaders/morph.hlsl", true);
    pass = shader ? shader->getPass(0) : nullptr;
    // A shader without a first pass is of no use, so it is given back at once.
    if (!pass) {
        release();
        return false;
    }
    targetCountVar = shader->getConstantBufferVariable("m_targetCount");
    targetSizeVar = shader->getConstantBufferVariable("m_targetSize");
    weightsVar = shader->getConstantBufferVariable("m_targetWeights");
    outputOffsetVar = shader->getConstantBufferVariable("m_outputOffset");
    groupOffsetVar = shader->getConstantBufferVariable("m_groupOffset");
    return true;
}

void MorphDeformManager::release() {
    if (shader)
        if (ContentManager* content = EngineGlobals::getInstance()->contentManager)
            content->release(shader);
    // The pass and variables were obtained from the shader, so none of these pointers may be used
    // after it is released.
    shader = nullptr;
    pass = nullptr;
    targetCountVar = targetSizeVar = weightsVar = outputOffsetVar = groupOffsetVar = nullptr;
}

void MorphDeformManager::deformAll() {
    // Both counters are reset before the early return, so a call without work reports zero.
    dispatches = 0;
    deformedVertices = 0;
    std::vector<Job> jobs = collectChanged();
    gpu::Context* context = d3dGlobals->context;
    if (jobs.empty() || !pass || !context)
        return;
    SRVCell* targetsCell = shader->getSRVVariable("m_targetsBuffer");
    UAVCell* outputCell = shader->getUAVVariable("m_output");
    for (const Job& job : jobs) {
        // The mesh needs no null test: jobs come only from models filed under a mesh.
        const SubmeshMorph& part = *job.model->getMorphMesh()->parts()[job.part];
        StructuredBuffer<MorphVertex>* output = job.model->getDeformedVertices();
        if (!output || !output->getUAV() || !part.targets.getSRV() || part.vertexCount <= 0)
            continue;
        if (targetsCell)
            targetsCell->view = part.targets.getSRV();
        if (outputCell)
            outputCell->view = output->getUAV();
        // Slots past what the shader holds are cut (the shader stops there too).
        const int32_t weightSlots = int32_t(std::min<size_t>(job.weights.size(), kMaxWeights));
        // This count includes the base slot, so 3 targets are passed as 4.
        targetCountVar->set(weightSlots);
        targetSizeVar->set(part.vertexCount);
        // A model's parts share one output buffer; the offset places this part's vertices in it.
        outputOffsetVar->set(part.vertexOffset);
        weightsVar->set(job.weights.data(), uint32_t(weightSlots * sizeof(float)));
        pass->apply();
        for (const GroupRange& range : splitGroups(uint32_t(part.vertexCount))) {
            // Each dispatch numbers its groups from 0, so the shader needs the offset to find its
            // vertices. The first commit also carries the values set above.
            groupOffsetVar->set(int32_t(range.first));
            shader->commitConstantBuffers();
            // The device orders these writes before every later read (draws).
            context->dispatch(range.count, 1, 1);
            ++dispatches;
        }
        deformedVertices += uint32_t(part.vertexCount);
        pass->end();
    }
    // Clearing the cells leaves no pointer to the last job's buffers, which a model may free
    // later.
    if (targetsCell)
        targetsCell->view = nullptr;
    if (outputCell)
        outputCell->view = nullptr;
}
