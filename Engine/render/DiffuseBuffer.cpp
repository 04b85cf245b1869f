#include "render/DiffuseBuffer.h"

#include <algorithm>
#include <cmath>

#include "render/D3DGlobals.h"

uint32_t DiffuseBuffer::mipCount(float width, float height) {
    const float larger = std::max(std::floor(width), std::floor(height));
    if (larger < 2.0f)
        return 1;
    return uint32_t(std::ceil(std::log2(larger)));
}

DiffuseBuffer::DiffuseBuffer(float width, float height) {
    w = uint32_t(std::max(0.0f, width));
    h = uint32_t(std::max(0.0f, height));
    if (!d3dGlobals->device || w == 0 || h == 0)
        return;
    levels = mipCount(width, height);
    gpu::Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.mipLevels = levels;
    d.format = gpu::eFormatR16G16B16A16Float;
    d.bindFlags = gpu::eBindRenderTarget | gpu::eBindShaderResource | gpu::eBindUnorderedAccess;
    d.miscFlags = gpu::eMiscGenerateMips;
    auto texture = d3dGlobals->device->createTexture2D(d, nullptr);
    createRTV(texture);
    if (texture) {
        // Every reader samples level 0 and nothing builds the chain: a view of
        // that level alone lets a software device sample it without choosing
        // a level for each tap.
        gpu::ShaderResourceViewDesc top;
        top.mipLevels = 1;
        srv = d3dGlobals->device->createShaderResourceView(texture, &top);
        uav = d3dGlobals->device->createUnorderedAccessView(texture, nullptr);
    }
}
