/*
 * Uploads indices to a GPU buffer and binds it for drawing. create drops the old buffer first, so
 * a failed call leaves none. An index takes 4 bytes as R32Uint and otherwise 2.
 */
#include "render/IndexBuffer.h"

#include "render/D3DGlobals.h"

bool IndexBuffer::create(const void* indices, uint32_t count, gpu::GpuFormat indexFormat) {
    buffer.reset();
    indexCount = count;
    format = indexFormat;
    if (!d3dGlobals->device || count == 0 || !indices)
        return false;
    gpu::BufferDesc d;
    d.byteWidth = count * (indexFormat == gpu::eFormatR32Uint ? 4 : 2);
    d.usage = gpu::Usage::Default;
    d.bindFlags = gpu::eBindIndexBuffer;
    gpu::SubresourceData init{indices, 0, 0};
    buffer = d3dGlobals->device->createBuffer(d, &init);
    return buffer != nullptr;
}

void IndexBuffer::bind(uint32_t offset) {
    d3dGlobals->context->setIndexBuffer(buffer.get(), format, offset);
}
