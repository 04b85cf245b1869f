/*
 * Destroys the four view holders and creates the shader resource and render target views. Both
 * creators clear the held view before they check the texture and device, copy the texture's format
 * into the descriptor, and return whether the device gave a view, so false means the getter yields
 * null.
 */
#include "render/D3DGlobals.h"
#include "render/hasDSV.h"
#include "render/hasRTV.h"
#include "render/hasSRV.h"
#include "render/hasUAV.h"

hasSRV::~hasSRV() { srv.reset(); }
hasUAV::~hasUAV() { uav.reset(); }
hasRTV::~hasRTV() { rtv.reset(); }
hasDSV::~hasDSV() { dsv.reset(); }

bool hasSRV::createSRV(const std::shared_ptr<gpu::Texture2D>& texture) {
    srv.reset();
    if (!texture || !d3dGlobals->device)
        return false;
    gpu::ShaderResourceViewDesc d;
    d.format = texture->desc().format;
    d.dimension = gpu::ViewDimension::Texture2D;
    srv = d3dGlobals->device->createShaderResourceView(texture, &d);
    return srv != nullptr;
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
