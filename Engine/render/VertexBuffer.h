/*
 * Holds typed vertices in one GPU buffer and keeps the element count beside it. create builds the
 * buffer to an exact size, update rewrites it through a map or falls back to create, and bind
 * hands it to the context with the record size as stride.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DGlobals.h"
#include "render/D3DObject.h"

// A vertex buffer over its record type; grows by recreation to the exact count.
template <typename T>
class VertexBuffer : public D3DObject {
public:
    void create(const T* vertices, uint32_t count, bool dynamic) {
        buffer.reset();
        elementCount = count;
        isDynamic = dynamic;
        gpu::BufferDesc desc;
        desc.byteWidth = uint32_t(sizeof(T)) * count;
        desc.usage = dynamic ? gpu::Usage::Dynamic : gpu::Usage::Default;
        desc.bindFlags = gpu::eBindVertexBuffer;
        desc.cpuAccessFlags = dynamic ? uint32_t(gpu::eCpuAccessWrite) : 0u;
        gpu::SubresourceData init{vertices, 0, 0};
        if (d3dGlobals->device && count > 0)
            buffer = d3dGlobals->device->createBuffer(desc, vertices ? &init : nullptr);
    }

    // A negative count means the current count.
    void update(const T* vertices, int count) {
        uint32_t n = count < 0 ? elementCount : uint32_t(count);
        if (n == 0) {
            // The old buffer stays allocated, but a count of zero makes the next non-empty update
            // recreate it.
            elementCount = 0;
            return;
        }
        // elementCount follows the last upload, not the allocation: after 100 vertices and then
        // 40, a request for 60 recreates the buffer. The null test covers an earlier create that
        // ran without a device.
        if (n > elementCount || !buffer) {
            create(vertices, n, isDynamic);
            return;
        }
        gpu::MappedSubresource mapped;
        if (!d3dGlobals->context->map(buffer.get(), 0, gpu::MapType::WriteDiscard, mapped))
            return;
        std::memcpy(mapped.data, vertices, sizeof(T) * n);
        d3dGlobals->context->unmap(buffer.get(), 0);
        elementCount = n;
    }

    void bind() {
        gpu::Buffer* b = buffer.get();
        uint32_t stride = sizeof(T), offset = 0;
        d3dGlobals->context->setVertexBuffers(0, 1, &b, &stride, &offset);
    }

    uint32_t getCount() const { return elementCount; }
    bool dynamic() const { return isDynamic; }
    gpu::Buffer* getBuffer() const { return buffer.get(); }

private:
    uint32_t elementCount = 0;
    std::shared_ptr<gpu::Buffer> buffer;
    bool isDynamic = false;
};
