#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/GL/GpuDevice.h"
#include "core/System.h"
#include "render/D3DObject.h"

class ConstantBuffer;
class ShaderVariable;

// Process-wide shader services: the seven sampler states (s0..s6 of every
// stage), the defines and preamble of every compile, the shared constant
// buffers and their variables.
class ShaderManager : public D3DObject, public System {
public:
    static constexpr int kSamplerCount = 7;
    static const char* const kSamplerNames[kSamplerCount];

    // textureFilter 0..6 picks the custom sampler (s3).
    explicit ShaderManager(int textureFilter = 1);
    ~ShaderManager() override;

    void bindSamplers();
    void setDefine(const std::string& name, const std::string& value);
    void appendPreamble(std::vector<std::string>& lines);
    ShaderVariable* getSharedVariable(const std::string& name);

    // The custom sampler's description for a textureFilter value.
    static gpu::SamplerDesc samplerDesc(int index, int textureFilter);
    static std::vector<std::string> samplerDeclarations();

    // Held while compiling and while changing the tables below.
    std::recursive_mutex& lock() { return servicesMutex; }
    std::map<std::string, ConstantBuffer*> sharedConstantBuffers;
    std::map<std::string, ShaderVariable*> sharedVariables;
    std::vector<void*> emptyViews;
    void growEmptyViews(size_t count);

    gpu::SamplerState* getSampler(int index) const { return samplers[index].get(); }

private:
    bool createSamplers(int textureFilter);
    std::shared_ptr<gpu::SamplerState> samplers[kSamplerCount];
    std::vector<std::pair<std::string, std::string>> defines;  // insertion order
    std::recursive_mutex servicesMutex;
};
