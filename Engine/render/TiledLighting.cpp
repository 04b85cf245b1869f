/*
 * Computes the frame's lighting and later tone-maps it to the screen. computeLighting refreshes
 * shader constants and light buffers, bins point lights by tile, then lights either by drawing a
 * triangle or by a compute dispatch. It takes colour from the back buffer and writes the diffuse
 * buffer; toneMap goes the other way, so it has to run afterwards. initialize must come first,
 * since both return early while the shader and its passes are null.
 */
#include "render/TiledLighting.h"

#include <cmath>
#include <cstring>

#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "render/BackBuffer.h"
#include "render/DepthBuffer.h"
#include "render/DiffuseBuffer.h"
#include "render/LuminanceVars.h"
#include "render/NormalBuffer.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include "render/StructuredBuffer.h"

// The shader is borrowed from the content manager and handed back here, unless that manager is
// already gone.
TiledLighting::~TiledLighting() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

// A width of 1366 gives 170.75 and so 171 groups, which agrees with the rounding in TileLightBins.
TiledLighting::Groups TiledLighting::dispatchSize(float width, float height) {
    return {uint32_t(std::ceil(width * 0.125f)), uint32_t(std::ceil(height * 0.125f)), 1u};
}

// Looks up passes by index and variables by name, so both must stay in step with the shader file.
// An early return leaves the pointers null, which the other methods check for.
void TiledLighting::initialize() {
    if (!globals->contentManager)
        return;
    shader = globals->contentManager->load<Shader>("Shaders/lighting.hlsl", true);
    if (!shader)
        return;
    lightingPass = shader->getPass(0);
    toneMapPass = shader->getPass(2);
    pixelLightingPass = shader->getPass(3);
    constantPixelLightingPass = shader->getPass(4);
    twoLightPixelPass = shader->getPass(5);
    if (gpu::Device* device = d3dGlobals->device) {
        // The lighting triangle passes only where the stored depth is smaller than its own, which
        // leaves out untouched background. Depth writes are off, as the pass binds the depth
        // buffer read-only while the shader also samples it.
        gpu::DepthStencilDesc d;
        d.depthWrite = false;
        d.depthFunc = gpu::ComparisonFunc::Greater;
        beforeSceneDepthState = device->createDepthStencilState(d);
    }
    ambientColor = shader->getConstantBufferVariable("m_ambientColor");
    ambientIntensity = shader->getConstantBufferVariable("m_ambientIntensity");
    fogColor = shader->getConstantBufferVariable("m_fogColor");
    fogDensity = shader->getConstantBufferVariable("m_fogDensity");
    fogFarDistance = shader->getConstantBufferVariable("m_fogFarDistance");
    numPointLights = shader->getConstantBufferVariable("m_numPointLights");
    numDirectionalLights = shader->getConstantBufferVariable("m_numDirectionalLights");
    directionalValues = shader->getConstantBufferVariable("m_directionalLightValues");
    shadowIntensity = shader->getConstantBufferVariable("m_shadowIntensity");
    whitePoint = shader->getConstantBufferVariable("m_whitepoint");
    linearStrength = shader->getConstantBufferVariable("m_linearStrength");
    linearAngle = shader->getConstantBufferVariable("m_linearAngle");
    toeStrength = shader->getConstantBufferVariable("m_toeStrength");
    toeNumerator = shader->getConstantBufferVariable("m_toeNumerator");
    toeDenominator = shader->getConstantBufferVariable("m_toeDenominator");
    shoulderStrength = shader->getConstantBufferVariable("m_shoulderStrength");
    diffuseTexture = shader->getSRVVariable("m_diffuseTexture");
    normalTexture = shader->getSRVVariable("m_normalTexture");
    depthTexture = shader->getSRVVariable("m_depthTexture");
    shadowDepthRenders = shader->getSRVVariable("m_shadowDepthRenders");
    pointLights = shader->getSRVVariable("m_pointLights");
    directionalLights = shader->getSRVVariable("m_directionalLights");
    sharedLuminanceVars = shader->getSRVVariable("m_sharedLuminanceVars");
    tileLights = shader->getSRVVariable("m_tileLights");
    output = shader->getUAVVariable("m_output");
}

namespace {
// Skips variables whose lookup gave null, so that a missing one does not stop the frame.
template <typename T>
void setIf(ShaderVariable* v, const T& value) {
    if (v)
        v->set(value);
}
// Only records the view in the cell; callers fill the cells before they apply a pass.
template <typename V>
void store(ResourceCell<V>* cell, V* view) {
    if (cell)
        cell->view = view;
}
}  // namespace

// Sets values without committing them. computeLighting may still replace the point light count
// before its commit.
void TiledLighting::updateVariables() {
    LightManager& lights = renderer.getLightManager();
    setIf(ambientIntensity, lights.ambientIntensity);
    setIf(ambientColor, lights.ambientColor);
    setIf(numPointLights, int32_t(lights.getPointLights().size()));
    setIf(numDirectionalLights, int32_t(lights.getDirectionalLights().size()));
    lights.setDirectionalConstants(directionalValues);
    setIf(fogColor, renderer.fogColor);
    setIf(fogDensity, renderer.fogDensity);
    const int viewDistance = globals->gameConfig ? globals->gameConfig->viewDistance : 5;
    // The default view distance of 5 gives 5 * 32 - 32 = 128. The result is also stored in the
    // renderer.
    renderer.fogFarDistance = float(viewDistance) * 32.0f - 32.0f;
    setIf(fogFarDistance, renderer.fogFarDistance);
    setIf(shadowIntensity, renderer.getShadowRenderer().shadowIntensity);
}

// Relies on the light manager's update having run this frame, because it bins the uploaded lights
// and not the source list.
bool TiledLighting::uploadTileLights() {
    const FrameView& view = renderer.getView();
    bins.bin(renderer.getLightManager().getUploadedPointLights(),
             renderer.getProjectionMatrix() * renderer.getViewMatrix(), view.nearPlane, uint32_t(view.width),
             uint32_t(view.height));
    const std::vector<uint32_t>& packed = bins.getPacked();
    // Every tile has a two-value record even without lights, so an empty array means a screen of
    // zero size.
    if (packed.empty())
        return false;
    // The buffer only grows: a need of 1000 values beyond its capacity creates room for 1500.
    if (packed.size() > tileLightBuffer.getCount()) {
        // Room to spare, so that lights moving a little do not recreate it.
        const size_t room = packed.size() + packed.size() / 2;
        if (room > UINT32_MAX || !tileLightBuffer.create(uint32_t(room), nullptr, gpu::Usage::Dynamic))
            return false;
    }
    gpu::Context* context = d3dGlobals->context;
    gpu::MappedSubresource mapped;
    if (!tileLightBuffer.getBuffer() ||
        !context->map(tileLightBuffer.getBuffer(), 0, gpu::MapType::WriteDiscard, mapped))
        return false;
    // WriteDiscard drops the old contents, so the whole array is copied each time. Anything after
    // it in the buffer is undefined, but no tile record points there.
    std::memcpy(mapped.data, packed.data(), packed.size() * sizeof(uint32_t));
    context->unmap(tileLightBuffer.getBuffer(), 0);
    return true;
}

// The light manager is updated even when no shader is loaded. After that the order matters: bins,
// constants, views, then the draw or dispatch.
void TiledLighting::computeLighting() {
    updateVariables();
    renderer.getLightManager().update(renderer.cameraPosition());
    if (!shader || !lightingPass || !d3dGlobals->context)
        return;
    // Without its tile bins the shader could read past them: it then draws
    // no point light.
    const bool pointLightsDrawn = uploadTileLights();
    if (!pointLightsDrawn)
        setIf(numPointLights, int32_t(0));
    // Has to follow the override above, or the shader would still see the full point light count.
    shader->commitConstantBuffers();
    BackBuffer* back = d3dGlobals->backBuffer;
    // The back buffer holds the unlit colour at this stage; toneMap later points the same cell at
    // the diffuse buffer.
    store(diffuseTexture, back ? back->getSRV() : nullptr);
    store(normalTexture, renderer.getNormalBuffer() ? renderer.getNormalBuffer()->getSRV() : nullptr);
    store(depthTexture, renderer.getDepthBuffer() ? renderer.getDepthBuffer()->getSRV() : nullptr);
    store(shadowDepthRenders, renderer.getShadowRenderer().getSRV());
    store(pointLights, renderer.getLightManager().getPointLightBuffer().getSRV());
    store(directionalLights, renderer.getLightManager().getDirectionalLightBuffer().getSRV());
    store(tileLights, tileLightBuffer.getSRV());
    store(output, renderer.getDiffuseBuffer() ? renderer.getDiffuseBuffer()->getUAV() : nullptr);
    // When the pixel path has done the work, a dispatch would only light the same frame a second
    // time.
    if (lightPixels(pixelPassFor(pointLightsDrawn)))
        return;
    lightingPass->apply();
    const FrameView& view = renderer.getView();
    const Groups g = dispatchSize(view.width, view.height);
    d3dGlobals->context->dispatch(g.x, g.y, g.z);
    lightingPass->end();
}

// Tries the cheapest pass first and falls back to a fuller one if a pass was not found. With no
// point light binned, two directional lights take the two-light pass and three take the constant
// one. If the bins were not uploaded, the point light count is zero, so bins left over in memory
// do not matter.
ShaderPass* TiledLighting::pixelPassFor(bool pointLightsDrawn) const {
    // A pass that leaves out the loops, and the last two constant lights
    // too, when the frame's lights need none of them: the same pixels,
    // without a software rasterizer's work for what would add nothing.
    const size_t directional = renderer.getLightManager().getDirectionalLights().size();
    if (!economise || (pointLightsDrawn && bins.binnedCount() > 0))
        return pixelLightingPass;
    if (directional <= 2 && twoLightPixelPass)
        return twoLightPixelPass;
    if (directional <= LightManager::kDirectionalConstants && constantPixelLightingPass)
        return constantPixelLightingPass;
    return pixelLightingPass;
}

// Checks everything it needs before touching the context, so a false result leaves the state as it
// was for the compute pass.
bool TiledLighting::lightPixels(ShaderPass* pass) {
    gpu::Context* context = d3dGlobals->context;
    DiffuseBuffer* diffuse = renderer.getDiffuseBuffer();
    DepthBuffer* depth = renderer.getDepthBuffer();
    // A software rasterizer finishes every queued pass before a dispatch
    // and shades every pixel of a compute group, sky or not.
    if (!pass || !beforeSceneDepthState || !diffuse || !depth || !diffuse->getRTV() ||
        !depth->getReadOnlyDSV() || !pixelsOnSoftware || !d3dGlobals->device->softwareRasterizer())
        return false;
    gpu::RenderTargetView* target = diffuse->getRTV();
    context->setRenderTargets(1, &target, depth->getReadOnlyDSV());
    context->setDepthStencilState(beforeSceneDepthState.get(), 0);
    pass->apply();
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    context->draw(3, 0);
    pass->end();
    // Puts back the renderer's depth state, as later draws would otherwise inherit the reversed
    // test without writes.
    context->setDepthStencilState(renderer.getDepthWriteState(), 0);
    // Unbinds the diffuse buffer, which cannot be a render target and a shader input at once;
    // toneMap reads it next.
    context->setRenderTargets(0, nullptr, nullptr);
    return true;
}

// Only sets the values; the caller must commit the constant buffers before drawing, as toneMap
// does.
void TiledLighting::setToneCurve() {
    setIf(whitePoint, kWhitePoint);
    setIf(linearStrength, kLinearStrength);
    setIf(linearAngle, kLinearAngle);
    setIf(toeStrength, kToeStrength);
    setIf(toeNumerator, kToeNumerator);
    setIf(toeDenominator, kToeDenominator);
    setIf(shoulderStrength, kShoulderStrength);
}

// Draws one triangle without a depth buffer, reading the lit diffuse buffer and the luminance
// data.
void TiledLighting::toneMap(DiffuseBuffer& diffuse, StructuredBuffer<LuminanceVars>& luminance) {
    if (!shader || !toneMapPass || !d3dGlobals->context)
        return;
    store(sharedLuminanceVars, luminance.getSRV());
    setToneCurve();
    store(diffuseTexture, diffuse.getSRV());
    BackBuffer* back = d3dGlobals->backBuffer;
    gpu::RenderTargetView* target = back ? back->getRTV() : nullptr;
    d3dGlobals->context->setRenderTargets(1, &target, nullptr);
    toneMapPass->apply();
    d3dGlobals->context->setPrimitiveTopology(gpu::Topology::TriangleList);
    // Commits here so that the curve constants set above reach the draw.
    shader->commitConstantBuffers();
    d3dGlobals->context->draw(3, 0);
    toneMapPass->end();
}
