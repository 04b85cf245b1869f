/*
 * Loads a compute shader once, then on each update points its input at the lit picture and its
 * output at the one-element buffer, and dispatches. initialize has to run first: without the
 * shader and its pass, update returns and leaves the buffer as it was.
 */
#include "render/AverageLuminance.h"

#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "render/D3DGlobals.h"
#include "render/DiffuseBuffer.h"
#include "render/Shader.h"

AverageLuminance::~AverageLuminance() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

void AverageLuminance::initialize() {
    // Made before anything that can fail to load, so getBuffer does not depend on the shader.
    buffer.create(1, nullptr, gpu::Usage::Default);
    if (!globals->contentManager)
        return;
    shader = globals->contentManager->load<Shader>("Shaders/updateluminance.hlsl", true);
    if (!shader)
        return;
    pass = shader->getPass(0);
    inputTexture = shader->getSRVVariable("m_inputTexture");
    sharedLuminanceVars = shader->getUAVVariable("m_sharedLuminanceVars");
}

void AverageLuminance::update(DiffuseBuffer& diffuse) {
    gpu::Context* context = d3dGlobals->context;
    if (!context || !shader || !pass)
        return;
    if (inputTexture)
        inputTexture->view = diffuse.getSRV();
    if (sharedLuminanceVars)
        sharedLuminanceVars->view = buffer.getUAV();
    shader->commitConstantBuffers();
    pass->apply();
    context->dispatch(1, 1, 1);
    pass->end();
}
