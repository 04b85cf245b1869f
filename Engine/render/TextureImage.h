#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GL/GpuTypes.h"

// An image in memory: one entry per mip level, tight rows (4x4 blocks for
// block-compressed formats), top row first.
struct TextureImage {
    struct Level {
        uint32_t width = 0, height = 0;
        uint32_t rowPitch = 0, slicePitch = 0;
        std::vector<uint8_t> pixels;
    };
    gpu::GpuFormat format = gpu::eFormatUnknown;
    std::vector<Level> levels;

    uint32_t width() const { return levels.empty() ? 0 : levels[0].width; }
    uint32_t height() const { return levels.empty() ? 0 : levels[0].height; }
    uint32_t mipCount() const { return uint32_t(levels.size()); }
    void release() {
        levels.clear();
        format = gpu::eFormatUnknown;
    }
};
