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

    // Takes over the handles holders got from an earlier compile of the same
    // file (passes, variables, resource cells), so they stay valid and reach
    // this program: a pass of the same kind and position gets this program's
    // stages; a variable of the same name points into this program's buffer
    // (keeping its value when the size is unchanged); a cell of the same name
    // keeps its view and is bound by this program's passes. What this program
    // lacks is kept, inert: variables empty, cells unbound, passes without
    // constant buffers. The earlier program is left empty.
    void adoptHandles(ShaderProgram& earlier);

    // Handles of an earlier compile that this program does not use.
    std::vector<ShaderPass*> retiredPasses;
    std::vector<std::unique_ptr<SRVCell>> retiredSrvCells;
    std::vector<std::unique_ptr<UAVCell>> retiredUavCells;
};
