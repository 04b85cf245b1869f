/*
 * Draws clouds into half-size targets and lays the result over the full-size picture. After
 * initialize, a frame calls begin, which reduces the scene's depth and binds the small targets;
 * the caller then draws the puffs with the accumulate state, and end binds the forward targets
 * again. composite, where used, comes after end, because it sets no viewport of its own. The
 * shader's passes and variables are shared by begin and composite, which clear the views they set
 * once they have drawn.
 */
#include "environment/CloudCompositor.h"

#include <cmath>

#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "render/D3DGlobals.h"
#include "render/DepthBuffer.h"
#include "render/DiffuseBuffer.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"

CloudCompositor::CloudCompositor(Renderer& renderer) : renderer(renderer) {}

// The shader came from the content manager and goes back to it, provided the manager still exists.
CloudCompositor::~CloudCompositor() {
    if (ContentManager* content = EngineGlobals::getInstance()->contentManager)
        if (shader)
            content->release(shader);
}

// 1281 gives 641 and 1080 gives 540; a negative size gives 0. The fraction is dropped before
// halving, as in fitTargets, so the targets and the viewport agree.
uint32_t CloudCompositor::halfOf(float size) {
    return (uint32_t(std::max(0.0f, size)) + 1) / 2;
}

bool CloudCompositor::initialize() {
    gpu::Device* device = D3DGlobals::getInstance()->device;
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    if (!device || !content)
        return false;
    shader = content->load<Shader>("Shaders/CloudComposite.hlsl", true);
    if (!shader)
        return false;
    depthPass = shader->getPass(0);
    compositePass = shader->getPass(1);
    sceneDepth = shader->getSRVVariable("m_depthTexture");
    cloudDepth = shader->getSRVVariable("m_cloudDepth");
    cloudTexture = shader->getSRVVariable("m_cloudTexture");
    nearDepthVar = shader->getConstantBufferVariable("m_cloudNearDepth");

    // Far to near over a target cleared to (0, 0, 0, 1): the colour
    // premultiplied as it gathers, the alpha the product of what each puff
    // lets through.
    gpu::BlendDesc a;
    // A white puff of alpha 0.25 over the cleared target leaves colour 0.25 and alpha 0.75. A
    // nearer one of alpha 0.5 makes that 0.5 + 0.25 * 0.5 = 0.625 and 0.75 * 0.5 = 0.375.
    auto& t = a.renderTarget[0];
    t.blendEnable = true;
    t.srcBlend = gpu::BlendFactor::SrcAlpha;
    t.destBlend = gpu::BlendFactor::InvSrcAlpha;
    t.srcBlendAlpha = gpu::BlendFactor::Zero;
    t.destBlendAlpha = gpu::BlendFactor::InvSrcAlpha;
    accumulate = device->createBlendState(a);
    // picture * transmitted + clouds; the picture's alpha is nobody's.
    gpu::BlendDesc o;
    // Source colour is added whole because it is already premultiplied: clouds of 0.625 with alpha
    // 0.375 over a picture of 0.8 give 0.625 + 0.8 * 0.375 = 0.925.
    auto& c = o.renderTarget[0];
    c.blendEnable = true;
    c.srcBlend = gpu::BlendFactor::One;
    c.destBlend = gpu::BlendFactor::SrcAlpha;
    c.srcBlendAlpha = gpu::BlendFactor::Zero;
    c.destBlendAlpha = gpu::BlendFactor::One;
    over = device->createBlendState(o);

    gpu::DepthStencilDesc d;
    // Always lets the depth pass replace whatever the target held, which is why begin clears only
    // the colour.
    d.depthFunc = gpu::ComparisonFunc::Always;
    depthWrite = device->createDepthStencilState(d);
    // The same descriptor is reused with writing off, so a pass on the far plane leaves the
    // scene's depth as it is.
    d.depthFunc = gpu::ComparisonFunc::NotEqual;
    d.depthWrite = false;
    sceneOnly = device->createDepthStencilState(d);
    return depthPass && compositePass && sceneDepth && cloudDepth && cloudTexture && nearDepthVar && accumulate &&
           over && depthWrite &&
           sceneOnly;
}

bool CloudCompositor::fitTargets() {
    const FrameView& view = renderer.getView();
    const uint32_t w = uint32_t(std::max(0.0f, view.width)), h = uint32_t(std::max(0.0f, view.height));
    if (w == 0 || h == 0)
        return false;
    // The targets are made again only when the picture's whole-pixel size changes or one is
    // missing, not every frame.
    if (w != width || h != height || !color || !depth) {
        width = w;
        height = h;
        color = std::make_unique<DiffuseBuffer>(float(halfOf(view.width)), float(halfOf(view.height)));
        depth = std::make_unique<DepthBuffer>(float(halfOf(view.width)), float(halfOf(view.height)));
    }
    return color->getRTV() && color->getSRV() && depth->getDSV() && depth->getReadOnlyDSV() && depth->getSRV();
}

bool CloudCompositor::begin() {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    const DepthBuffer* scene = renderer.getDepthBuffer();
    // All of this is checked before the first context call, so returning false leaves the bound
    // targets alone. fitTargets comes last and makes no targets when an earlier condition fails.
    if (!context || !depthPass || !compositePass || !scene || !scene->getSRV() || !renderer.getDiffuseBuffer() ||
        !fitTargets())
        return false;
    const float factor[4] = {0, 0, 0, 0};
    gpu::Viewport vp;
    vp.width = float(halfOf(float(width)));
    vp.height = float(halfOf(float(height)));
    context->setViewports(1, &vp);

    // Only depth is bound: the pass reads the scene's depth as a texture and writes the reduced
    // one.
    context->setRenderTargets(0, nullptr, depth->getDSV());
    context->setBlendState(nullptr, factor, 0xFFFFFFFFu);
    context->setDepthStencilState(depthWrite.get(), 0);
    context->setRasterizerState(renderer.getNoCullState());
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    sceneDepth->view = scene->getSRV();
    depthPass->apply();
    shader->commitConstantBuffers();
    context->draw(3, 0);
    depthPass->end();
    sceneDepth->view = nullptr;

    gpu::RenderTargetView* target = color->getRTV();
    // The read-only view lets the puffs be tested against the reduced depth without changing it.
    context->setRenderTargets(1, &target, depth->getReadOnlyDSV());
    const float clear[4] = {0, 0, 0, 1};
    context->clearRenderTargetView(target, clear);
    return true;
}

// Meant for after a begin that returned true, as neither the context nor the picture's size is
// checked here.
void CloudCompositor::end() {
    D3DGlobals::getInstance()->setViewport(float(width), float(height));
    restoreForwardTargets();
}

void CloudCompositor::composite(float nearDepth) {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    const DepthBuffer* scene = renderer.getDepthBuffer();
    if (!context || !scene || !color || !depth)
        return;
    // The forward targets carry the scene's depth as a read-only view, which lets the pass sample
    // that same depth while it is bound for testing.
    restoreForwardTargets();
    const float factor[4] = {0, 0, 0, 0};
    context->setBlendState(over.get(), factor, 0xFFFFFFFFu);
    // The triangle lies at the nearest cloud's depth: nearer scene fails.
    context->setDepthStencilState(renderer.getDepthWriteState(), 0);
    context->setRasterizerState(renderer.getNoCullState());
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    // Set before commitConstantBuffers, so that this draw gets the new value.
    nearDepthVar->set(nearDepth);
    sceneDepth->view = scene->getSRV();
    cloudDepth->view = depth->getSRV();
    cloudTexture->view = color->getSRV();
    compositePass->apply();
    shader->commitConstantBuffers();
    context->draw(3, 0);
    compositePass->end();
    // Color and depth become targets again in the next begin, so they must not stay set as shader
    // inputs.
    sceneDepth->view = cloudDepth->view = cloudTexture->view = nullptr;
    context->setBlendState(nullptr, factor, 0xFFFFFFFFu);
}

// Needs a context, which callers must have made sure of. Without a lit picture or a scene depth,
// null is bound in its place.
void CloudCompositor::restoreForwardTargets() {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    gpu::RenderTargetView* forward = renderer.getDiffuseBuffer() ? renderer.getDiffuseBuffer()->getRTV() : nullptr;
    const DepthBuffer* scene = renderer.getDepthBuffer();
    context->setRenderTargets(1, &forward, scene ? scene->getReadOnlyDSV() : nullptr);
}
