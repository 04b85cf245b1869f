/*
 * Draws groups of morph models that share a mesh, in two halves: renderMorph deforms what changed
 * and draws the morph parts, renderMorphGroup draws the plain ones. Both end in draw, which picks
 * a pass and binds the mesh's buffers once for the group, then places and draws its objects one
 * after another. initialize has to succeed first, as it loads the shader and finds the variables
 * that draw sets.
 */
#include "models/MorphModelRenderer.h"
#include "models/MorphDeformManager.h"
#include "models/MorphMesh.h"
#include "models/MorphModel.h"
#include "render/D3DGlobals.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"

namespace {
MorphModel* morphModelOf(const ModelInstance& instance) {
    return instance.model && instance.model->getModelKind() == eModelKindMorph
               ? static_cast<MorphModel*>(instance.model)
               : nullptr;
}
}  // namespace

MorphModelRenderer::MorphModelRenderer(Renderer& renderer) : shader(renderer) {}

// The shader is released after the deformation's resources.
MorphModelRenderer::~MorphModelRenderer() {
    // Members are destroyed after this body, so releasing here puts the deformation's resources
    // ahead of the shader.
    getDeformManager().release();
}

MorphDeformManager& MorphModelRenderer::getDeformManager() const {
    return MorphDeformManager::shared();
}

bool MorphModelRenderer::initialize() {
    if (!d3dGlobals->device)
        return false;
    bool ready = shader.load("Shaders/AnimatedMorphModel.hlsl", 6);
    if (!shader.get())
        return false;
    vertexOffset = shader.get()->getConstantBufferVariable("m_vertexOffset");
    deformedVertices = shader.get()->getSRVVariable("m_instanceBuffer");
    // The manager is initialized first in the expression, so it is set up even when the shader
    // load reported a problem; the result is false all the same.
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
    // Plain parts do not read deformed vertices, so no deformation is started here.
    draw(group, heldMode, Parts::Plain);
}

void MorphModelRenderer::draw(const std::vector<ModelInstance>& group, bool heldMode, Parts parts) {
    MorphModel* first = group.empty() ? nullptr : morphModelOf(group.front());
    MorphMesh* mesh = first ? first->getMorphMesh() : nullptr;
    gpu::Context* context = d3dGlobals->context;
    if (!mesh || !shader.get() || !context)
        return;
    const bool morph = parts == Parts::Morph;
    // Held mode wins over the glow choice.
    ShaderPass* pass = shader.pass((morph ? 0 : 3) + (heldMode ? 2 : !first->submeshTextures(2).empty() ? 1 : 0));
    if (!pass)
        return;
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
    // The early returns all lie above this call, so beginGroup is matched by endGroup at the
    // bottom. Keep new exits from the function above it as well.
    shader.beginGroup(*mesh, *first, heldMode);
    bool applied = false;
    for (const ModelInstance& object : group) {
        MorphModel* model = morphModelOf(object);
        // The buffers bound above belong to the first model's mesh, so an object with a different
        // mesh cannot be drawn with them.
        if (!object.shouldRender || !model || model->getMorphMesh() != mesh)
            continue;
        StructuredBuffer<MorphVertex>* deformed = model->getDeformedVertices();
        if (morph && (!deformed || !deformed->getSRV()))
            continue;
        if (!shader.placeObject(object, *model))
            continue;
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
            // Visibility and textures go by the number across both groups: with 3 plain submeshes,
            // part 1 is submesh 4.
            const int j = morph ? plainCount + i : i;
            if (!model->isSubmeshVisible(j))
                continue;
            shader.setSubmeshMaps(*model, j);
            if (morph) {
                const SubmeshMorph& part = *mesh->parts()[size_t(i)];
                // In Direct3D the vertex id of an indexed draw leaves out the base vertex, so the
                // offset is also passed as a constant. It must be committed before the draw.
                vertexOffset->set(part.vertexOffset);
                shader.get()->commitConstantBuffers();
                context->drawIndexed(uint32_t(part.indexCount), uint32_t(part.indexOffset), part.vertexOffset);
            } else {
                const Submesh& s = mesh->plainSubmeshes()[size_t(i)];
                shader.get()->commitConstantBuffers();
                context->drawIndexed(uint32_t(s.indexCount), uint32_t(s.indexStart), s.vertexStart);
            }
            ++drawCalls;
        }
    }
    if (applied)
        pass->end();
    // The view is cleared so that the variable does not keep pointing at the last object's buffer
    // once the group is done.
    if (deformedVertices)
        deformedVertices->view = nullptr;
    shader.endGroup();
}
