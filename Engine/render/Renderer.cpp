/*
 * Draws a frame as a fixed chain of passes: geometry, shadows, lighting, forward objects, bloom,
 * debug lines, tone map and cursor. Initialize builds the states, targets and helper renderers,
 * resize rebuilds what depends on the window size, and Render then walks through the registered
 * objects. The camera and matrices taken at the start of Render serve all its later passes, and
 * the lit picture survives into the next frame to drive the exposure. Tunable effect values are
 * loaded from a text file and can be written back to it.
 */
#include "render/Renderer.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/matrix.hpp>
#include <sstream>

#include "core/DataFile.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "render/BackBuffer.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/DepthBuffer.h"
#include "render/DiffuseBuffer.h"
#include "render/IFrameRecorder.h"
#include "render/IWorldRenderable.h"
#include "render/IWorldSecondaryRenderable.h"
#include "render/NormalBuffer.h"
#include "render/ShaderManager.h"
#include "render/ShaderVariable.h"

Renderer::Renderer() = default;

Renderer::~Renderer() {
    lightManager.release();
    diffuseBuffer.reset();
    depthBuffer.reset();
    normalBuffer.reset();
}

// Bloom gets the same recorder so that its steps land in the same sequence; null turns step and
// namedStep into no-ops.
void Renderer::setRecorder(IFrameRecorder* r) {
    recorder = r;
    bloom.setRecorder(r);
}

void Renderer::step(const char* name) {
    if (recorder)
        recorder->record(name);
}

void Renderer::namedStep(const char* pass, const char* name) {
    if (!recorder || !name)
        return;
    // The prefix and name are joined in a reused member string, so "shadow: " and "terrain" become
    // "shadow: terrain". The pointer handed on is good only until the next named step overwrites
    // the text.
    stepText.assign(pass).append(name);
    recorder->record(stepText.c_str());
}

glm::dvec3 Renderer::cameraPosition() const {
    return frameCamera ? frameCamera->position : glm::dvec3(0.0);
}

bool Renderer::bloomOn() const {
    return globals->gameConfig ? globals->gameConfig->bloom : true;
}

int Renderer::Initialize(const FrameView& v) {
    view = v;
    view.rebuild();
    // Without a config the quality is 2; a quality of 0 turns the shadow pass off.
    const int quality = globals->gameConfig ? globals->gameConfig->shadowQuality : 2;
    shadowRenderer.enabled = quality != 0;
    createDepthStencilStates();
    // The define is set before the helpers below initialize, so that shaders loaded from there on
    // can see it.
    if (shadowRenderer.enabled && globals->shaderManager)
        globals->shaderManager->setDefine("ENABLE_SHADOWS", "");
    lightingViewMode = false;
    createRenderTargets();
    shadowRenderer.initialize(quality, view.nearPlane, view.farPlane);
    tiledLighting.initialize();
    lightManager.initialize();
    luminance.initialize();
    bloom.initialize(view.width, view.height);
    createRasterizerStates();
    lineRenderer.initialize();
    cursorRenderer.initialize();
    // Comes last so that values from the file replace those already in place.
    loadEffects();
    return 0;
}

void Renderer::resize(float width, float height) {
    // The test is made on the truncated size, as a width of 0.5 would also give an empty texture.
    // Returning early keeps the previous view and targets, and keeps updateFrameConstants from
    // dividing by zero.
    if (uint32_t(width) == 0 || uint32_t(height) == 0)
        return;
    view.width = width;
    view.height = height;
    view.rebuild();
    // The window procedure resizes the swap chain's buffer once, for every
    // state: a second resize here would leave this frame's views on an orphan.
    createRenderTargets();
    bloom.createTargets(width, height);
}

void Renderer::createRenderTargets() {
    // The old targets are dropped before new ones are made, so the renderer does not hold two
    // full-size sets at once.
    normalBuffer.reset();
    diffuseBuffer.reset();
    depthBuffer.reset();
    normalBuffer = std::make_unique<NormalBuffer>(view.width, view.height);
    diffuseBuffer = std::make_unique<DiffuseBuffer>(view.width, view.height);
    depthBuffer = std::make_unique<DepthBuffer>(view.width, view.height);
    // The new lit picture holds no earlier frame, so the next Render must measure luminance after
    // lighting instead of at its start.
    lastPictureKept = false;
}

void Renderer::createRasterizerStates() {
    gpu::Device* device = d3dGlobals->device;
    if (!device)
        return;
    // Depth clipping stays on unless a caller turns it off, as only the shadow state does. That
    // state also culls front faces, so the map records back faces and lit surfaces are less prone
    // to shadow themselves.
    auto make = [device](gpu::FillMode fill, gpu::CullMode cull, bool lines, bool depthClip = true) {
        gpu::RasterizerDesc d;
        d.fillMode = fill;
        d.cullMode = cull;
        d.antialiasedLineEnable = lines;
        d.depthClipEnable = depthClip;
        return device->createRasterizerState(d);
    };
    wireframeState = make(gpu::FillMode::Wireframe, gpu::CullMode::None, false);
    solidState = make(gpu::FillMode::Solid, gpu::CullMode::Back, false);
    // Clamped, not clipped, in depth: the cascades' light boxes start far
    // behind every caster, and what lies beyond their far plane is drawn at
    // the cleared depth, so the map is the same; a software rasterizer then
    // never has to clip a caster, which would send each batch that has one
    // through its slow path.
    shadowState = make(gpu::FillMode::Solid, gpu::CullMode::Front, false, false);
    overlayState = make(gpu::FillMode::Solid, gpu::CullMode::None, true);
    noCullState = make(gpu::FillMode::Solid, gpu::CullMode::None, false);
}

void Renderer::createDepthStencilStates() {
    gpu::Device* device = d3dGlobals->device;
    if (!device)
        return;
    gpu::DepthStencilDesc d;
    // LessEqual lets a surface drawn again at the same depth pass. The descriptor is reused, so
    // the second state differs only in its comparison.
    d.depthFunc = gpu::ComparisonFunc::LessEqual;
    depthWriteState = device->createDepthStencilState(d);
    d.depthFunc = gpu::ComparisonFunc::Always;
    depthAlwaysState = device->createDepthStencilState(d);
}

// Objects are borrowed, not owned, and must outlive their registration. They are drawn in the
// order added, once per registration; nulls are dropped here so that the frame loops need no
// check.
void Renderer::addRenderable(IWorldRenderable* r) {
    if (r)
        renderables.push_back(r);
}

void Renderer::addSecondaryRenderable(IWorldSecondaryRenderable* r) {
    if (r)
        secondaryRenderables.push_back(r);
}

void Renderer::clearRenderables() {
    renderables.clear();
    secondaryRenderables.clear();
}

void Renderer::toggleLightingViewMode(bool pressed) {
    if (pressed)
        lightingViewMode = !lightingViewMode;
}

void Renderer::updateFrameConstants() {
    ShaderManager* shaders = globals->shaderManager;
    if (!shaders)
        return;
    if (!sharedLookedUp) {
        // One variable serves as the probe for the whole group. While it is missing nothing is
        // cached and the lookup is tried again next frame; once it is found, any other that is
        // absent stays null and is skipped below.
        if (!shaders->getSharedVariable("m_viewMatrix"))
            return;
        viewVar = shaders->getSharedVariable("m_viewMatrix");
        projectionVar = shaders->getSharedVariable("m_projectionMatrix");
        projectionViewVar = shaders->getSharedVariable("m_projectionViewMatrix");
        inverseProjectionViewVar = shaders->getSharedVariable("m_inverseProjectionViewMatrix");
        screenSizeVar = shaders->getSharedVariable("m_screenSize");
        rcpScreenSizeVar = shaders->getSharedVariable("m_rcpScreenSize");
        halfPixelVar = shaders->getSharedVariable("m_halfPixel");
        nearVar = shaders->getSharedVariable("m_nearPlaneDistance");
        farVar = shaders->getSharedVariable("m_farPlaneDistance");
        emissiveVar = shaders->getSharedVariable("m_emissiveIntensity");
        sharedLookedUp = true;
    }
    // The product applies the view first and the projection second; its inverse leads from clip
    // space back to the space the view matrix starts from.
    const glm::mat4 pv = projectionMatrix * viewMatrix;
    if (viewVar)
        viewVar->set(viewMatrix);
    if (projectionVar)
        projectionVar->set(projectionMatrix);
    if (projectionViewVar)
        projectionViewVar->set(pv);
    if (inverseProjectionViewVar)
        inverseProjectionViewVar->set(glm::inverse(pv));
    // The size is truncated as it is for the targets, so the reciprocals match real texels. A
    // width of 1920 gives a step of about 0.00052 and a half pixel of about 0.00026.
    const uint32_t size[2] = {uint32_t(view.width), uint32_t(view.height)};
    if (screenSizeVar)
        screenSizeVar->set(size, sizeof size);
    const float rcp[2] = {1.0f / float(size[0]), 1.0f / float(size[1])};
    if (rcpScreenSizeVar)
        rcpScreenSizeVar->set(rcp, sizeof rcp);
    const float half[2] = {0.5f / float(size[0]), 0.5f / float(size[1])};
    if (halfPixelVar)
        halfPixelVar->set(half, sizeof half);
    if (nearVar)
        nearVar->set(view.nearPlane);
    if (farVar)
        farVar->set(view.farPlane);
    if (emissiveVar)
        emissiveVar->set(emissiveIntensity);
}

// A software rasterizer clears a target it renders to as it starts on each
// tile, but one cleared while not bound is a pass over all of it: there the
// lit picture is cleared once bound for the lighting, which nothing before
// it reads or writes.
bool Renderer::clearsLitPictureLate() const {
    return d3dGlobals->device && d3dGlobals->device->softwareRasterizer();
}

void Renderer::clearTargets() {
    gpu::Context* context = d3dGlobals->context;
    // The lit picture is cleared either here or once bound for lighting, depending on the device,
    // but not in both places.
    if (diffuseBuffer && diffuseBuffer->getRTV() && !clearsLitPictureLate())
        context->clearRenderTargetView(diffuseBuffer->getRTV(), kClearColor);
    const float normalClear[4] = {0, 0, 0, 1};
    if (normalBuffer && normalBuffer->getRTV())
        context->clearRenderTargetView(normalBuffer->getRTV(), normalClear);
    // Depth 1.0 is the far end, so the first surface drawn at a pixel passes the LessEqual test.
    if (depthBuffer && depthBuffer->getDSV())
        context->clearDepthStencilView(depthBuffer->getDSV(), gpu::eClearDepth, 1.0f, 0);
}

void Renderer::Render(BaseCamera* camera) {
    // The global camera stands in for a null argument. If that is null too, the frame uses an
    // identity view and the origin as camera position.
    frameCamera = camera ? camera : globals->camera;
    gpu::Context* context = d3dGlobals->context;
    if (!context)
        return;
    BackBuffer* back = d3dGlobals->backBuffer;

    step("rasterizer state");
    context->setRasterizerState(wireframe ? wireframeState.get() : solidState.get());
    step("frame matrices");
    viewMatrix = frameCamera ? frameCamera->viewMatrix : glm::mat4(1.0f);
    projectionMatrix = view.projection;
    step("morph deformation");  // the model renderers' slot
    step("frame constants");
    updateFrameConstants();

    // The exposure follows the last frame's lit picture, read as this frame
    // starts: that frame was presented, so the device has finished it and
    // the read waits for nothing, where reading this frame's picture before
    // its tone map would wait for every pass queued so far.
    const bool lastPictureRead = lastPictureKept && diffuseBuffer;
    // Luminance is updated once a frame: the first frame does it after bloom, the second does it
    // here and skips the later call.
    if (lastPictureRead) {
        step("luminance");
        luminance.update(*diffuseBuffer);
    }

    step("geometry targets");
    gpu::RenderTargetView* geometry[2] = {back ? back->getRTV() : nullptr,
                                          normalBuffer ? normalBuffer->getRTV() : nullptr};
    // Geometry is the pass that fills the depth buffer, so it gets the writable view; later passes
    // bind the read-only one.
    context->setRenderTargets(2, geometry, depthBuffer ? depthBuffer->getDSV() : nullptr);
    context->setDepthStencilState(depthWriteState.get(), 0);
    step("clear targets");
    clearTargets();
    step("viewport");
    d3dGlobals->setViewport(view.width, view.height);
    step("samplers");
    if (globals->shaderManager)
        globals->shaderManager->bindSamplers();
    step("geometry pass");
    for (IWorldRenderable* r : renderables) {
        namedStep("geometry: ", r->stepName());
        r->draw(viewMatrix, projectionMatrix);
    }
    step("unbind geometry targets");
    // A texture cannot be an output and a shader input at once, so the normals and depth are
    // unbound before later passes read them.
    context->setRenderTargets(0, nullptr, nullptr);

    step("shadow pass");
    if (shadowRenderer.enabled) {
        context->setRasterizerState(shadowState.get());
        const auto& directional = lightManager.getDirectionalLights();
        // Only the first directional light casts shadows, which is why makePrimaryDirectionalLight
        // moves one to the front. With no lights, the default direction is used.
        const glm::vec3 light = directional.empty() ? DirectionalLight().direction : directional.front()->direction;
        const glm::vec3 forward = frameCamera ? frameCamera->forward : glm::vec3(0, 0, -1);
        shadowRenderer.updateCascades(forward, view.fov, view.aspectRatio, light, cameraPosition());
        shadowRenderer.setViewport();
        shadowRenderer.clearDrawn();
        // No colour target is bound, as the shadow maps need depth alone.
        context->setRenderTargets(0, nullptr, shadowRenderer.getDSV());
        const glm::mat4 identity(1.0f);
        for (IWorldRenderable* r : renderables) {
            namedStep("shadow: ", r->stepName());
            r->drawShadow(identity);
        }
        context->setRenderTargets(0, nullptr, nullptr);
        context->setRasterizerState(nullptr);
        // The shadow pass set its own viewport, so the screen's must return before anything
        // full-size is drawn.
        d3dGlobals->setViewport(view.width, view.height);
        context->setRasterizerState(solidState.get());
    }

    // This optional hook runs while no render target is bound, and before lighting, so its results
    // can be used there.
    if (computeWork) {
        step("world compute");
        computeWork();
    }

    gpu::RenderTargetView* forward = diffuseBuffer ? diffuseBuffer->getRTV() : nullptr;
    if (forward && clearsLitPictureLate()) {
        context->setRenderTargets(1, &forward, depthBuffer ? depthBuffer->getReadOnlyDSV() : nullptr);
        context->clearRenderTargetView(forward, kClearColor);
    }
    step("lighting");
    tiledLighting.computeLighting();

    step("forward pass");
    // Bound again because the lighting step may have changed the targets. With the read-only view,
    // objects are hidden by the scene yet leave its depth unchanged.
    context->setRenderTargets(1, &forward, depthBuffer ? depthBuffer->getReadOnlyDSV() : nullptr);
    for (IWorldSecondaryRenderable* r : secondaryRenderables) {
        namedStep("forward: ", r->stepName());
        r->draw(viewMatrix, projectionMatrix);
    }
    context->setRenderTargets(0, nullptr, nullptr);

    step("bloom");
    // Remembered for the tone map, which may composite bloom only if it was produced this frame.
    const bool bloomed = bloomOn() && diffuseBuffer;
    if (bloomed) {
        bloom.setLuminance(luminance.getBuffer().getSRV());
        bloom.apply(*diffuseBuffer);
    }

    // A first frame (or one after a resize) has no picture before it.
    if (!lastPictureRead && diffuseBuffer) {
        step("luminance");
        luminance.update(*diffuseBuffer);
    }
    // From here on the picture can feed the next frame's exposure, unless createRenderTargets
    // replaces it first.
    lastPictureKept = diffuseBuffer != nullptr;

    // The lines go into the lit picture, depth-tested against the scene, so
    // that the tone map shows them.
    step("debug lines");
    context->setRenderTargets(1, &forward, depthBuffer ? depthBuffer->getReadOnlyDSV() : nullptr);
    context->setDepthStencilState(depthWriteState.get(), 0);
    lineRenderer.draw();
    context->setRenderTargets(0, nullptr, nullptr);

    // With bloom on, the bloom's last pass adds it as it tone-maps, so the
    // full-size picture is read once and never blended.
    step("tone map");
    if (diffuseBuffer) {
        tiledLighting.setToneCurve();
        // The plain tone map is the fallback both when bloom did not run and when its composite
        // returns false.
        if (!bloomed || !bloom.composite(*diffuseBuffer, back ? back->getRTV() : nullptr))
            tiledLighting.toneMap(*diffuseBuffer, luminance.getBuffer());
    }

    step("overlay targets");
    gpu::RenderTargetView* overlay = back ? back->getLinearRTV() : nullptr;
    // Bound after the tone map so that overlays are not tone-mapped themselves. This target and
    // the overlay state are still bound when Render returns.
    context->setRenderTargets(1, &overlay, depthBuffer ? depthBuffer->getReadOnlyDSV() : nullptr);
    context->setRasterizerState(overlayState.get());

    step("block cursor");
    // The cursor can sample the lit picture because it is no longer bound as a target.
    if (cursorDraw && diffuseBuffer)
        cursorDraw(diffuseBuffer->getSRV());
}

void Renderer::loadEffects() {
    const GameConfig* config = globals->gameConfig;
    const std::wstring path = config ? config->getAssetPath(L"Data/effects.txt") : L"Data/effects.txt";
    DataFile file;
    // A missing or unreadable file is not an error; the present values stay.
    if (!file.load(path) || !file.root)
        return;
    if (DataBlock* b = file.root->findChild(L"Bloom")) {
        // The callback runs inside process, while both the renderer and the parsed file are alive.
        // Keys absent from the block leave their settings alone.
        b->numberCallback = [this](const std::wstring& k, double v) { bloom.parseSetting(k, v); };
        b->process();
    }
    if (DataBlock* g = file.root->findChild(L"General")) {
        g->numberCallback = [this](const std::wstring& k, double v) {
            if (k == L"emissiveIntensity")
                emissiveIntensity = float(v);
        };
        g->process();
    }
}

std::string Renderer::effectsText() const {
    std::ostringstream out;
    DataFile file;
    out << "\r\nEffects\r\n{\r\n";
    // The outer block is opened by hand above, so the depth is set to 1 to match. That is why
    // three block ends follow only two block starts.
    file.depth = 1;
    file.writeBlockStart(out, L"General");
    file.writeNumber(out, L"emissiveIntensity", emissiveIntensity);
    file.writeBlockEnd(out);
    file.writeBlockStart(out, L"Bloom");
    bloom.writeSettings(file, out);
    file.writeBlockEnd(out);
    file.writeBlockEnd(out);
    return out.str();
}

// Uses the same path and fallback as loadEffects, so the next Initialize reads back what is saved
// here.
void Renderer::saveEffects() {
    const GameConfig* config = globals->gameConfig;
    const std::wstring path = config ? config->getAssetPath(L"Data/effects.txt") : L"Data/effects.txt";
    DataFile::save(path, effectsText());
}
