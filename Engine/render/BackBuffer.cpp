/*
 * Lays three views over the swap chain's single texture and makes them again whenever its size
 * changes. Without a swap chain, a buffer or a device all three stay null, so users must expect
 * null views.
 */
#include "render/BackBuffer.h"

#include "render/D3DGlobals.h"

BackBuffer::BackBuffer() {
    createViews();
}

void BackBuffer::createViews() {
    rtv.reset();
    srv.reset();
    linearRtv.reset();
    gpu::SwapChain* swap = d3dGlobals->swapChain;
    if (!swap || !swap->buffer() || !d3dGlobals->device)
        return;
    const std::shared_ptr<gpu::Texture2D>& texture = swap->buffer();
    gpu::RenderTargetViewDesc r;
    r.format = gpu::eFormatR8G8B8A8UnormSrgb;
    rtv = d3dGlobals->device->createRenderTargetView(texture, &r);
    gpu::ShaderResourceViewDesc s;
    s.format = gpu::eFormatR8G8B8A8UnormSrgb;
    s.dimension = gpu::ViewDimension::Texture2D;
    srv = d3dGlobals->device->createShaderResourceView(texture, &s);
    // Only the format changes: the same texels, written without the sRGB encoding.
    r.format = gpu::eFormatR8G8B8A8Unorm;
    linearRtv = d3dGlobals->device->createRenderTargetView(texture, &r);
}

void BackBuffer::resize(float width, float height) {
    gpu::SwapChain* swap = d3dGlobals->swapChain;
    // The sizes are truncated first, so a width of 0.9 counts as 0 and is refused too.
    if (!swap || uint32_t(width) == 0 || uint32_t(height) == 0)
        return;
    rtv.reset();
    srv.reset();
    linearRtv.reset();
    swap->resizeBuffers(uint32_t(width), uint32_t(height));
    createViews();
}
