/*
 * Creates a render target view from a texture, dropping the old view first so that a failed call
 * leaves none behind.
 */
#include "render/hasRTV.h"

#include "render/D3DGlobals.h"

hasRTV::~hasRTV() {
    rtv.reset();
}

bool hasRTV::createRTV(const std::shared_ptr<gpu::Texture2D>& texture) {
    rtv.reset();
    if (!texture || !d3dGlobals->device)
        return false;
    gpu::RenderTargetViewDesc d;
    d.format = texture->desc().format;
    rtv = d3dGlobals->device->createRenderTargetView(texture, &d);
    return rtv != nullptr;
}
