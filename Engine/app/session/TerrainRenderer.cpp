#include "app/session/TerrainRenderer.h"

#include <algorithm>
#include <bit>

#include "app/session/TerrainCellMesh.h"
#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "gameplay/MaterialSystem.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include "world/terrain/Cell.h"

namespace {
gpu::ShaderResourceView* viewOf(const IGpuTextureArray* array) {
    auto* handle = dynamic_cast<const GpuTextureArrayFactory::Handle*>(array);
    return handle ? handle->textureArray().getSRV() : nullptr;
}

// The registry's per-material tables, four to a 16-byte row as the shader
// declares them.
template <typename T, typename U>
void setTable(ShaderVariable* variable, const std::vector<U>& values) {
    if (!variable || variable->empty())
        return;
    std::vector<T> packed(variable->getSize() / sizeof(T), T{});
    std::copy_n(values.begin(), std::min(values.size(), packed.size()), packed.begin());
    variable->set(packed.data(), uint32_t(packed.size() * sizeof(T)));
}
}  // namespace

TerrainRenderer::TerrainRenderer(Terrain& terrain, Renderer& renderer, const MaterialSystem* materials)
    : terrain(terrain), renderer(renderer), materials(materials) {
    if (materials) {
        diffuseView = viewOf(materials->getDiffuseArray());
        normalView = viewOf(materials->getNormalArray());
        glowView = viewOf(materials->getGlowArray());
    }
    if (!globals->contentManager)
        return;
    shader = globals->contentManager->load<Shader>("Shaders/Terrain.hlsl", true);
    if (!shader)
        return;
    geometryPass = shader->getPass(0);
    shadowPass = shader->getPass(1);
    culling = shader->getConstantBufferVariable("culling");
    translation = shader->getConstantBufferVariable("translation");
    diffuseMaps = shader->getSRVVariable("DiffuseMaps");
    normalMaps = shader->getSRVVariable("NormalMaps");
    glowMaps = shader->getSRVVariable("GlowMaps");
    // The shader outlives a world: its cells may still name the last
    // world's maps, freed with it.
    bindMaterials();
    if (geometryPass && materials) {
        geometryPass->apply();
        setTable<float>(shader->getConstantBufferVariable("materialScaleValues"), materials->getInverseTextureScales());
        setTable<int32_t>(shader->getConstantBufferVariable("materialToGlowMapIndex"), materials->getGlowIndices());
        geometryPass->end();
    }
}

TerrainRenderer::~TerrainRenderer() {
    for (SRVCell* cell : {diffuseMaps, normalMaps, glowMaps})
        if (cell && (cell->view == diffuseView || cell->view == normalView || cell->view == glowView))
            cell->view = nullptr;
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

void TerrainRenderer::setMaterialViews(gpu::ShaderResourceView* diffuse, gpu::ShaderResourceView* normal,
                                       gpu::ShaderResourceView* glow) {
    diffuseView = diffuse;
    normalView = normal;
    glowView = glow;
}

void TerrainRenderer::bindMaterials() {
    if (diffuseMaps)
        diffuseMaps->view = diffuseView;
    if (normalMaps)
        normalMaps->view = normalView;
    if (glowMaps)
        glowMaps->view = glowView;
}

void TerrainRenderer::drawCells(const std::vector<Terrain::DrawnCell>& cells, bool shadow) {
    gpu::Context* context = d3dGlobals->context;
    // A software rasterizer starts on a pass only once its triangles are
    // flushed: handing the nearest cells over in batches lets it shade them
    // while this thread still shades and bins the vertices of the rest.
    const bool batches = !shadow && d3dGlobals->device && d3dGlobals->device->softwareRasterizer();
    int pendingCells = 0;
    for (const Terrain::DrawnCell& drawn : cells) {
        auto* mesh = dynamic_cast<TerrainCellMesh*>(drawn.cell ? drawn.cell->vertexBuffer.get() : nullptr);
        if (!mesh || !mesh->drawable() || (shadow && (drawn.cascadeMask & 7u) == 0))
            continue;
        mesh->bind();
        if (translation)
            translation->set(drawn.translation);
        if (shadow && culling)
            culling->set(drawn.cascadeMask);
        shader->commitConstantBuffers();
        const uint32_t count = mesh->indexCount();
        if (shadow) {
            // One instance per cascade the cell lies in; none: nothing to cast.
            const uint32_t cascades = uint32_t(std::popcount(drawn.cascadeMask & 7u));
            if (cascades > 0)
                context->drawIndexedInstanced(count, cascades, 0, 0, 0);
        } else {
            context->drawIndexed(count, 0, 0);
        }
        if (batches && ++pendingCells == kCellsPerBatch) {
            context->flush();
            pendingCells = 0;
        }
    }
}

void TerrainRenderer::draw(const glm::mat4&, const glm::mat4&) {
    const BaseCamera* camera = renderer.getCamera();
    if (!shader || !geometryPass || !camera || !d3dGlobals->context)
        return;
    bindMaterials();
    geometryPass->apply();
    d3dGlobals->context->setPrimitiveTopology(gpu::Topology::TriangleList);
    const double origin[3] = {camera->position.x, camera->position.y, camera->position.z};
    scratch.clear();
    terrain.collectDrawnCells(origin, camera->frustum.planes, scratch);
    Terrain::sortNearestFirst(scratch);
    drawCells(scratch, false);
    geometryPass->end();
}

void TerrainRenderer::drawShadow(const glm::mat4&) {
    const BaseCamera* camera = renderer.getCamera();
    if (!shader || !shadowPass || !camera || !d3dGlobals->context)
        return;
    shadowPass->apply();
    d3dGlobals->context->setPrimitiveTopology(gpu::Topology::TriangleList);
    std::vector<Terrain::Frustum> cascades;
    for (const Frustum& f : renderer.getShadowRenderer().getCascadeFrustums())
        cascades.push_back(f.planes);
    const double origin[3] = {camera->position.x, camera->position.y, camera->position.z};
    scratch.clear();
    terrain.collectShadowCells(origin, cascades, scratch);
    drawCells(scratch, true);
    shadowPass->end();
}
