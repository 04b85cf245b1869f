#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/ShaderPass.h"

namespace gpu {
class ShaderStage;
class InputLayout;
}
class ConstantBuffer;
class ShaderVariable;

// What a compiled shader file holds: passes, stage objects, layouts, constant
// buffers, variables and resource cells by name. Owned by its Shader.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    // Releases everything but the shared constant buffers and their handles.
    ~ShaderProgram();

    std::vector<ShaderPass*> passList;
    std::map<std::string, ShaderPass*> passes;
    std::vector<std::shared_ptr<gpu::ShaderStage>> stages;
    std::vector<std::shared_ptr<gpu::InputLayout>> inputLayouts;
    std::map<std::string, ConstantBuffer*> constantBuffers;
    std::map<std::string, ShaderVariable*> variables;
    std::map<std::string, std::unique_ptr<SRVCell>> srvCells;
    std::map<std::string, std::unique_ptr<UAVCell>> uavCells;
    int placeholderCounter = 0;
};
