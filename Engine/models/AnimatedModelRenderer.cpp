#include "models/AnimatedModelRenderer.h"
#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "models/AnimatedMesh.h"
#include "models/AnimatedModel.h"
#include "render/D3DGlobals.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include <algorithm>
#include <cmath>

namespace {
AnimatedModel* animatedModelOf(const ModelInstance& instance) {
    return instance.model && instance.model->getModelKind() == eModelKindAnimated
               ? static_cast<AnimatedModel*>(instance.model)
               : nullptr;
}

// The list's entries, cut to what the variable holds.
void setList(ShaderVariable* variable, const std::vector<uint32_t>& list) {
    uint32_t bytes = std::min(uint32_t(list.size() * sizeof(uint32_t)), variable->getSize());
    variable->set(list.data(), bytes);
}

const std::vector<uint32_t>* listFor(const AnimatedModel& model, int type, int submesh) {
    const auto& map = model.submeshTextures(type);
    auto it = map.find(submesh);
    return it == map.end() || it->second.empty() ? nullptr : &it->second;
}

// The cell offset along each axis, as the distance test reads it.
int64_t cellsAlong(double offset) {
    return int64_t(std::trunc(offset)) / 32;
}
}  // namespace

AnimatedModelRenderer::AnimatedModelRenderer(Renderer& renderer) : renderer(renderer) {}

AnimatedModelRenderer::~AnimatedModelRenderer() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

bool AnimatedModelRenderer::initialize() {
    if (!globals->contentManager)
        return false;
    shader = globals->contentManager->load<Shader>("Shaders/AnimatedModel.hlsl", true);
    if (!shader)
        return false;
    for (size_t i = 0; i < 3; ++i)
        passes[i] = shader->getPass(i);
    position = shader->getConstantBufferVariable("position");
    scale = shader->getConstantBufferVariable("scale");
    rotation = shader->getConstantBufferVariable("rotation");
    transforms = shader->getConstantBufferVariable("m_transforms");
    diffuseIndices = shader->getConstantBufferVariable("diffidxs");
    normalIndices = shader->getConstantBufferVariable("normidxs");
    specularIndices = shader->getConstantBufferVariable("specidxs");
    glowIndices = shader->getConstantBufferVariable("glowidxs");
    textured = shader->getConstantBufferVariable("texturedMaps");
    diffuseMaps = shader->getSRVVariable("DiffuseMaps");
    normalMaps = shader->getSRVVariable("NormalMaps");
    glowMaps = shader->getSRVVariable("GlowMaps");
    return passes[0] && passes[1] && passes[2];
}

void AnimatedModelRenderer::render(const std::vector<ModelInstance>& group, bool heldMode) {
    AnimatedModel* first = group.empty() ? nullptr : animatedModelOf(group.front());
    AnimatedMesh* mesh = first ? first->getMesh() : nullptr;
    gpu::Context* context = d3dGlobals->context;
    if (!mesh || !shader || !context || !mesh->vertexBuffer.getBuffer())
        return;
    mesh->vertexBuffer.bind();
    mesh->indexBuffer.bind();
    TextureArray* diffuse = mesh->textureArray(0);
    TextureArray* glow = mesh->textureArray(2);
    if (diffuseMaps)
        diffuseMaps->view = diffuse ? diffuse->getSRV() : nullptr;
    if (glowMaps)
        glowMaps->view = glow ? glow->getSRV() : nullptr;
    textured->set(uint32_t((diffuse && diffuse->getSRV() ? 1u : 0u) | (glow && glow->getSRV() ? 4u : 0u)));
    // Held mode wins over the glow choice.
    ShaderPass* pass = heldMode ? passes[1] : !first->submeshTextures(2).empty() ? passes[2] : passes[0];
    if (heldMode)
        context->setDepthStencilState(renderer.getDepthAlwaysState(), 0);
    pass->apply();
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    const glm::dvec3 camera = renderer.cameraPosition();
    const int64_t viewDistance = globals->gameConfig ? globals->gameConfig->viewDistance : INT32_MAX;
    const glm::vec3 groupOffset = first->getOffset();
    const float groupScale = first->scale;
    const std::vector<uint32_t> noGlow(8, 0u);
    const int submeshes = mesh->getTotalSubmeshCount();
    for (const ModelInstance& object : group) {
        AnimatedModel* model = animatedModelOf(object);
        if (!object.shouldRender || !model)
            continue;
        const glm::dvec3 p = object.position - camera;
        // Signed offsets: only objects far along an axis's positive side are
        // cut, as the terrain streams around the camera anyway.
        if (std::max({cellsAlong(p.x), cellsAlong(p.y), cellsAlong(p.z)}) > viewDistance)
            continue;
        position->set(glm::vec3(p) + object.renderOffset + groupOffset);
        rotation->set(object.rotation);
        scale->set(object.scale * groupScale);
        const std::vector<glm::mat4>& bones = model->getSkinningMatrices();
        transforms->set(bones.data(), std::min(uint32_t(bones.size() * sizeof(glm::mat4)), transforms->getSize()));
        for (int j = 0; j < submeshes && size_t(j) < mesh->submeshes.size(); ++j) {
            if (!model->isSubmeshVisible(j))
                continue;
            if (const std::vector<uint32_t>* list = listFor(*model, 0, j))
                setList(diffuseIndices, *list);
            const std::vector<uint32_t>* glowList = listFor(*model, 2, j);
            setList(glowIndices, glowList ? *glowList : noGlow);
            shader->commitConstantBuffers();
            const Submesh& s = mesh->submeshes[size_t(j)];
            context->drawIndexed(uint32_t(s.indexCount), uint32_t(s.indexStart), s.vertexStart);
            ++drawCalls;
        }
    }
    pass->end();
    if (heldMode)
        context->setDepthStencilState(renderer.getDepthWriteState(), 0);
}
