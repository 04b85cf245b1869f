#pragma once
#include <memory>
#include <string>
#include <vector>

// A GPU texture array made by the render layer; only its owner's lifetime
// matters here.
class IGpuTextureArray {
public:
    virtual ~IGpuTextureArray() = default;
};

// The render layer's texture-array creation (format numbers are the GPU
// layer's: 72 BC1 sRGB, 28 8-bit RGBA; null kind 0 none, 3 glow null slice).
class ITextureArrayFactory {
public:
    virtual ~ITextureArrayFactory() = default;
    // Null when the array cannot be made (a slice that does not load).
    virtual std::unique_ptr<IGpuTextureArray> create(const std::vector<std::wstring>& paths, int format,
                                                     int nullKind) = 0;
};
