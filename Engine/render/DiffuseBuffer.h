#pragma once
#include <cstdint>

#include "render/hasRTV.h"
#include "render/hasSRV.h"
#include "render/hasUAV.h"

// A high-dynamic-range colour target (R16G16B16A16_FLOAT) with its mip chain:
// the lit picture, and the bloom's half-size targets.
class DiffuseBuffer : public hasRTV, public hasSRV, public hasUAV {
public:
    DiffuseBuffer(float width, float height);
    // ceil(log2(max(width, height))), in single precision; at least 1.
    static uint32_t mipCount(float width, float height);
    uint32_t width() const { return w; }
    uint32_t height() const { return h; }
    uint32_t mips() const { return levels; }

private:
    uint32_t w = 0, h = 0, levels = 0;
};
