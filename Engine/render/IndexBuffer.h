#pragma once
#include <cstdint>
#include <memory>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DObject.h"

// Indices of default usage, filled once by the owner.
class IndexBuffer : public D3DObject {
public:
    // format: eFormatR16Uint (57) or eFormatR32Uint (42).
    bool create(const void* indices, uint32_t count, gpu::GpuFormat format);
    void bind(uint32_t offset = 0);
    uint32_t getCount() const { return indexCount; }
    gpu::GpuFormat getFormat() const { return format; }
    gpu::Buffer* getBuffer() const { return buffer.get(); }

private:
    uint32_t indexCount = 0;
    gpu::GpuFormat format = gpu::eFormatR16Uint;
    std::shared_ptr<gpu::Buffer> buffer;
};
