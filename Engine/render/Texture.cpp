/*
 * Loads an image file into an immutable texture and keeps just a view of it, which a reload
 * refreshes in place so that holders see the new image. Loading returns 0 for success and 1 for
 * failure.
 */
#include "render/Texture.h"

#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "render/D3DGlobals.h"
#include "render/TextureLoader.h"

int Texture::loadFromFile(const std::string& path, bool& loadedFlag, int64_t&) {
    TextureLoader loader;
    if (!loader.load(toWide(path), getFormat(), 0))
        return 1;
    const TextureImage& img = loader.image;
    gpu::Texture2DDesc d;
    d.width = img.width();
    d.height = img.height();
    d.mipLevels = img.mipCount();
    d.format = getFormat();
    d.usage = gpu::Usage::Immutable;
    d.bindFlags = gpu::eBindShaderResource;
    std::vector<gpu::SubresourceData> init;
    // These entries point into the loader's pixels, so the loader must live until the texture is
    // created.
    for (const TextureImage::Level& l : img.levels)
        init.push_back({l.pixels.data(), l.rowPitch, l.slicePitch});
    std::shared_ptr<gpu::Texture2D> texture;
    // Without a device the texture stays null and takes the same failure path.
    if (d3dGlobals->device)
        texture = d3dGlobals->device->createTexture2D(d, init.data());
    if (!texture) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePriorityWarning,
                                                          "Failed to create texture!\n");
        return 1;
    }
    width = d.width;
    height = d.height;
    mipLevels = d.mipLevels;
    if (!createSRV(texture))
        return 1;
    // Set only once the view exists.
    loadedFlag = true;
    return 0;
}

void Texture::unload() {
    srv.reset();
}

// Does not ask for a reload itself; compareTime leaves the decision to file times.
bool Texture::shouldReload(bool& compareTime) {
    compareTime = true;
    return false;
}

int Texture::reload() {
    // Renderers keep the view, not the texture: the new image goes into the
    // same view object. A failed load keeps the old image showing.
    std::shared_ptr<gpu::ShaderResourceView> kept = std::move(srv);
    int result = Content::reload();
    if (kept) {
        // The move left srv null, so a view here is a new one. Without an earlier view, the new
        // one simply stays in srv.
        if (result == 0 && srv)
            kept->exchange(*srv);
        srv = std::move(kept);
    }
    return result;
}
