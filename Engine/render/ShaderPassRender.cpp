/*
 * Binds a draw pass's shaders, input layout, views and constant buffers to the vertex, geometry
 * and pixel stages, and afterwards unbinds part of them. A caller draws between apply and end, and
 * both do nothing without a context. The vertex and pixel shaders, the layout and the constant
 * buffers stay bound after end.
 */
#include "render/ShaderPassRender.h"

#include "render/D3DGlobals.h"
#include "render/ShaderPassBinding.h"

using namespace ShaderPassBinding;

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
    // A later draw that sets no geometry shader would otherwise still run this one.
    ctx->setShader(gpu::Stage::Geometry, nullptr);
}
