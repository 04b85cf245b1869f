#pragma once
#include "render/ITextureArrayFactory.h"

// Texture arrays where there is no GPU (servers, tests): none are made, so
// the material tables load without their arrays.
class NullTextureArrayFactory : public ITextureArrayFactory {
public:
    std::unique_ptr<IGpuTextureArray> create(const std::vector<std::wstring>&, int, int) override { return nullptr; }
};
