/*
 * Keeps the bytes of a constant buffer in memory and copies them to the device when the changed
 * flag is up. The two results read opposite ways: create returns true on failure, commit returns
 * true on success.
 */
#include "render/ConstantBuffer.h"

#include <cstring>

#include "render/D3DGlobals.h"
#include "render/ShaderVariable.h"

ConstantBuffer::~ConstantBuffer() = default;

bool ConstantBuffer::create(uint32_t bytes) {
    data.assign(bytes, 0);
    size = bytes;
    changed = true;
    buffer.reset();
    if (!d3dGlobals->device)
        return true;
    gpu::BufferDesc d;
    // Rounded up to a multiple of 16, so 20 bytes become 32; commit still copies only the 20.
    d.byteWidth = (bytes + 15) & ~15u;
    d.usage = gpu::Usage::Dynamic;
    d.bindFlags = gpu::eBindConstantBuffer;
    d.cpuAccessFlags = gpu::eCpuAccessWrite;
    buffer = d3dGlobals->device->createBuffer(d, nullptr);
    return buffer == nullptr;
}

void ConstantBuffer::release(bool deleteHandles) {
    // With false the variables are merely forgotten, and whoever else holds them must delete them.
    if (deleteHandles)
        for (ShaderVariable* v : variables)
            delete v;
    variables.clear();
    variableNames.clear();
    data.clear();
    data.shrink_to_fit();
    size = 0;
    buffer.reset();
}

bool ConstantBuffer::commit() {
    if (!changed)
        return true;
    gpu::MappedSubresource mapped;
    if (!buffer || !d3dGlobals->context ||
        !d3dGlobals->context->map(buffer.get(), 0, gpu::MapType::WriteDiscard, mapped))
        return false;
    // Discarding leaves the old contents undefined, so the whole copy is written.
    std::memcpy(mapped.data, data.data(), size);
    d3dGlobals->context->unmap(buffer.get(), 0);
    changed = false;
    return true;
}
