/*
 * Creates a GPU buffer of count records together with the views its usage allows, and frees them
 * as one unit. A create that fails leaves the object empty, with a count of 0.
 */
#pragma once
#include <cstdint>
#include <memory>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DGlobals.h"
#include "render/hasSRV.h"
#include "render/hasUAV.h"

// A structured buffer over its record type with a shader-resource view and,
// for default usage, an unordered-access view.
template <typename T>
class StructuredBuffer : public hasSRV, public hasUAV {
public:
    ~StructuredBuffer() override { release(); }

    // Drops the earlier buffer first, so old contents are lost even when the new creation fails. A
    // null initial creates the buffer without starting data.
    bool create(uint32_t count, const T* initial, gpu::Usage usage) {
        release();
        gpu::BufferDesc desc;
        // For a 16-byte record and a count of 100 this is 1600 bytes with a stride of 16.
        desc.byteWidth = uint32_t(sizeof(T)) * count;
        desc.usage = usage;
        desc.miscFlags = gpu::eMiscBufferStructured;
        desc.structureByteStride = sizeof(T);
        if (usage == gpu::Usage::Default)
            desc.bindFlags = gpu::eBindShaderResource | gpu::eBindUnorderedAccess;
        else if (usage == gpu::Usage::Immutable)
            desc.bindFlags = gpu::eBindShaderResource;
        else {
            // Other usages are written by the CPU and read by shaders, so they get no
            // unordered-access view.
            desc.bindFlags = gpu::eBindShaderResource;
            desc.cpuAccessFlags = gpu::eCpuAccessWrite;
        }
        gpu::Device* device = d3dGlobals->device;
        if (!device || count == 0)
            return false;
        gpu::SubresourceData init{initial, 0, 0};
        buffer = device->createBuffer(desc, initial ? &init : nullptr);
        if (!buffer) {
            release();
            return false;
        }
        gpu::ShaderResourceViewDesc s;
        s.dimension = gpu::ViewDimension::Buffer;
        s.numElements = count;
        srv = device->createShaderResourceView(buffer, &s);
        if (desc.bindFlags & gpu::eBindUnorderedAccess) {
            gpu::UnorderedAccessViewDesc u;
            u.dimension = gpu::ViewDimension::Buffer;
            u.numElements = count;
            // Gives the view the hidden counter that shaders use to append and consume records.
            u.flags = gpu::eUavFlagCounter;
            uav = device->createUnorderedAccessView(buffer, &u);
        }
        // A missing unordered-access view counts as a failure only if the usage asked for one.
        if (!srv || ((desc.bindFlags & gpu::eBindUnorderedAccess) && !uav)) {
            release();
            return false;
        }
        elementCount = count;
        return true;
    }

    // Can be called repeatedly; create also uses it to undo a partial setup.
    void release() {
        srv.reset();
        uav.reset();
        buffer.reset();
        elementCount = 0;
    }

    uint32_t getCount() const { return elementCount; }
    gpu::Buffer* getBuffer() const { return buffer.get(); }

private:
    std::shared_ptr<gpu::Buffer> buffer;
    uint32_t elementCount = 0;
};
