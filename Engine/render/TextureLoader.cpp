/*
 * Turns an image file into pixel data of a requested format, held in the shared member image.
 * Loading takes two steps: readImage fills it from the source or from a newer .dds beside it, then
 * process premultiplies, converts, builds mips and compresses, in that order. sRGB targets are
 * first swapped for their linear counterparts. When a step fails, the loader empties the image, so
 * half-prepared pixels are not left behind.
 */
#include "render/TextureLoader.h"

#include <filesystem>

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"

namespace fs = std::filesystem;

namespace {
template <typename... Args>
void warn(const char* format, Args... args) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelRendering, ePriorityWarning, format, args...);
}

// Without its dot and in lower case: "Wall.DDS" gives "dds", and a name without an extension gives
// an empty string.
std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    // The unsigned cast is needed because std::tolower is undefined for negative char values.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
}  // namespace

// Formats not listed pass through unchanged, so applying it twice gives the same as once.
gpu::GpuFormat TextureLoader::linearFormatOf(gpu::GpuFormat f) {
    switch (f) {
        case gpu::eFormatR8G8B8A8UnormSrgb:
            return gpu::eFormatR8G8B8A8Unorm;
        case gpu::eFormatBC1UnormSrgb:
            return gpu::eFormatBC1Unorm;
        case gpu::eFormatBC2UnormSrgb:
            return gpu::eFormatBC2Unorm;
        case gpu::eFormatBC3UnormSrgb:
            return gpu::eFormatBC3Unorm;
        case gpu::eFormatB8G8R8A8UnormSrgb:
            return gpu::eFormatB8G8R8A8Unorm;
        case gpu::eFormatB8G8R8X8UnormSrgb:
            return gpu::eFormatB8G8R8X8Unorm;
        case gpu::eFormatBC7UnormSrgb:
            return gpu::eFormatBC7Unorm;
        default:
            return f;
    }
}

// Null for eNullTextureNone and unknown kinds, which loadNullTexture reports as failure.
const char* TextureLoader::nullTexturePath(int kind) {
    switch (kind) {
        case eNullTextureDiffuse:
            return "Materials/textures/null_diffuse.tga";
        case eNullTextureNormal:
            return "Materials/textures/nullnormal.bmp";
        case eNullTextureGlow:
            return "Materials/textures/null_glow.tga";
        default:
            return nullptr;
    }
}

// Chooses which file to open and adjusts the caller's flags and allowDdsWrite to match, so process
// must receive the changed values.
bool TextureLoader::readImage(const std::string& path, gpu::GpuFormat target, int& flags, bool& allowDdsWrite) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        warn("Texture \"%s\" could not be found.\n", path.c_str());
        return false;
    }
    std::string file = path;
    // Uncompressed targets bypass the .dds cache both ways: none is looked for and none is
    // written.
    if (!gpu::isBlockCompressed(target)) {
        allowDdsWrite = false;
    } else {
        std::string dds = fs::path(path).replace_extension(".dds").string();
        // A .dds that is not newer than its source is ignored, and process may then write it anew.
        if (dds != path && fs::is_regular_file(dds, ec) && isFileNewer(dds, path)) {
            // Already prepared: premultiplied, mip-mapped and compressed.
            file = dds;
            allowDdsWrite = false;
            // A second premultiply would scale colour by alpha twice: at alpha 0.5, 0.25 of it
            // instead of 0.5.
            flags &= ~eFlagPremultiply;
        }
    }
    bool ok = lowerExtension(file) == "dds" ? ImageOps::readDds(file, image) : ImageOps::readImage(file, image);
    if (!ok) {
        warn("Failed loading texture \"%s\" could not be found.\n", file.c_str());
        return false;
    }
    return true;
}

// The steps before compression need plain texels, so each is skipped for block-compressed images.
// Mips follow premultiplying so that they average colours already weighted by opacity.
bool TextureLoader::process(const std::string& path, gpu::GpuFormat target, int flags, bool allowDdsWrite) {
    if ((flags & eFlagPremultiply) && gpu::hasAlpha(target) && !gpu::isBlockCompressed(image.format) &&
        !ImageOps::premultiply(image)) {
        warn("Failed to premultiply alpha.\n");
        return false;
    }
    if (image.format != target && !gpu::isBlockCompressed(target) && !ImageOps::convert(image, target)) {
        warn("Texture can not be converted to format %d.\n", int(target));
        return false;
    }
    // Mip levels that came with the file are kept; only a single-level image gets new ones.
    if ((flags & eFlagGenerateMips) && image.mipCount() == 1 && !gpu::isBlockCompressed(image.format) &&
        !ImageOps::generateMips(image)) {
        warn("Failed to generate mipmaps.\n");
        return false;
    }
    if (image.format != target && gpu::isBlockCompressed(target) && !ImageOps::compress(image, target, 0.00390625f)) {
        warn("Texture cannot be compressed! Make sure the dimensions are a multiple of 4.\n");
        return false;
    }
    if (image.format != target)
        return false;
    // A failed write does not fail the load, since the image in memory is complete; wroteDds just
    // stays false.
    if (allowDdsWrite) {
        std::string dds = fs::path(path).replace_extension(".dds").string();
        wroteDds = ImageOps::writeDds(dds, image);
    }
    return true;
}

bool TextureLoader::load(const std::wstring& widePath, gpu::GpuFormat targetFormat, int flags) {
    std::string path = toNarrow(widePath);
    bool allowDds = true;
    wroteDds = false;
    gpu::GpuFormat target = linearFormatOf(targetFormat);
    if (!readImage(path, target, flags, allowDds) || !process(path, target, flags, allowDds)) {
        image.release();
        warn("Failed to load texture \"%s\".\n", path.c_str());
        return false;
    }
    return true;
}

// Reads with an uncompressed target so that no .dds is picked up, and resizes before process so
// that mips and compressed blocks are built at the requested size.
bool TextureLoader::loadNullTexture(int kind, uint32_t width, uint32_t height, gpu::GpuFormat targetFormat) {
    const char* relative = nullTexturePath(kind);
    if (!relative)
        return false;
    EngineGlobals* g = EngineGlobals::getInstance();
    std::string path = g->gameConfig ? toNarrow(g->gameConfig->getAssetPath(toWide(relative))) : relative;
    gpu::GpuFormat target = linearFormatOf(targetFormat);
    int flags = 0;
    bool allowDds = false;
    wroteDds = false;
    bool ok = readImage(path, gpu::eFormatR8G8B8A8Unorm, flags, allowDds);
    if (ok && !ImageOps::resize(image, width, height)) {
        warn("Failed to resize null texture.\n");
        ok = false;
    }
    ok = ok && process(path, target, eFlagGenerateMips, false);
    if (!ok) {
        image.release();
        warn("Failed to load null texture.\n");
    }
    return ok;
}
