#pragma once
#include <string>

#include "Platform/GL/GpuTypes.h"
#include "core/System.h"
#include "render/ImageOps.h"

enum NullTextureKind {
    eNullTextureNone = 0,
    eNullTextureDiffuse = 1,
    eNullTextureNormal = 2,
    eNullTextureGlow = 3,
};

// Reads an image (or the prepared ".dds" beside a block-compressed source)
// and prepares it for a target format: premultiplied opacity, conversion,
// mip-maps, block compression, and the ".dds" written back.
class TextureLoader : public System {
public:
    enum Flags { eFlagPremultiply = 2, eFlagGenerateMips = 4 };

    bool load(const std::wstring& path, gpu::GpuFormat targetFormat, int flags);
    bool loadNullTexture(int kind, uint32_t width, uint32_t height, gpu::GpuFormat targetFormat);

    static gpu::GpuFormat linearFormatOf(gpu::GpuFormat format);
    static const char* nullTexturePath(int kind);

    TextureImage image;
    // Set when the last load wrote a ".dds" (tests watch it).
    bool wroteDds = false;

private:
    bool readImage(const std::string& path, gpu::GpuFormat target, int& flags, bool& allowDdsWrite);
    bool process(const std::string& path, gpu::GpuFormat target, int flags, bool allowDdsWrite);
};
