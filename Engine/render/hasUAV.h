#pragma once
#include <memory>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DObject.h"

// View mix-in: one UnorderedAccessView, released with the object.
class hasUAV : public virtual D3DObject {
public:
    virtual ~hasUAV();
    gpu::UnorderedAccessView* getUAV() const { return uav.get(); }

protected:
    std::shared_ptr<gpu::UnorderedAccessView> uav;
};
