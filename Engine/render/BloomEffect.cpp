/*
 * Draws the bloom in two steps that the caller runs in order each frame. apply sets the constants,
 * then takes the lit picture through pass 0 into the blur target and from there through pass 2
 * into the bright target, which therefore holds the finished bloom. composite reads that target
 * and the picture in pass 1 and writes the result to the caller's target. The bloomed flag links
 * the two, so composite refuses when the blurs did not run.
 */
#include "render/BloomEffect.h"

#include <ostream>

#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "core/EngineGlobals.h"
#include "core/KeyTable.h"
#include "render/D3DGlobals.h"
#include "render/DiffuseBuffer.h"
#include "render/IFrameRecorder.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"

BloomEffect::~BloomEffect() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

void BloomEffect::pixelWidth(float w, float h, float out[2]) {
    // The size of one texel in the half-size targets: a width of 1920 gives 1/960.
    out[0] = 1.0f / (w * 0.5f);
    out[1] = 1.0f / (h * 0.5f);
}

void BloomEffect::createTargets(float w, float h) {
    width = w;
    height = h;
    // Both old targets go before the new ones are made, so the two sizes are not held at once.
    bright.reset();
    blur.reset();
    bright = std::make_unique<DiffuseBuffer>(w * 0.5f, h * 0.5f);
    blur = std::make_unique<DiffuseBuffer>(w * 0.5f, h * 0.5f);
}

void BloomEffect::initialize(float w, float h) {
    createTargets(w, h);
    if (!globals->contentManager)
        return;
    shader = globals->contentManager->load<Shader>("Shaders/bloom.hlsl", true);
    if (!shader)
        return;
    // A pass may come back null; runPass and composite check for that before they draw.
    for (int i = 0; i < 4; ++i)
        passes[i] = shader->getPass(size_t(i));
    thresholdVar = shader->getConstantBufferVariable("m_bloomThreshold");
    blurRadiusVar = shader->getConstantBufferVariable("m_blurRadius");
    strengthVar = shader->getConstantBufferVariable("m_bloomStrength");
    pixelWidthVar = shader->getConstantBufferVariable("m_bloomPixelWidth");
    saturationVar = shader->getConstantBufferVariable("m_bloomSaturation");
    inputTexture = shader->getSRVVariable("m_inputTexture");
    bloomTexture = shader->getSRVVariable("m_bloomTexture");
    sharedLuminanceVars = shader->getSRVVariable("m_sharedLuminanceVars");
}

void BloomEffect::parseSetting(const std::wstring& key, double value) {
    // These keys must match the ones writeSettings writes, or a saved value would not be read
    // back.
    static const KeyRow<BloomEffect, float> settings[] = {
        {L"bloomThreshold", &BloomEffect::threshold},
        {L"blurRadius", &BloomEffect::blurRadius},
        {L"bloomStrength", &BloomEffect::strength},
        {L"bloomSaturation", &BloomEffect::saturation},
    };
    assignByKey(*this, settings, key, value);
}

void BloomEffect::writeSettings(DataFile& file, std::ostream& out) const {
    file.writeNumber(out, L"bloomThreshold", threshold);
    file.writeNumber(out, L"blurRadius", blurRadius);
    file.writeNumber(out, L"bloomStrength", strength);
    file.writeNumber(out, L"bloomSaturation", saturation);
}

void BloomEffect::runPass(int index, DiffuseBuffer* input, bool inputIsBloom, DiffuseBuffer& target) {
    static const char* const names[4] = {"bloom pass 0", "bloom pass 1", "bloom pass 2", "bloom pass 3"};
    // Recorded ahead of the checks, so a pass is noted even when it cannot draw.
    if (recorder)
        recorder->record(names[index]);
    ShaderPass* pass = passes[index];
    gpu::Context* context = d3dGlobals->context;
    if (!pass || !context)
        return;
    // Only the cell chosen here is changed; the other keeps the view it had.
    SRVCell* cell = inputIsBloom ? bloomTexture : inputTexture;
    if (cell)
        cell->view = input ? input->getSRV() : nullptr;
    gpu::RenderTargetView* rtv = target.getRTV();
    context->setRenderTargets(1, &rtv, nullptr);
    pass->apply();
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    shader->commitConstantBuffers();
    // Three vertices make one triangle, and no vertex buffer is bound for it here.
    context->draw(3, 0);
    pass->end();
}

void BloomEffect::apply(DiffuseBuffer& diffuse) {
    // Cleared before any return, so a frame that stops early cannot pass off the last frame's
    // bloom as its own.
    bloomed = false;
    if (thresholdVar)
        thresholdVar->set(threshold);
    if (blurRadiusVar)
        blurRadiusVar->set(blurRadius);
    if (strengthVar)
        strengthVar->set(strength);
    if (saturationVar)
        saturationVar->set(saturation);
    float pw[2];
    pixelWidth(width, height, pw);
    if (pixelWidthVar)
        pixelWidthVar->set(pw, sizeof pw);
    if (sharedLuminanceVars)
        sharedLuminanceVars->view = luminanceView;
    if (!bright || !blur)
        return;
    // The viewport stays the window's: the half-size passes draw through
    // their own, then the composite goes back to full size.
    gpu::Context* context = d3dGlobals->context;
    auto halfViewport = [&] {
        if (!context)
            return;
        gpu::Viewport vp;
        // Read from the target itself instead of halving the window again, so the viewport agrees
        // with whatever size an odd width was given.
        vp.width = float(bright->width());
        vp.height = float(bright->height());
        context->setViewports(1, &vp);
    };
    halfViewport();
    // The extract blurs across as it reads the picture, so one half-size
    // target is written and read less.
    runPass(0, &diffuse, false, *blur);
    runPass(2, blur.get(), true, *bright);
    if (context) {
        gpu::Viewport vp;
        vp.width = width;
        vp.height = height;
        context->setViewports(1, &vp);
        // The bright target was the last one drawn to; it is let go here because composite samples
        // it next.
        d3dGlobals->unbindRenderTargets(1);
    }
    // The same conditions runPass draws under, so true means that both passes were really drawn.
    bloomed = passes[0] && passes[2] && context != nullptr;
}

bool BloomEffect::composite(DiffuseBuffer& diffuse, gpu::RenderTargetView* target) {
    if (recorder)
        recorder->record("bloom pass 1");
    gpu::Context* context = d3dGlobals->context;
    ShaderPass* pass = passes[1];
    if (!bloomed || !pass || !context || !bright)
        return false;
    if (inputTexture)
        inputTexture->view = diffuse.getSRV();
    if (bloomTexture)
        bloomTexture->view = bright->getSRV();
    if (sharedLuminanceVars)
        sharedLuminanceVars->view = luminanceView;
    context->setRenderTargets(1, &target, nullptr);
    pass->apply();
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    // Strength and saturation still hold what apply set; this also uploads what the caller has set
    // since, such as the tone curve.
    shader->commitConstantBuffers();
    context->draw(3, 0);
    pass->end();
    return true;
}
