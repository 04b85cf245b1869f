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
    void release() { levels.clear(); format = gpu::eFormatUnknown; }
};

// The image routines the texture loader calls. Each returns false on failure.
namespace ImageOps {
// stb_image's decoders (TGA, PNG, BMP, JPEG, ...) into 8-bit RGBA.
bool readImage(const std::string& path, TextureImage& out);
bool readDds(const std::string& path, TextureImage& out);
bool writeDds(const std::string& path, const TextureImage& image);
bool premultiply(TextureImage& image);
// Between 8-bit RGBA and its sRGB twin and BGRA: a relabel or a swizzle.
bool convert(TextureImage& image, gpu::GpuFormat format);
// A box-filtered chain down to 1x1 of 8-bit RGBA levels.
bool generateMips(TextureImage& image);
// BC1 of every level; dimensions must be multiples of 4 (levels below 4
// are padded).
bool compress(TextureImage& image, gpu::GpuFormat format, float alphaReference);
bool resize(TextureImage& image, uint32_t width, uint32_t height);
}
