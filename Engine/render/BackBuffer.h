#pragma once
#include <memory>

#include "render/hasRTV.h"
#include "render/hasSRV.h"

// The swap chain's buffer as a target: its sRGB render-target and shader
// views (albedo and tone map) and a linear render-target view (overlay).
// GL has no sRGB image stores, so there is no unordered-access view.
class BackBuffer : public hasRTV, public hasSRV {
public:
    BackBuffer();
    // A size of 0 in either direction changes nothing.
    void resize(float width, float height);
    gpu::RenderTargetView* getLinearRTV() const { return linearRtv.get(); }

private:
    void createViews();
    std::shared_ptr<gpu::RenderTargetView> linearRtv;
};
