/*
 * Builds a shader resource view over a 2D texture; the old view goes first, so after a failed call
 * getSRV returns null.
 */
#include "render/hasSRV.h"

#include "render/D3DGlobals.h"

hasSRV::~hasSRV() {
    srv.reset();
}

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
