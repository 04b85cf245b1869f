#include "render/ShaderPass.h"

#include "render/D3DGlobals.h"
#include "render/ShaderPassCompute.h"
#include "render/ShaderPassRender.h"

ShaderPass::~ShaderPass() = default;

namespace {
void bindViews(gpu::Context* ctx, gpu::Stage stage, const std::vector<SRVCell*>& cells) {
    if (cells.empty())
        return;
    std::vector<gpu::ShaderResourceView*> views;
    views.reserve(cells.size());
    for (SRVCell* c : cells)
        views.push_back(c ? c->view : nullptr);
    ctx->setShaderResources(stage, 0, uint32_t(views.size()), views.data());
}

void bindBuffers(gpu::Context* ctx, gpu::Stage stage, const std::vector<gpu::Buffer*>& buffers) {
    if (!buffers.empty())
        ctx->setConstantBuffers(stage, 0, uint32_t(buffers.size()), buffers.data());
}
}  // namespace

void ShaderPassRender::apply() {
    gpu::Context* ctx = d3dGlobals->context;
    if (!ctx)
        return;
    ctx->setShader(gpu::Stage::Vertex, vertexShader.get());
    ctx->setShader(gpu::Stage::Geometry, geometryShader.get());
    ctx->setShader(gpu::Stage::Pixel, pixelShader.get());
    ctx->setInputLayout(inputLayout.get());
    bindViews(ctx, gpu::Stage::Vertex, vertex.srvCells);
    bindViews(ctx, gpu::Stage::Geometry, geometry.srvCells);
    bindViews(ctx, gpu::Stage::Pixel, pixel.srvCells);
    bindBuffers(ctx, gpu::Stage::Vertex, vertex.constantBuffers);
    bindBuffers(ctx, gpu::Stage::Geometry, geometry.constantBuffers);
    bindBuffers(ctx, gpu::Stage::Pixel, pixel.constantBuffers);
}

void ShaderPassRender::end() {
    gpu::Context* ctx = d3dGlobals->context;
    if (!ctx)
        return;
    ctx->setShaderResources(gpu::Stage::Vertex, 0, uint32_t(vertex.srvCells.size()), nullptr);
    ctx->setShaderResources(gpu::Stage::Geometry, 0, uint32_t(geometry.srvCells.size()), nullptr);
    ctx->setShaderResources(gpu::Stage::Pixel, 0, uint32_t(pixel.srvCells.size()), nullptr);
    ctx->setShader(gpu::Stage::Geometry, nullptr);
}

void ShaderPassCompute::apply() {
    gpu::Context* ctx = d3dGlobals->context;
    if (!ctx)
        return;
    ctx->setShader(gpu::Stage::Compute, computeShader.get());
    bindViews(ctx, gpu::Stage::Compute, compute.srvCells);
    if (!compute.uavCells.empty()) {
        std::vector<gpu::UnorderedAccessView*> views;
        for (UAVCell* c : compute.uavCells)
            views.push_back(c ? c->view : nullptr);
        ctx->setUnorderedAccessViews(gpu::Stage::Compute, 0, uint32_t(views.size()), views.data());
    }
    bindBuffers(ctx, gpu::Stage::Compute, compute.constantBuffers);
}

void ShaderPassCompute::end() {
    gpu::Context* ctx = d3dGlobals->context;
    if (!ctx)
        return;
    ctx->setShaderResources(gpu::Stage::Compute, 0, uint32_t(compute.srvCells.size()), nullptr);
    ctx->setUnorderedAccessViews(gpu::Stage::Compute, 0, uint32_t(compute.uavCells.size()), nullptr);
}
