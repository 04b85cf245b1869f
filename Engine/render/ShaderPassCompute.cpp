/*
 * Runs a compute pass's binding: apply sets the shader, views and constant buffers, and end clears
 * the view slots again. Both do nothing without a context, and neither dispatches, so the caller
 * does that between them.
 */
#include "render/ShaderPassCompute.h"

#include "render/D3DGlobals.h"
#include "render/ShaderPassBinding.h"

using namespace ShaderPassBinding;

void ShaderPassCompute::apply() {
    gpu::Context* ctx = d3dGlobals->context;
    if (!ctx)
        return;
    ctx->setShader(gpu::Stage::Compute, computeShader.get());
    bindViews(ctx, gpu::Stage::Compute, compute.srvCells);
    if (!compute.uavCells.empty()) {
        std::vector<gpu::UnorderedAccessView*> views;
        // A null entry keeps later views at their own registers, as in bindViews.
        for (UAVCell* c : compute.uavCells)
            views.push_back(c ? c->view : nullptr);
        ctx->setUnorderedAccessViews(gpu::Stage::Compute, 0, uint32_t(views.size()), views.data());
    }
    bindBuffers(ctx, gpu::Stage::Compute, compute.constantBuffers);
}

// Clears as many slots as apply filled, so the same resource can next be bound for another kind of
// access. The shader and constant buffers stay bound.
void ShaderPassCompute::end() {
    gpu::Context* ctx = d3dGlobals->context;
    if (!ctx)
        return;
    ctx->setShaderResources(gpu::Stage::Compute, 0, uint32_t(compute.srvCells.size()), nullptr);
    ctx->setUnorderedAccessViews(gpu::Stage::Compute, 0, uint32_t(compute.uavCells.size()), nullptr);
}
