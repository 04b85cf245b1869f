/*
 * Makes one depth texture and lays three views over it: writable depth, read-only depth and a
 * float view for shaders. With no device, a size that truncates to 0, or a refused texture, all
 * three stay null.
 */
#include "render/DepthBuffer.h"

#include "render/D3DGlobals.h"

std::shared_ptr<gpu::Texture2D> DepthBuffer::createTexture(gpu::Device& device, uint32_t width, uint32_t height,
                                                           uint32_t layers) {
    gpu::Texture2DDesc d;
    d.width = width;
    d.height = height;
    d.arraySize = layers;
    // Typeless because the depth views and the shader view each read the same 32 bits under a
    // format of their own.
    d.format = gpu::eFormatR32Typeless;
    d.bindFlags = gpu::eBindDepthStencil | gpu::eBindShaderResource;
    return device.createTexture2D(d, nullptr);
}

DepthBuffer::DepthBuffer(float width, float height) {
    gpu::Device* device = d3dGlobals->device;
    if (!device || uint32_t(width) == 0 || uint32_t(height) == 0)
        return;
    auto texture = createTexture(*device, uint32_t(width), uint32_t(height));
    if (!texture)
        return;
    gpu::DepthStencilViewDesc dd;
    dd.format = gpu::eFormatD32Float;
    dsv = device->createDepthStencilView(texture, &dd);
    // The same description with one flag added, so both depth views share texture and format.
    dd.flags = gpu::eDsvReadOnlyDepth;
    readOnlyDsv = device->createDepthStencilView(texture, &dd);
    gpu::ShaderResourceViewDesc sd;
    sd.format = gpu::eFormatR32Float;
    sd.dimension = gpu::ViewDimension::Texture2D;
    sd.mipLevels = 1;
    srv = device->createShaderResourceView(texture, &sd);
}
