#pragma once
#include <string>

#include "Platform/GL/GpuTypes.h"
#include "render/TextureImage.h"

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
// BC1 of every level back to 8-bit RGBA (its sRGB twin for BC1 sRGB); a
// level whose blocks do not fill its size is refused.
bool decompress(TextureImage& image);
bool resize(TextureImage& image, uint32_t width, uint32_t height);
}
