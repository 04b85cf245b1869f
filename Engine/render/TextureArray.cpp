/*
 * Builds 2-D texture arrays, one slice per image or particle kind, and keeps only their shader
 * view. create fills an existing object and reports success as a bool, while the two static
 * builders return an object in every case, whose srv is null if the build failed. Each path
 * gathers the slices in CPU memory, lists their mip levels slice by slice, and creates the texture
 * and then the view. That memory has to stay alive until the texture has been created.
 */
#include "render/TextureArray.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "render/AlphaBounds.h"
#include "render/D3DGlobals.h"
#include "render/TextureLoader.h"

namespace {
// Arguments are passed by value, so strings go in as c_str() pointers, which need to last only for
// the call.
template <typename... Args>
void logLine(int channel, int priority, const char* format, Args... args) {
    DebugOutput::getInstance()->printChannelPriorityA(channel, priority, format, args...);
}
}  // namespace

TextureArray::~TextureArray() {
    release();
}

void TextureArray::release() {
    srv.reset();
}

// The old view is dropped first, so a failed create leaves the array without one.
bool TextureArray::create(const std::vector<std::wstring>& files, gpu::GpuFormat format, int nullKind) {
    release();
    if (files.empty() && nullKind == eNullTextureNone)
        return false;
    // With an error code, an unreadable path counts as missing instead of throwing.
    std::error_code ec;
    for (const std::wstring& f : files)
        if (!std::filesystem::is_regular_file(toNarrow(f), ec))
            return false;
    if (!d3dGlobals->device)
        return false;
    bool withNull = nullKind != eNullTextureNone;
    std::vector<TextureLoader> loaders(files.size() + (withNull ? 1 : 0));
    // A null texture takes slice 0 and moves the files up by one: with three files, files[0] is
    // slice 1 and there are four slices.
    size_t first = withNull ? 1 : 0;
    // Size of the null texture when there are no files; otherwise the first file decides, which is
    // why it loads before the null texture.
    uint32_t width = 128, height = 128;
    if (!files.empty()) {
        if (!loaders[first].load(files[0], format, TextureLoader::eFlagGenerateMips))
            return false;
        width = loaders[first].image.width();
        height = loaders[first].image.height();
    }
    if (withNull && !loaders[0].loadNullTexture(nullKind, width, height, format))
        return false;
    for (size_t i = 1; i < files.size(); ++i) {
        TextureLoader& l = loaders[first + i];
        // All slices of an array share one size, so a file that differs fails the whole array.
        if (!l.load(files[i], format, TextureLoader::eFlagGenerateMips) || l.image.width() != width ||
            l.image.height() != height)
            return false;
    }
    // A software rasterizer decodes a compressed texel at every read: there
    // the slices go up decoded (the same texels, eight times the memory).
    if ((format == gpu::eFormatBC1Unorm || format == gpu::eFormatBC1UnormSrgb) &&
        d3dGlobals->device->softwareRasterizer()) {
        // The loader keeps the linear twin; the array's format says how to read it.
        for (TextureLoader& l : loaders)
            if (!ImageOps::decompress(l.image))
                return false;
        // The texture and the view below both use this changed format, which must match the
        // decoded texels.
        format = gpu::isSrgb(format) ? gpu::eFormatR8G8B8A8UnormSrgb : gpu::eFormatR8G8B8A8Unorm;
    }
    uint32_t mips = loaders[files.empty() ? 0 : first].image.mipCount();
    // Ordered as the device expects, all levels of slice 0, then slice 1: with 8 levels, level 3
    // of slice 2 is entry 2 * 8 + 3 = 19. The call gets no length, so the count has to be exactly
    // levels times slices.
    std::vector<gpu::SubresourceData> init;
    for (TextureLoader& l : loaders) {
        // Every slice carries the first slice's chain; other counts are refused.
        if (l.image.mipCount() != mips)
            return false;
        for (const TextureImage::Level& level : l.image.levels)
            init.push_back({level.pixels.data(), level.rowPitch, level.slicePitch});
    }
    gpu::Texture2DDesc d;
    d.width = width;
    d.height = height;
    d.mipLevels = mips;
    d.arraySize = uint32_t(loaders.size());
    d.format = format;
    d.usage = gpu::Usage::Immutable;
    d.bindFlags = gpu::eBindShaderResource;
    auto texture = d3dGlobals->device->createTexture2D(d, init.data());
    if (!texture) {
        logLine(eDebugChannelSystem, ePriorityWarning, "Failed to create texture array!\n");
        return false;
    }
    gpu::ShaderResourceViewDesc v;
    v.format = format;
    v.dimension = gpu::ViewDimension::Texture2DArray;
    srv = d3dGlobals->device->createShaderResourceView(texture, &v);
    if (!srv) {
        logLine(eDebugChannelSystem, ePriorityWarning, "Failed to create texture array SRV!\n");
        return false;
    }
    return true;
}

// Accepts square images of one size; the first bad file ends the build. alphaBounds is left
// untouched unless the texture is created, and then holds one entry per slice.
std::unique_ptr<TextureArray> TextureArray::fromImageFiles(const std::vector<std::wstring>& files,
                                                           std::vector<std::vector<glm::vec4>>* alphaBounds) {
    auto array = std::make_unique<TextureArray>();
    gpu::Device* device = array->d3dGlobals->device;
    if (!device)
        return array;
    std::vector<TextureImage> images;
    for (const std::wstring& f : files) {
        TextureImage img;
        if (!ImageOps::readImage(toNarrow(f), img)) {
            logLine(eDebugChannelSystem, ePrioritySevere, "Something is badly wrong with %s.  Failed to load!\n",
                    toNarrow(f).c_str());
            return array;
        }
        if (img.width() != img.height()) {
            logLine(eDebugChannelSystem, ePrioritySevere,
                    "Width and Height dimensions do not match in %s  NOT LOADING TEXTURE!\n", toNarrow(f).c_str());
            return array;
        }
        if (!images.empty() && img.width() != images[0].width())
            return array;
        ImageOps::generateMips(img);
        // A 9-level chain from 256 keeps 5 levels, 256 down to 16; a chain of 4 or fewer stays
        // whole.
        if (img.mipCount() > 4)
            img.levels.resize(img.mipCount() - 4);  // the 4 smallest go
        images.push_back(std::move(img));
    }
    // An empty list still gives a usable array: one transparent 4 by 4 slice, with 4 * 4 = 16
    // bytes per row and 64 in all.
    if (images.empty()) {
        TextureImage blank;
        blank.format = gpu::eFormatR8G8B8A8Unorm;
        TextureImage::Level l;
        l.width = l.height = 4;
        l.rowPitch = 16;
        l.slicePitch = 64;
        l.pixels.assign(64, 0);
        blank.levels.push_back(l);
        images.push_back(std::move(blank));
    }
    uint32_t mips = images[0].mipCount();
    std::vector<gpu::SubresourceData> init;
    for (const TextureImage& img : images) {
        // The descriptor has one level count for all slices, and init must match it.
        if (img.mipCount() != mips)
            return array;
        for (const TextureImage::Level& l : img.levels)
            init.push_back({l.pixels.data(), l.rowPitch, l.slicePitch});
    }
    gpu::Texture2DDesc d;
    d.width = images[0].width();
    d.height = images[0].height();
    d.mipLevels = mips;
    d.arraySize = uint32_t(images.size());
    d.format = gpu::eFormatR8G8B8A8Unorm;
    d.bindFlags = gpu::eBindShaderResource;
    auto texture = device->createTexture2D(d, init.data());
    if (!texture) {
        if (files.empty())
            logLine(eDebugChannelContent, ePriorityError, "Failed to create null texture.");
        return array;
    }
    gpu::ShaderResourceViewDesc v;
    v.dimension = gpu::ViewDimension::Texture2DArray;
    array->srv = device->createShaderResourceView(texture, &v);
    // Taken from the CPU images, while they still exist.
    if (alphaBounds) {
        alphaBounds->clear();
        for (const TextureImage& img : images)
            alphaBounds->push_back(AlphaBounds::ofImage(img));
    }
    return array;
}

// Packs the frames of each particle kind into a grid on its own slice. kinds is used up: it is
// empty on return, whether the build worked or not.
std::unique_ptr<TextureArray> TextureArray::fromParticleTextures(std::vector<ParticleKind>& kinds) {
    auto array = std::make_unique<TextureArray>();
    gpu::Device* device = array->d3dGlobals->device;
    if (!device || kinds.empty() || kinds[0].cellSize == 0) {
        kinds.clear();
        return array;
    }
    // The first kind sets the side for every slice: 16 frames of 64 pixels make a 4 by 4 grid, 64
    // * 4 = 256.
    uint32_t side = uint32_t(kinds[0].cellSize * std::sqrt(double(std::max(1u, kinds[0].frameCount))));
    if (side == 0 || side > 16384) {
        kinds.clear();
        return array;
    }
    // Starts transparent, so cells without an image show nothing.
    std::vector<std::vector<uint8_t>> slices(kinds.size(), std::vector<uint8_t>(size_t(side) * side * 4, 0));
    for (size_t k = 0; k < kinds.size(); ++k) {
        const ParticleKind& kind = kinds[k];
        // With 16 frames there are 4 columns, so file 6 goes to column 2, row 1, at pixel (128,
        // 64) for 64-pixel cells.
        uint32_t columns = std::max(1u, uint32_t(std::sqrt(double(std::max(1u, kind.frameCount)))));
        for (size_t j = 0; j < kind.files.size(); ++j) {
            TextureImage img;
            if (!ImageOps::readImage(toNarrow(kind.files[j]), img)) {
                logLine(eDebugChannelContent, ePriorityError, "Failed to map texture.");
                // The cell follows from the file's index, so a failed file leaves a gap and later
                // frames keep their places.
                continue;
            }
            ImageOps::premultiply(img);
            uint32_t col = uint32_t(j) % columns, row = uint32_t(j) / columns;
            uint32_t x0 = col * kind.cellSize, y0 = row * kind.cellSize;
            // Copies no more than the cell, the image and the slice all hold: larger images are
            // cropped, smaller ones leave the rest of the cell clear.
            for (uint32_t y = 0; y < kind.cellSize && y < img.height() && y0 + y < side; ++y)
                for (uint32_t x = 0; x < kind.cellSize && x < img.width() && x0 + x < side; ++x)
                    std::memcpy(&slices[k][((y0 + y) * side + x0 + x) * 4],
                                &img.levels[0].pixels[(y * img.width() + x) * 4], 4);
        }
    }
    // One entry per slice, as the sheets have a single level.
    std::vector<gpu::SubresourceData> init;
    for (auto& s : slices)
        init.push_back({s.data(), side * 4, side * side * 4});
    gpu::Texture2DDesc d;
    d.width = d.height = side;
    d.arraySize = uint32_t(slices.size());
    d.format = gpu::eFormatR8G8B8A8Unorm;
    d.bindFlags = gpu::eBindShaderResource;
    auto texture = device->createTexture2D(d, init.data());
    kinds.clear();
    if (!texture)
        return array;
    gpu::ShaderResourceViewDesc v;
    v.dimension = gpu::ViewDimension::Texture2DArray;
    array->srv = device->createShaderResourceView(texture, &v);
    return array;
}
