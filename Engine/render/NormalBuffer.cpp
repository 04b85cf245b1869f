/*
 * Creates the texture and its two views on construction, but makes none without a device or when a
 * dimension truncates to zero, such as 0.9.
 */
#include "render/NormalBuffer.h"

#include "render/D3DGlobals.h"

NormalBuffer::NormalBuffer(float width, float height) {
    if (!d3dGlobals->device || uint32_t(width) == 0 || uint32_t(height) == 0)
        return;
    gpu::Texture2DDesc d;
    d.width = uint32_t(width);
    d.height = uint32_t(height);
    d.format = gpu::eFormatR16G16Float;
    d.bindFlags = gpu::eBindRenderTarget | gpu::eBindShaderResource;
    auto texture = d3dGlobals->device->createTexture2D(d, nullptr);
    createRTV(texture);
    createSRV(texture);
}
