/*
 * Draws a group of skinned instances with the mesh of the group's first model: buffers, group
 * state and pass are set once, then each visible submesh of each instance is one indexed draw. The
 * instances must therefore share that mesh and its submesh numbering. initialize has to load the
 * shader before render can draw, since render returns early without one.
 */
#include "models/AnimatedModelRenderer.h"
#include "models/AnimatedMesh.h"
#include "models/AnimatedModel.h"
#include "render/D3DGlobals.h"
#include "render/Shader.h"

namespace {
AnimatedModel* animatedModelOf(const ModelInstance& instance) {
    return instance.model && instance.model->getModelKind() == eModelKindAnimated
               ? static_cast<AnimatedModel*>(instance.model)
               : nullptr;
}
}  // namespace

AnimatedModelRenderer::AnimatedModelRenderer(Renderer& renderer) : shader(renderer) {}

bool AnimatedModelRenderer::initialize() {
    return shader.load("Shaders/AnimatedModel.hlsl", 3);
}

void AnimatedModelRenderer::render(const std::vector<ModelInstance>& group, bool heldMode) {
    AnimatedModel* first = group.empty() ? nullptr : animatedModelOf(group.front());
    AnimatedMesh* mesh = first ? first->getMesh() : nullptr;
    gpu::Context* context = d3dGlobals->context;
    if (!mesh || !shader.get() || !context || !mesh->vertexBuffer.getBuffer())
        return;
    // Held mode wins over the glow choice.
    ShaderPass* pass = shader.pass(heldMode ? 1 : !first->submeshTextures(2).empty() ? 2 : 0);
    if (!pass)
        return;
    mesh->vertexBuffer.bind();
    mesh->indexBuffer.bind();
    shader.beginGroup(*mesh, *first, heldMode);
    pass->apply();
    const int submeshes = mesh->getTotalSubmeshCount();
    for (const ModelInstance& object : group) {
        AnimatedModel* model = animatedModelOf(object);
        // An instance that is hidden, of another model kind or refused by placeObject is skipped
        // alone; the rest of the group still draws.
        if (!object.shouldRender || !model || !shader.placeObject(object, *model))
            continue;
        for (int j = 0; j < submeshes && size_t(j) < mesh->submeshes.size(); ++j) {
            if (!model->isSubmeshVisible(j))
                continue;
            shader.setSubmeshMaps(*model, j);
            // Maps differ per submesh, so they are set and the constants committed before each
            // draw, not once per object.
            shader.get()->commitConstantBuffers();
            const Submesh& s = mesh->submeshes[size_t(j)];
            context->drawIndexed(uint32_t(s.indexCount), uint32_t(s.indexStart), s.vertexStart);
            ++drawCalls;
        }
    }
    pass->end();
    shader.endGroup();
}
