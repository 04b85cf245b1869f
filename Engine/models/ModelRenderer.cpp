/*
 * Draws a group of instances with the geometry of the group's first model, one instanced draw per
 * batch and submesh. initialize has to succeed first, since it finds the passes and shader
 * variables and creates the two buffers that are refilled for the draws. render and renderShadows
 * both start with bindGeometry, let StaticModelBatcher split the group, and upload a batch's
 * records before drawing it. The geometry pass gives each instance its own texture slices, while
 * the shadow pass uses the first model's slice for everyone.
 */
#include "models/ModelRenderer.h"
#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/StaticModelBatcher.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kInstanceStride = sizeof(InstanceRecord);
// Four 32-bit slice numbers per instance, 4 * 4 = 16 bytes; render fills them in this layout.
constexpr uint32_t kTextureIndexStride = 16;

// The kind is checked before the static_cast, which would be undefined for another model type. A
// null model or another kind gives null.
const Model* staticModelOf(const ModelInstance& instance) {
    return instance.model && instance.model->getModelKind() == eModelKindStatic
               ? static_cast<const Model*>(instance.model)
               : nullptr;
}

// Dynamic usage with CPU write access is what allows upload to map the buffer with WriteDiscard.
std::shared_ptr<gpu::Buffer> dynamicVertexBuffer(gpu::Device* device, uint32_t bytes) {
    gpu::BufferDesc d;
    d.byteWidth = bytes;
    d.usage = gpu::Usage::Dynamic;
    d.bindFlags = gpu::eBindVertexBuffer;
    d.cpuAccessFlags = gpu::eCpuAccessWrite;
    return device ? device->createBuffer(d, nullptr) : nullptr;
}

// A null view also leaves the array's bit out of texturedMaps: diffuse and glow without normal
// give 1 | 4 = 5.
gpu::ShaderResourceView* viewOf(const std::unique_ptr<TextureArray>& array) {
    return array ? array->getSRV() : nullptr;
}

}  // namespace

ModelRenderer::ModelRenderer(Renderer& renderer) : renderer(renderer) {}

ModelRenderer::~ModelRenderer() {
    // The content manager handed out the shader, so it has to take it back; if the manager is
    // already gone, there is nobody to return it to.
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

bool ModelRenderer::initialize() {
    if (!globals->contentManager)
        return false;
    shader = globals->contentManager->load<Shader>("Shaders/StaticModel.hlsl", true);
    if (!shader)
        return false;
    // Passes 0 and 3 draw geometry without and with glow, 1 and 2 draw shadows without and with
    // alpha.
    for (size_t i = 0; i < 4; ++i)
        passes[i] = shader->getPass(i);
    diffuseID = shader->getConstantBufferVariable("diffuseID");
    selectedID = shader->getConstantBufferVariable("selectedObjectInstanceID");
    hoveredID = shader->getConstantBufferVariable("hoveredObjectInstanceID");
    textured = shader->getConstantBufferVariable("texturedMaps");
    diffuseMaps = shader->getSRVVariable("DiffuseMaps");
    normalMaps = shader->getSRVVariable("NormalMaps");
    glowMaps = shader->getSRVVariable("GlowMaps");
    // Each buffer has room for one batch of kBatchSize instances. At 1024 instances that is 1024 *
    // 36 = 36864 bytes here and 1024 * 16 = 16384 bytes for the texture indices.
    instanceBuffer =
        dynamicVertexBuffer(d3dGlobals->device, uint32_t(StaticModelBatcher::kBatchSize) * kInstanceStride);
    textureIndexBuffer =
        dynamicVertexBuffer(d3dGlobals->device, uint32_t(StaticModelBatcher::kBatchSize) * kTextureIndexStride);
    // One without the other cannot draw: both go.
    if (!instanceBuffer || !textureIndexBuffer) {
        instanceBuffer.reset();
        textureIndexBuffer.reset();
        return false;
    }
    return passes[0] && passes[1] && passes[2] && passes[3];
}

// WriteDiscard gives fresh memory, so one buffer can be refilled between draws while the GPU still
// reads the earlier contents. Those contents are lost to later draws, so a call must write
// everything the next draw reads. The size must not exceed the buffer's.
bool ModelRenderer::upload(gpu::Buffer* buffer, const void* bytes, size_t size) {
    gpu::MappedSubresource mapped;
    if (!buffer || !d3dGlobals->context->map(buffer, 0, gpu::MapType::WriteDiscard, mapped))
        return false;
    std::memcpy(mapped.data, bytes, size);
    d3dGlobals->context->unmap(buffer, 0);
    return true;
}

// The first instance speaks for the whole group: its model supplies the vertices, indices and
// texture arrays. An empty group or a first model that is not static gives false, so after true
// the callers may use the first model and its data without testing them again.
bool ModelRenderer::bindGeometry(const std::vector<ModelInstance>& group, bool textureIndices) {
    const Model* model = group.empty() ? nullptr : staticModelOf(group.front());
    ModelData* data = model ? model->getData() : nullptr;
    gpu::Context* context = d3dGlobals->context;
    if (!data || !shader || !context || !instanceBuffer || !data->vertexBuffer.getBuffer())
        return false;
    data->indexBuffer.bind();
    gpu::Buffer* buffers[3] = {data->vertexBuffer.getBuffer(), instanceBuffer.get(), textureIndexBuffer.get()};
    const uint32_t strides[3] = {uint32_t(sizeof(MODEL_VERTEX)), kInstanceStride, kTextureIndexStride};
    const uint32_t offsets[3] = {0, 0, 0};
    // Slot 0 holds vertices, slot 1 instance records and slot 2 texture indices. Shadows leave
    // slot 2 out because their slice comes from a constant.
    context->setVertexBuffers(0, textureIndices ? 3 : 2, buffers, strides, offsets);
    if (diffuseMaps)
        diffuseMaps->view = viewOf(data->diffuseArray);
    if (normalMaps)
        normalMaps->view = viewOf(data->normalArray);
    if (glowMaps)
        glowMaps->view = viewOf(data->glowArray);
    // An array whose build failed has no view: its maps are not sampled.
    if (textured)
        textured->set(uint32_t((viewOf(data->diffuseArray) ? 1u : 0u) | (viewOf(data->normalArray) ? 2u : 0u) |
                               (viewOf(data->glowArray) ? 4u : 0u)));
    return true;
}

void ModelRenderer::render(const std::vector<ModelInstance>& group) {
    if (!bindGeometry(group, true))
        return;
    const Model* first = staticModelOf(group.front());
    ModelData* data = first->getData();
    // The first model's glow flag picks the pass for the whole group.
    ShaderPass* pass = first->hasGlow ? passes[3] : passes[0];
    const BaseCamera* camera = renderer.getCamera();
    const glm::vec3 forward = camera ? camera->forward : glm::vec3(0, 0, -1);
    const auto batches = StaticModelBatcher::forDraw(group, renderer.cameraPosition(), forward);
    // Leaving before apply keeps apply and end paired.
    if (batches.empty())
        return;
    pass->apply();
    d3dGlobals->context->setPrimitiveTopology(gpu::Topology::TriangleList);
    std::vector<uint32_t> indices;
    for (const StaticModelBatcher::Batch& batch : batches) {
        // The selected index stays at -1 and the hovered one belongs to the batch, so one commit
        // serves all submeshes of the batch.
        selectedID->set(int32_t(-1));
        hoveredID->set(batch.hovered);
        shader->commitConstantBuffers();
        const uint32_t count = uint32_t(batch.records.size());
        // Drawing after a failed upload would use records that are not this batch's, so the batch
        // is skipped.
        if (!upload(instanceBuffer.get(), batch.records.data(), count * kInstanceStride))
            continue;
        for (size_t k = 0; k < data->submeshes.size(); ++k) {
            const ModelSubmesh& submesh = data->submeshes[k];
            // Attachment points mark places on the model; they are not drawn.
            if (submesh.name.find(L"_atch") != std::wstring::npos)
                continue;
            // Each instance owns four entries, so instance 2 fills entries 8 to 11. The buffer is
            // rebuilt per submesh because the slices depend on k.
            indices.assign(size_t(count) * 4, 0u);
            for (uint32_t i = 0; i < count; ++i) {
                const Model* m = batch.models[i];
                // The slots take texture types 0, 3, 1, 2 in this order, not in numeric order; the
                // shader's input has to read them the same way.
                indices[i * 4 + 0] = m->textureSlice(0, k);
                indices[i * 4 + 1] = m->textureSlice(3, k);
                indices[i * 4 + 2] = m->textureSlice(1, k);
                indices[i * 4 + 3] = m->textureSlice(2, k);
            }
            if (!upload(textureIndexBuffer.get(), indices.data(), indices.size() * sizeof(uint32_t)))
                continue;
            // vertexStart is added to each index as it is read, so a submesh's indices count from
            // its own first vertex. The start instance is 0 because each batch is written from the
            // beginning of the buffer.
            d3dGlobals->context->drawIndexedInstanced(submesh.indexCount, count, submesh.indexStart,
                                                      int32_t(submesh.vertexStart), 0);
            ++drawCalls;
            instancesDrawn += count;
        }
    }
    pass->end();
}

// The first instance's castsShadows and alphaShadows settle both choices for the whole group.
void ModelRenderer::renderShadows(const std::vector<ModelInstance>& group) {
    if (group.empty() || !group.front().castsShadows || !bindGeometry(group, false))
        return;
    const Model* first = staticModelOf(group.front());
    ModelData* data = first->getData();
    ShaderPass* pass = group.front().alphaShadows ? passes[2] : passes[1];
    const ShadowRenderer& shadows = renderer.getShadowRenderer();
    std::vector<StaticModelBatcher::Cascade> cascades;
    const auto& frustums = shadows.getCascadeFrustums();
    const auto& radii = shadows.getCascadeMinRadius();
    // A cascade needs both a frustum and a minimum radius, so the shorter list sets the count. The
    // entries point into the frustum list, which must stay unchanged until the batches are made.
    for (size_t i = 0; i < frustums.size() && i < radii.size(); ++i)
        cascades.push_back({&frustums[i], radii[i]});
    const auto batches = StaticModelBatcher::forShadows(group, renderer.cameraPosition(), cascades);
    if (batches.empty())
        return;
    pass->apply();
    d3dGlobals->context->setPrimitiveTopology(gpu::Topology::TriangleList);
    for (const StaticModelBatcher::Batch& batch : batches) {
        const uint32_t count = uint32_t(batch.records.size());
        if (!upload(instanceBuffer.get(), batch.records.data(), count * kInstanceStride))
            continue;
        // The shadow keeps attachment parts: they may be solid pieces.
        for (size_t k = 0; k < data->submeshes.size(); ++k) {
            const ModelSubmesh& submesh = data->submeshes[k];
            // The slice is a constant shared by all instances of the draw, so it must be committed
            // again for each submesh.
            diffuseID->set(int32_t(first->textureSlice(0, k)));
            shader->commitConstantBuffers();
            d3dGlobals->context->drawIndexedInstanced(submesh.indexCount, count, submesh.indexStart,
                                                      int32_t(submesh.vertexStart), 0);
            ++drawCalls;
            instancesDrawn += count;
        }
    }
    pass->end();
}
