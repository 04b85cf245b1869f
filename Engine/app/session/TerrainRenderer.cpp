#include "app/session/TerrainRenderer.h"

#include <algorithm>
#include <bit>
#include <iterator>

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
    oneMaterialPass = shader->getPass(2);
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

int64_t TerrainRenderer::drawCells(const std::vector<Terrain::DrawnCell>& cells, bool shadow,
                                   const std::vector<Terrain::Frustum>& views, std::optional<bool> oneMaterial) {
    gpu::Context* context = d3dGlobals->context;
    // A software rasterizer starts on a pass only once its triangles are
    // flushed: handing the nearest cells over in batches lets it shade them
    // while this thread still shades and bins the vertices of the rest. Its
    // threads share out a batch's tiles and wait for the slowest before the
    // next: the far cells crowd a band of a few tiles, so later batches grow
    // to keep every thread busy.
    const bool batches = !shadow && d3dGlobals->device && d3dGlobals->device->softwareRasterizer();
    int64_t triangles = 0, batchStart = 0;
    const glm::vec3 travel = renderer.getShadowRenderer().getLightTravel();
    const float towardsLight[3] = {-travel.x, -travel.y, -travel.z};
    for (const Terrain::DrawnCell& drawn : cells) {
        auto* mesh = dynamic_cast<TerrainCellMesh*>(drawn.cell ? drawn.cell->vertexBuffer.get() : nullptr);
        if (!mesh || !mesh->drawable() || (shadow && (drawn.cascadeMask & 7u) == 0))
            continue;
        const int form = formAt(drawn.translation);
        mesh->bind(form);
        if (translation)
            translation->set(drawn.translation);
        // Once per cascade the cell lies in (the shader's instance 0 goes to
        // the mask's first cascade), each run that lies in it too, with its
        // index bounds.
        const uint32_t masks = shadow ? (drawn.cascadeMask & 7u) : 1u;
        for (uint32_t bit = 0; bit < 3 && bit < views.size(); ++bit) {
            if ((masks & (1u << bit)) == 0)
                continue;
            if (shadow && culling)
                culling->set(1u << bit);
            shader->commitConstantBuffers();
            for (const TerrainCellMesh::Chunk& chunk : mesh->getChunks(form)) {
                if (oneMaterial && chunk.oneMaterial != *oneMaterial)
                    continue;
                // The shadow pass draws the faces turned away from the light:
                // a run with all its faces turned towards it casts nothing.
                if (economise && shadow && chunk.facesAllTowards(towardsLight))
                    continue;
                const glm::vec3 lower = drawn.translation + glm::vec3(chunk.lower[0], chunk.lower[1], chunk.lower[2]);
                const glm::vec3 upper = drawn.translation + glm::vec3(chunk.upper[0], chunk.upper[1], chunk.upper[2]);
                if (economise && !Terrain::boxInside(views[bit], lower, upper))
                    continue;
                context->drawIndexedRange(chunk.indexCount, chunk.firstIndex, int32_t(chunk.firstVertex),
                                          chunk.lastIndex);
                triangles += chunk.indexCount / 3;
            }
        }
        if (batches && triangles - batchStart >= batchSize) {
            context->flush();
            batchStart = triangles;
            batchSize *= 2;
        }
    }
    return triangles;
}

static_assert(std::size(TerrainRenderer::kCoarseFrom) == TerrainCellMesh::kForms);

int TerrainRenderer::formAt(const glm::vec3& translation) const {
    // The point of the cell's box nearest to the camera (at the origin).
    const glm::vec3 nearest = glm::clamp(glm::vec3(0.0f), translation, translation + glm::vec3(33.0f));
    const float distance = glm::length(nearest);
    int form = 0;
    while (coarseFar && form + 1 < TerrainCellMesh::kForms && distance > kCoarseFrom[form + 1])
        ++form;
    return form;
}

void TerrainRenderer::draw(const glm::mat4&, const glm::mat4&) {
    const BaseCamera* camera = renderer.getCamera();
    if (!shader || !geometryPass || !camera || !d3dGlobals->context)
        return;
    bindMaterials();
    const double origin[3] = {camera->position.x, camera->position.y, camera->position.z};
    scratch.clear();
    terrain.collectDrawnCells(origin, camera->frustum.planes, scratch);
    Terrain::sortNearestFirst(scratch);
    // The triangles of one material first, with the pass that samples one
    // material (most of the ground: half the samples a pixel), then the
    // blended ones; each sweep nearest first.
    int64_t triangles = 0;
    batchSize = kFirstBatchTriangles;
    const bool split = oneMaterialPass && economise;
    if (split) {
        oneMaterialPass->apply();
        d3dGlobals->context->setPrimitiveTopology(gpu::Topology::TriangleList);
        triangles += drawCells(scratch, false, {camera->frustum.planes}, true);
        oneMaterialPass->end();
    }
    geometryPass->apply();
    d3dGlobals->context->setPrimitiveTopology(gpu::Topology::TriangleList);
    triangles += drawCells(scratch, false, {camera->frustum.planes},
                           split ? std::optional<bool>(false) : std::nullopt);
    geometryPass->end();
    terrain.drawnTriangles = int32_t(triangles);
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
    drawCells(scratch, true, cascades);
    shadowPass->end();
}
