#pragma once
#include "render/ITextureArrayFactory.h"
#include "render/TextureArray.h"

// Texture arrays for the material registry, made on the GPU layer.
class GpuTextureArrayFactory : public ITextureArrayFactory {
public:
    // What the registry holds: the array and its one view over every slice.
    class Handle : public IGpuTextureArray {
    public:
        explicit Handle(std::unique_ptr<TextureArray> array) : array(std::move(array)) {}
        TextureArray& textureArray() const { return *array; }

    private:
        std::unique_ptr<TextureArray> array;
    };

    std::unique_ptr<IGpuTextureArray> create(const std::vector<std::wstring>& paths, int format, int nullKind) override;
};
