#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GL/GpuDevice.h"
#include "render/D3DObject.h"

class ShaderVariable;

// One shader constant buffer: a CPU copy of the reflected size, uploaded whole
// when changed (Shader::commitConstantBuffers).
class ConstantBuffer : public D3DObject {
public:
    ~ConstantBuffer() override;
    // Returns true when creation failed.
    bool create(uint32_t size);
    void release(bool deleteHandles);
    // Uploads the CPU copy when changed; false when the upload failed (the
    // buffer stays flagged and is tried again).
    bool commit();

    bool changed = false;
    bool shared = false;
    std::shared_ptr<gpu::Buffer> buffer;
    std::vector<uint8_t> data;
    uint32_t size = 0;
    std::vector<ShaderVariable*> variables;
    std::vector<std::string> variableNames;
};
