#include "models/MorphModelRenderer.h"
#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "models/MorphDeformManager.h"
#include "models/MorphMesh.h"
#include "models/MorphModel.h"
#include "render/D3DGlobals.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include <algorithm>
#include <cmath>

namespace {
MorphModel* morphModelOf(const ModelInstance& instance) {
    return instance.model && instance.model->getModelKind() == eModelKindMorph
               ? static_cast<MorphModel*>(instance.model)
               : nullptr;
}

// The list's entries, cut to what the variable holds.
void setList(ShaderVariable* variable, const std::vector<uint32_t>& list) {
    uint32_t bytes = std::min(uint32_t(list.size() * sizeof(uint32_t)), variable->getSize());
    variable->set(list.data(), bytes);
}

const std::vector<uint32_t>* listFor(const MorphModel& model, int type, int submesh) {
    const auto& map = model.submeshTextures(type);
    auto it = map.find(submesh);
    return it == map.end() || it->second.empty() ? nullptr : &it->second;
}

int64_t cellsAlong(double offset) {
    return int64_t(std::trunc(offset)) / 32;
}
}  // namespace

MorphModelRenderer::MorphModelRenderer(Renderer& renderer) : renderer(renderer) {}

MorphModelRenderer::~MorphModelRenderer() {
    getDeformManager().release();
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

MorphDeformManager& MorphModelRenderer::getDeformManager() const {
    return MorphDeformManager::shared();
}

bool MorphModelRenderer::initialize() {
    if (!globals->contentManager || !d3dGlobals->device)
        return false;
    shader = globals->contentManager->load<Shader>("Shaders/AnimatedMorphModel.hlsl", true);
    if (!shader)
        return false;
    for (size_t i = 0; i < 6; ++i)
        passes[i] = shader->getPass(i);
    position = shader->getConstantBufferVariable("position");
    scale = shader->getConstantBufferVariable("scale");
    rotation = shader->getConstantBufferVariable("rotation");
    transforms = shader->getConstantBufferVariable("m_transforms");
    diffuseIndices = shader->getConstantBufferVariable("diffidxs");
    normalIndices = shader->getConstantBufferVariable("normidxs");
    specularIndices = shader->getConstantBufferVariable("specidxs");
    glowIndices = shader->getConstantBufferVariable("glowidxs");
    vertexOffset = shader->getConstantBufferVariable("m_vertexOffset");
    textured = shader->getConstantBufferVariable("texturedMaps");
    diffuseMaps = shader->getSRVVariable("DiffuseMaps");
    glowMaps = shader->getSRVVariable("GlowMaps");
    deformedVertices = shader->getSRVVariable("m_instanceBuffer");
    bool ready = std::all_of(std::begin(passes), std::end(passes), [](ShaderPass* p) { return p != nullptr; });
    return getDeformManager().initialize() && ready;
}

void MorphModelRenderer::deformAll() {
    getDeformManager().deformAll();
}

void MorphModelRenderer::renderMorph(const std::vector<ModelInstance>& group, bool heldMode) {
    // Weights move in the objects' update, before anything is drawn: the
    // first group of a frame deforms every changed model, later ones find
    // nothing left to do.
    deformAll();
    draw(group, heldMode, Parts::Morph);
}

void MorphModelRenderer::renderMorphGroup(const std::vector<ModelInstance>& group, bool heldMode) {
    draw(group, heldMode, Parts::Plain);
}

void MorphModelRenderer::draw(const std::vector<ModelInstance>& group, bool heldMode, Parts parts) {
    MorphModel* first = group.empty() ? nullptr : morphModelOf(group.front());
    MorphMesh* mesh = first ? first->getMorphMesh() : nullptr;
    gpu::Context* context = d3dGlobals->context;
    if (!mesh || !shader || !context || !passes[0])
        return;
    const bool morph = parts == Parts::Morph;
    const int plainCount = mesh->getSubmeshCount(0);
    const int count = mesh->getSubmeshCount(morph ? 1 : 0);
    if (count == 0)
        return;
    if (morph) {
        if (!mesh->morphVertexBuffer.getBuffer())
            return;
        mesh->morphVertexBuffer.bind();
        mesh->morphIndexBuffer.bind();
    } else {
        if (!mesh->plainVertexBuffer.getBuffer())
            return;
        mesh->plainVertexBuffer.bind();
        mesh->plainIndexBuffer.bind();
    }
    TextureArray* diffuse = mesh->textureArray(0);
    TextureArray* glow = mesh->textureArray(2);
    if (diffuseMaps)
        diffuseMaps->view = diffuse ? diffuse->getSRV() : nullptr;
    if (glowMaps)
        glowMaps->view = glow ? glow->getSRV() : nullptr;
    textured->set(uint32_t((diffuse && diffuse->getSRV() ? 1u : 0u) | (glow && glow->getSRV() ? 4u : 0u)));
    // Held mode wins over the glow choice.
    const size_t base = morph ? 0 : 3;
    ShaderPass* pass = passes[base + (heldMode ? 2 : !first->submeshTextures(2).empty() ? 1 : 0)];
    if (heldMode)
        context->setDepthStencilState(renderer.getDepthAlwaysState(), 0);
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    const glm::dvec3 camera = renderer.cameraPosition();
    const int64_t viewDistance = globals->gameConfig ? globals->gameConfig->viewDistance : INT32_MAX;
    const glm::vec3 groupOffset = first->getOffset();
    const float groupScale = first->scale;
    const std::vector<uint32_t> noGlow(8, 0u);
    bool applied = false;
    for (const ModelInstance& object : group) {
        MorphModel* model = morphModelOf(object);
        if (!object.shouldRender || !model || model->getMorphMesh() != mesh)
            continue;
        StructuredBuffer<MorphVertex>* deformed = model->getDeformedVertices();
        if (morph && (!deformed || !deformed->getSRV()))
            continue;
        const glm::dvec3 p = object.position - camera;
        // Signed offsets, as for skinned models: only objects far along an
        // axis's positive side are cut.
        if (std::max({cellsAlong(p.x), cellsAlong(p.y), cellsAlong(p.z)}) > viewDistance)
            continue;
        position->set(glm::vec3(p) + object.renderOffset + groupOffset);
        rotation->set(object.rotation);
        scale->set(object.scale * groupScale);
        const std::vector<glm::mat4>& bones = model->getSkinningMatrices();
        transforms->set(bones.data(), std::min(uint32_t(bones.size() * sizeof(glm::mat4)), transforms->getSize()));
        if (deformedVertices)
            deformedVertices->view = morph ? deformed->getSRV() : nullptr;
        // The pass binds the object's deformed vertices when applied.
        if (morph || !applied) {
            if (applied)
                pass->end();
            pass->apply();
            applied = true;
        }
        for (int i = 0; i < count; ++i) {
            const int j = morph ? plainCount + i : i;
            if (!model->isSubmeshVisible(j))
                continue;
            if (const std::vector<uint32_t>* list = listFor(*model, 0, j))
                setList(diffuseIndices, *list);
            const std::vector<uint32_t>* glowList = listFor(*model, 2, j);
            setList(glowIndices, glowList ? *glowList : noGlow);
            if (morph) {
                const SubmeshMorph& part = *mesh->parts()[size_t(i)];
                vertexOffset->set(part.vertexOffset);
                shader->commitConstantBuffers();
                context->drawIndexed(uint32_t(part.indexCount), uint32_t(part.indexOffset), part.vertexOffset);
            } else {
                const Submesh& s = mesh->plainSubmeshes()[size_t(i)];
                shader->commitConstantBuffers();
                context->drawIndexed(uint32_t(s.indexCount), uint32_t(s.indexStart), s.vertexStart);
            }
            ++drawCalls;
        }
    }
    if (applied)
        pass->end();
    if (deformedVertices)
        deformedVertices->view = nullptr;
    if (heldMode)
        context->setDepthStencilState(renderer.getDepthWriteState(), 0);
}
