#pragma once
#include <memory>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DObject.h"

// View mix-in: one ShaderResourceView, released with the object.
class hasSRV : public virtual D3DObject {
public:
    virtual ~hasSRV();
    gpu::ShaderResourceView* getSRV() const { return srv.get(); }
    // Whole texture, its own format, all mips.
    bool createSRV(const std::shared_ptr<gpu::Texture2D>& texture);

protected:
    std::shared_ptr<gpu::ShaderResourceView> srv;
};
