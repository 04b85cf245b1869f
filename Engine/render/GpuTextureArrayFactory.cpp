/*
 * Wraps a newly created texture array in a handle that owns it, or destroys the array and returns
 * null on failure.
 */
#include "render/GpuTextureArrayFactory.h"

std::unique_ptr<IGpuTextureArray> GpuTextureArrayFactory::create(const std::vector<std::wstring>& paths, int format,
                                                                 int nullKind) {
    auto array = std::make_unique<TextureArray>();
    if (!array->create(paths, static_cast<gpu::GpuFormat>(format), nullKind))
        return nullptr;
    return std::make_unique<Handle>(std::move(array));
}
