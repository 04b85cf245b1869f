#pragma once
#include <memory>

#include "render/hasDSV.h"
#include "render/hasSRV.h"

// The G-buffer's depth: D32 writes, a read-only view for passes that test
// against it while it is sampled, and an R32_FLOAT shader view.
class DepthBuffer : public hasDSV, public hasSRV {
public:
    DepthBuffer(float width, float height);
    gpu::DepthStencilView* getReadOnlyDSV() const { return readOnlyDsv.get(); }

private:
    std::shared_ptr<gpu::DepthStencilView> readOnlyDsv;
};
