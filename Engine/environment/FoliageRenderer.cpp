/*
 * Each frame draw() advances the wind clock, gathers the terrain's visible cells nearest first and
 * passes their foliage packages to drawPackage() between begin() and end(). begin() binds the
 * state the packages share; drawPackage() sets what differs per package, commits the constants and
 * issues the draw call. The pulled flag chooses between instanced strips and one indexed triangle
 * list, and all three methods read it, so setPulled() must not be called between begin() and
 * end().
 */
#include "environment/FoliageRenderer.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/Timer.h"
#include "environment/BillboardPackage.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include "render/Texture.h"
#include "world/terrain/Cell.h"

FoliageRenderer::FoliageRenderer(Terrain* terrain, Renderer& renderer) : terrain(terrain), renderer(renderer) {
    ContentManager* content = globals->contentManager;
    if (!content || !D3DGlobals::getInstance()->device)
        return;
    shader = content->load<Shader>("Shaders/foliageBillboard.hlsl", true);
    sheet = content->load<sRGBTexture>("Materials/textures/billboards.tga", true);
    // Without a shader the pass stays null, and begin() then refuses every frame.
    if (!shader)
        return;
    pass = shader->getPass(0);
    positionOffset = shader->getConstantBufferVariable("positionOffset");
    viewCorrection = shader->getConstantBufferVariable("viewCorrection");
    facingTypeCorrection = shader->getConstantBufferVariable("facingTypeCorrection");
    spriteSheetSize = shader->getConstantBufferVariable("spriteSheetSize");
    relativeTranslation = shader->getConstantBufferVariable("relativeTranslation");
    windTime = shader->getConstantBufferVariable("windTime");
    sheetCell = shader->getSRVVariable("spriteSheet");
    recordsCell = shader->getSRVVariable("foliageRecords");
    // A non-null pulledPass implies a non-null recordsCell; drawPackage() writes through that cell
    // in pulled mode without checking it.
    pulledPass = shader->getPassCount() > 1 && recordsCell ? shader->getPass(1) : nullptr;
    pulled = pulledPass && D3DGlobals::getInstance()->device->softwareRasterizer();
    // The shared four-corner strip: bottom left, top left, bottom right, top right.
    const Corner quad[4] = {{-0.5f, 0.0f, 0, 0}, {-0.5f, 1.0f, 0, 0}, {0.5f, 0.0f, 0, 0}, {0.5f, 1.0f, 0, 0}};
    corners.create(quad, 4, false);
}

FoliageRenderer::~FoliageRenderer() {
    if (ContentManager* content = globals->contentManager) {
        if (shader)
            content->release(shader);
        if (sheet)
            content->release(sheet);
    }
}

// Returns whether the requested mode is now in effect. Asking for pulled drawing without a second
// pass leaves instancing on and returns false; switching it off succeeds in every case.
bool FoliageRenderer::setPulled(bool on) {
    pulled = on && pulledPass;
    return pulled == on;
}

bool FoliageRenderer::holdQuads(uint32_t quads) {
    if (quads <= quadCapacity)
        return true;
    // Grows to at least double and never below 1024 quads, so rising counts rebuild the buffer
    // rarely. With room for 1024, a request for 1500 gives 2048 and a request for 5000 gives 5000.
    const uint32_t capacity = std::max(quads, std::max(2 * quadCapacity, 1024u));
    std::vector<uint32_t> indices;
    indices.reserve(size_t(capacity) * 6);
    for (uint32_t q = 0; q < capacity; ++q) {
        // The strip's two triangles: (0 1 2) and (2 1 3).
        const uint32_t first = q * 4;
        // Quad 2 starts at vertex 8 and adds 8 9 10 and 10 9 11.
        for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u})
            indices.push_back(first + k);
    }
    if (!quadIndices.create(indices.data(), uint32_t(indices.size()), gpu::eFormatR32Uint))
        return false;
    // Raised only once the buffer exists, so after a failed create the next call that needs the
    // room tries again.
    quadCapacity = capacity;
    // Growth can happen inside drawPackage(), after begin() has bound the earlier buffer, so the
    // new one has to be bound here.
    quadIndices.bind();
    return true;
}

bool FoliageRenderer::begin() {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!context || !shader || !pass || !corners.getBuffer())
        return false;
    // Makes sure an index buffer exists before it is bound below; the first call builds the
    // minimum of 1024 quads.
    if (pulled && !holdQuads(1))
        return false;
    if (sheetCell)
        sheetCell->view = sheet ? sheet->getSRV() : nullptr;
    if (windTime)
        windTime->set(time);
    if (facingTypeCorrection)
        facingTypeCorrection->set(glm::mat4(1.0f));
    context->setRasterizerState(renderer.getNoCullState());
    if (pulled) {
        pulledPass->apply();
        context->setPrimitiveTopology(gpu::Topology::TriangleList);
        quadIndices.bind();
    } else {
        pass->apply();
        context->setPrimitiveTopology(gpu::Topology::TriangleStrip);
        corners.bind();
    }
    return true;
}

void FoliageRenderer::end() {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    (pulled ? pulledPass : pass)->end();
    // The cell holds a bare view pointer into the last package drawn, which must not linger once
    // the pass is over.
    if (recordsCell)
        recordsCell->view = nullptr;
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    context->setRasterizerState(nullptr);
}

void FoliageRenderer::drawPackage(BillboardPackage& package, const glm::dvec3& camera, float cameraPitch) {
    if (!package.prepareDraw(pulled))
        return;
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (pulled) {
        // The pass binds what its cells hold (the views only: cheap).
        recordsCell->view = package.getRecords().getSRV();
        pulledPass->apply();
    } else {
        gpu::Buffer* buffer = package.getVertexBuffer().getBuffer();
        const uint32_t stride = sizeof(BillboardVertex), offset = 0;
        context->setVertexBuffers(1, 1, &buffer, &stride, &offset);
    }
    // Tilts the billboards about x by a fifth of the camera pitch, the other way. The pitch is in
    // radians: 0.5 becomes 28.65 degrees, times -0.2 is -5.73 degrees, which is -0.1 radians
    // again.
    if (viewCorrection)
        viewCorrection->set(
            glm::rotate(glm::mat4(1.0f), glm::radians(-0.2f * cameraPitch * 57.29578f), glm::vec3(1, 0, 0)));
    // Subtracted in double and only then narrowed to float, so a package far from the world origin
    // keeps its precision near the camera.
    const glm::vec3 offsetFromCamera(package.origin() - camera);
    if (positionOffset)
        positionOffset->set(glm::translate(glm::mat4(1.0f), offsetFromCamera));
    if (relativeTranslation)
        relativeTranslation->set(-offsetFromCamera);
    if (spriteSheetSize)
        spriteSheetSize->set(package.getSpriteSheetSize());
    // Must follow the last set() and precede the draw, or the package would be drawn with the
    // constants of the one before.
    shader->commitConstantBuffers();
    // The cell's centre is taken as 16 units from the package origin on each axis. It is already
    // camera-relative, so its length is the distance to the camera.
    const glm::vec3 centre = offsetFromCamera + glm::vec3(16.0f);
    const uint32_t count = drawnInstances(package.getInstanceCount(), glm::length(centre));
    if (count == 0)
        return;
    // Instancing repeats a four-vertex strip. The pulled draw spends six indices and four vertex
    // numbers on each billboard: 10 billboards take 60 indices over vertices 0 to 39. If the index
    // buffer cannot grow, this package is left out.
    if (!pulled)
        context->drawInstanced(4, count, 0, 0);
    else if (holdQuads(count))
        context->drawIndexedRange(count * 6, 0, 0, count * 4 - 1);
}

// The negated test also returns the full count for a NaN distance.
uint32_t FoliageRenderer::drawnInstances(uint32_t instances, float distance) {
    // Beyond full density a billboard covers a quarter of the pixels at
    // twice the distance, and four times as many stand in each pixel: keep
    // the count per pixel instead of the count per metre.
    if (!(distance > kFullDensityDistance))
        return instances;
    // At distance 80 this is (40 / 80) squared, or 0.25, so 1000 instances become 250. Rounding up
    // keeps at least one instance of a package that has any, at any finite distance where the
    // fraction stays above zero.
    const float keep = (kFullDensityDistance / distance) * (kFullDensityDistance / distance);
    return uint32_t(std::ceil(double(instances) * double(keep)));
}

void FoliageRenderer::draw(const glm::mat4&, const glm::mat4&) {
    const GameConfig* config = globals->gameConfig;
    if (config && !config->showGrass)
        return;
    const BaseCamera* camera = renderer.getCamera();
    if (!camera || !terrain)
        return;
    // Advanced before begin(), which hands the value to the shader. The clock stands still while
    // grass is switched off, and without a timer it moves by a fixed 0.016 a frame.
    time += globals->timer ? float(globals->timer->getDelta()) : 0.016f;
    if (!begin())
        return;
    const double origin[3] = {camera->position.x, camera->position.y, camera->position.z};
    // A member, cleared and refilled each frame so that its memory can be reused.
    scratch.clear();
    terrain->collectDrawnCells(origin, camera->frustum.planes, scratch);
    Terrain::sortNearestFirst(scratch);
    // Cells that are null, have no foliage or hold another kind of foliage object are passed over.
    for (const Terrain::DrawnCell& drawn : scratch)
        if (auto* package = dynamic_cast<BillboardPackage*>(drawn.cell ? drawn.cell->foliage.get() : nullptr))
            drawPackage(*package, camera->position, camera->pitch);
    end();
}
