/*
 * Fronts one compiled program and hands out its passes, variables and cells by position or name.
 * Loading compiles into a separate program first and swaps it in only on success, so what callers
 * looked up survives a reload. A name the program lacks yields a placeholder for a variable but
 * null for a cell, and without a program both yield null.
 */
#include "render/Shader.h"

#include "core/DebugOutput.h"
#include "render/ConstantBuffer.h"
#include "core/EngineGlobals.h"
#include "render/ShaderCompiler.h"
#include "render/ShaderManager.h"
#include "render/ShaderProgram.h"
#include "render/ShaderVariable.h"

Shader::Shader() = default;
Shader::~Shader() = default;

// Returns 0 on success and 1 on failure. loadedFlag tells whether this compile worked, not whether
// an earlier program is still in place.
int Shader::loadFromFile(const std::string& path, bool& loadedFlag, int64_t&) {
    ShaderCompiler compiler;
    std::unique_ptr<ShaderProgram> compiled = compiler.compile(path);
    loadedFlag = compiled != nullptr;
    if (!compiled) {
        // A failed recompile keeps the earlier program drawing: its handles stay valid.
        return 1;
    }
    if (program) {
        // A reload: the handles the renderers took keep working, now on the new program.
        std::unique_lock<std::recursive_mutex> lock;
        if (ShaderManager* manager = EngineGlobals::getInstance()->shaderManager)
            lock = std::unique_lock<std::recursive_mutex>(manager->lock());
        // Must come before the assignment below, which destroys the old program that the handles
        // are taken from.
        compiled->adoptHandles(*program);
        program = std::move(compiled);
        return 0;
    }
    program = std::move(compiled);
    return 0;
}

// Decides nothing about the file itself: it sets compareTime for the caller and returns false.
bool Shader::shouldReload(bool& compareTime) {
    compareTime = true;
    return false;
}

ShaderPass* Shader::getPass(size_t index) const {
    return program && index < program->passList.size() ? program->passList[index] : nullptr;
}

size_t Shader::getPassCount() const {
    return program ? program->passList.size() : 0;
}

ShaderVariable* Shader::getConstantBufferVariable(const std::string& name) {
    if (!program)
        return nullptr;
    // Cell threads look up foliage variables while others may add placeholders.
    std::unique_lock<std::recursive_mutex> lock;
    // Without a manager the lock stays empty and the lookup runs unguarded.
    if (ShaderManager* manager = EngineGlobals::getInstance()->shaderManager)
        lock = std::unique_lock<std::recursive_mutex>(manager->lock());
    auto it = program->variables.find(name);
    if (it != program->variables.end())
        return it->second;
    DebugOutput::getInstance()->printChannelPriorityA(
        eDebugChannelRendering, ePriorityWarning,
        "Getting nonexistant constant buffer variable '%s' from shader '%s'.\n", name.c_str(), getPath().c_str());
    // Filed under a running number: no HLSL identifier starts with a digit, so a later lookup by
    // name cannot take it for a real variable. The name asked for is not remembered, so asking
    // again logs again and makes another placeholder.
    auto* placeholder = new ShaderVariable();
    program->variables[std::to_string(program->placeholderCounter++)] = placeholder;
    return placeholder;
}

SRVCell* Shader::getSRVVariable(const std::string& name) {
    if (program) {
        auto it = program->srvCells.find(name);
        if (it != program->srvCells.end())
            return it->second.get();
    }
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelRendering, ePriorityWarning,
                                                      "Getting nonexistant SRV variable '%s' from shader '%s'.\n",
                                                      name.c_str(), getPath().c_str());
    return nullptr;
}

UAVCell* Shader::getUAVVariable(const std::string& name) {
    if (program) {
        auto it = program->uavCells.find(name);
        if (it != program->uavCells.end())
            return it->second.get();
    }
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelRendering, ePriorityWarning,
                                                      "Getting nonexistant UAV variable '%s' from shader '%s'.\n",
                                                      name.c_str(), getPath().c_str());
    return nullptr;
}

void Shader::commitConstantBuffers() {
    if (!program)
        return;
    for (auto& [name, buffer] : program->constantBuffers)
        if (buffer->changed)
            buffer->commit();
}
