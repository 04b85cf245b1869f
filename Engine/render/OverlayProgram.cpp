/*
 * Compiles a vertex and pixel shader pair and keeps it with the fixed states needed to draw over a
 * finished picture. build must succeed before apply, which uploads the constants and binds
 * everything but the vertex data and textures. The caller then draws and calls restoreStates.
 */
#include "render/OverlayProgram.h"
#include "Platform/GL/HlslCompiler.h"
#include <cstring>

std::shared_ptr<gpu::Buffer> OverlayProgram::createDynamicBuffer(gpu::Device* device, uint32_t bytes,
                                                                 uint32_t bindFlags) {
    gpu::BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = gpu::Usage::Dynamic;
    desc.bindFlags = bindFlags;
    desc.cpuAccessFlags = gpu::eCpuAccessWrite;
    return device->createBuffer(desc, nullptr);
}

bool OverlayProgram::build(gpu::Device* device, const std::string& source, const std::string& vsEntry,
                           const std::string& psEntry, const std::string& name,
                           const std::vector<gpu::InputElementDesc>& inputs, uint32_t constantBytes,
                           bool pixelReadsConstants, std::string& errors) {
    gpu::BindingTable bindings;
    gpu::CompiledStage vsCode, psCode;
    // The pixel stage is compiled only if the vertex stage succeeds. A failure returns before any
    // member changes, so a program built earlier stays in place.
    if (!gpu::HlslCompiler::compile(source, vsEntry, "vs_5_0", name + ":" + vsEntry, bindings, vsCode, errors) ||
        !gpu::HlslCompiler::compile(source, psEntry, "ps_5_0", name + ":" + psEntry, bindings, psCode, errors))
        return false;
    vs = device->createShader(vsCode);
    ps = device->createShader(psCode);
    layout = device->createInputLayout(inputs, vsCode, errors);
    constantBuffer = createDynamicBuffer(device, constantBytes, gpu::eBindConstantBuffer);
    pixelConstants = pixelReadsConstants;
    gpu::RasterizerDesc rd;
    rd.cullMode = gpu::CullMode::None;
    raster = device->createRasterizerState(rd);
    gpu::DepthStencilDesc dd;
    dd.depthEnable = false;
    dd.depthWrite = false;
    depth = device->createDepthStencilState(dd);
    // The creation results are not tested one by one; a null among them makes ready return false
    // here.
    return ready();
}

bool OverlayProgram::apply(gpu::Context* ctx, const void* constants, size_t bytes, gpu::BlendState* blend) {
    gpu::MappedSubresource m;
    // The old contents are discarded, so the caller passes the full block each time, no larger
    // than the constantBytes given to build. If mapping fails, no state has been touched yet.
    if (!ctx->map(constantBuffer.get(), 0, gpu::MapType::WriteDiscard, m))
        return false;
    std::memcpy(m.data, constants, bytes);
    ctx->unmap(constantBuffer.get(), 0);
    const float factor[4] = {0, 0, 0, 0};
    ctx->setBlendState(blend, factor, 0xFFFFFFFFu);
    ctx->setRasterizerState(raster.get());
    ctx->setDepthStencilState(depth.get(), 0);
    ctx->setShader(gpu::Stage::Vertex, vs.get());
    // A geometry shader left bound by an earlier pass would otherwise still process these
    // triangles.
    ctx->setShader(gpu::Stage::Geometry, nullptr);
    ctx->setShader(gpu::Stage::Pixel, ps.get());
    ctx->setInputLayout(layout.get());
    ctx->setPrimitiveTopology(gpu::Topology::TriangleList);
    gpu::Buffer* buffers[] = {constantBuffer.get()};
    ctx->setConstantBuffers(gpu::Stage::Vertex, 0, 1, buffers);
    if (pixelConstants)
        ctx->setConstantBuffers(gpu::Stage::Pixel, 0, 1, buffers);
    return true;
}

// Only the three state objects go back to defaults; shaders, layout, topology and constant buffers
// stay as apply bound them.
void OverlayProgram::restoreStates(gpu::Context* ctx) {
    const float factor[4] = {0, 0, 0, 0};
    ctx->setBlendState(nullptr, factor, 0xFFFFFFFFu);
    ctx->setRasterizerState(nullptr);
    ctx->setDepthStencilState(nullptr, 0);
}
