#include "render/ShaderProgram.h"

#include <set>

#include "render/ConstantBuffer.h"
#include "render/ShaderVariable.h"

ShaderProgram::~ShaderProgram() {
    for (ShaderPass* pass : passList)
        delete pass;
    passList.clear();
    passes.clear();
    srvCells.clear();
    uavCells.clear();
    // Handles of shared buffers belong to the ShaderManager.
    std::set<ShaderVariable*> owned;
    for (auto& [name, variable] : variables)
        if (!variable->getBuffer() || !variable->getBuffer()->shared)
            owned.insert(variable);
    for (ShaderVariable* v : owned)
        delete v;
    variables.clear();
    for (auto& [name, buffer] : constantBuffers) {
        if (buffer->shared)
            continue;
        buffer->release(false);
        delete buffer;
    }
    constantBuffers.clear();
    stages.clear();
    inputLayouts.clear();
}
