#pragma once
#include "Platform/GL/GpuDevice.h"
#include <memory>
#include <string>
#include <vector>

// A vertex and pixel stage pair from HLSL text, with its input layout, one
// dynamic constant buffer and the states of screen overlays (no depth, no
// culling): what the text batch and the widget quads draw with. The vertex
// stage reads the constants; the pixel stage too where pixelReadsConstants.
class OverlayProgram {
public:
    bool build(gpu::Device* device, const std::string& source, const std::string& vsEntry, const std::string& psEntry,
               const std::string& name, const std::vector<gpu::InputElementDesc>& inputs, uint32_t constantBytes,
               bool pixelReadsConstants, std::string& errors);
    // Uploads the constants and binds stages, layout, constants (on the
    // stages that read them) and the states.
    bool apply(gpu::Context* context, const void* constants, size_t bytes, gpu::BlendState* blend);
    // Puts the default blend, rasterizer and depth states back.
    static void restoreStates(gpu::Context* context);
    bool ready() const { return vs && ps && layout && constantBuffer && raster && depth; }

    static std::shared_ptr<gpu::Buffer> createDynamicBuffer(gpu::Device* device, uint32_t bytes, uint32_t bindFlags);

private:
    std::shared_ptr<gpu::ShaderStage> vs, ps;
    std::shared_ptr<gpu::InputLayout> layout;
    std::shared_ptr<gpu::Buffer> constantBuffer;
    std::shared_ptr<gpu::RasterizerState> raster;
    std::shared_ptr<gpu::DepthStencilState> depth;
    bool pixelConstants = false;
};
