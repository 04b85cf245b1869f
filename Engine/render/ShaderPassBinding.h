/*
 * Turns a stage's cells and buffers into context calls that fill consecutive slots from 0.
 */
#pragma once
#include <vector>

#include "Platform/GL/GpuDevice.h"
#include "render/ShaderPass.h"

// Binding of a stage's cells and buffers, shared by the pass kinds.
namespace ShaderPassBinding {
// Reads each cell at the time of the call, so a view stored later needs another bind. An empty
// list leaves the stage's bindings as they are.
inline void bindViews(gpu::Context* ctx, gpu::Stage stage, const std::vector<SRVCell*>& cells) {
    if (cells.empty())
        return;
    std::vector<gpu::ShaderResourceView*> views;
    views.reserve(cells.size());
    // A missing cell still takes its slot: for cells a, none, c, slot 1 gets null and c stays in
    // slot 2.
    for (SRVCell* c : cells)
        views.push_back(c ? c->view : nullptr);
    ctx->setShaderResources(stage, 0, uint32_t(views.size()), views.data());
}

inline void bindBuffers(gpu::Context* ctx, gpu::Stage stage, const std::vector<gpu::Buffer*>& buffers) {
    if (!buffers.empty())
        ctx->setConstantBuffers(stage, 0, uint32_t(buffers.size()), buffers.data());
}
}  // namespace ShaderPassBinding
