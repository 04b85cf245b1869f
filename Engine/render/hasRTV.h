#pragma once
#include <memory>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DObject.h"

// View mix-in: one RenderTargetView, released with the object.
class hasRTV : public virtual D3DObject {
public:
    virtual ~hasRTV();
    gpu::RenderTargetView* getRTV() const { return rtv.get(); }
    // Mip slice 0 in the texture's format.
    bool createRTV(const std::shared_ptr<gpu::Texture2D>& texture);

protected:
    std::shared_ptr<gpu::RenderTargetView> rtv;
};
