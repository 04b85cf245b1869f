#pragma once
#include <memory>

#include "render/hasDSV.h"
#include "render/hasSRV.h"

// The G-buffer's depth: D32 writes, a read-only view for passes that test
// against it while it is sampled, and an R32_FLOAT shader view.
class DepthBuffer : public hasDSV, public hasSRV {
public:
    DepthBuffer(float width, float height);
    // A typeless 32-bit texture, written through D32 views and sampled as
    // R32_FLOAT; null when the device refuses it.
    static std::shared_ptr<gpu::Texture2D> createTexture(gpu::Device& device, uint32_t width, uint32_t height,
                                                         uint32_t layers = 1);
    gpu::DepthStencilView* getReadOnlyDSV() const { return readOnlyDsv.get(); }

private:
    std::shared_ptr<gpu::DepthStencilView> readOnlyDsv;
};
