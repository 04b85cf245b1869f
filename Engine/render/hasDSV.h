#pragma once
#include <memory>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DObject.h"

// View mix-in: one DepthStencilView, released with the object.
class hasDSV : public virtual D3DObject {
public:
    virtual ~hasDSV();
    gpu::DepthStencilView* getDSV() const { return dsv.get(); }

protected:
    std::shared_ptr<gpu::DepthStencilView> dsv;
};
