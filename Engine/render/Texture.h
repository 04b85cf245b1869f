#pragma once
#include <string>

#include "Platform/GL/GpuTypes.h"
#include "core/Content.h"
#include "render/hasSRV.h"

// One image file as a 2-D texture with its view (ContentManager::load<Texture>).
class Texture : public Content, public hasSRV {
public:
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override;
    // A newer file reloads ("Reload Assets") into the same view.
    bool shouldReload(bool& compareTime) override;
    virtual gpu::GpuFormat getFormat() const { return gpu::eFormatR8G8B8A8Unorm; }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    uint32_t getMipLevels() const { return mipLevels; }

protected:
    int reload() override;

private:
    uint32_t width = 0, height = 0, mipLevels = 0;
};

// The same in sRGB (the foliage sprite sheet).
class sRGBTexture : public Texture {
public:
    gpu::GpuFormat getFormat() const override { return gpu::eFormatR8G8B8A8UnormSrgb; }
};
