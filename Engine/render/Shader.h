#pragma once
#include <memory>
#include <string>

#include "core/Content.h"
#include "core/System.h"
#include "render/D3DObject.h"
#include "render/ShaderPass.h"

class ShaderProgram;
class ShaderVariable;

// A shader source file compiled when loaded (ContentManager::load<Shader>).
class Shader : public Content, public D3DObject, public System {
public:
    // The existence test is made only when the caller asks for it.
    static constexpr bool kTestExistence = false;
    Shader();
    ~Shader() override;
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    // The program stays until the shader is deleted: holders keep its passes,
    // variables and cells, and a reload moves them onto the recompiled program.
    void unload() override {}
    // A newer file recompiles ("Reload Assets") in place.
    bool shouldReload(bool& compareTime) override;

    // The pass at that position of the "passes" block, or none.
    ShaderPass* getPass(size_t index) const;
    size_t getPassCount() const;
    // Missing names log a warning: an empty handle (variables) or none (cells).
    ShaderVariable* getConstantBufferVariable(const std::string& name);
    SRVCell* getSRVVariable(const std::string& name);
    UAVCell* getUAVVariable(const std::string& name);
    // Uploads every changed constant buffer of the program.
    void commitConstantBuffers();

    ShaderProgram* getProgram() const { return program.get(); }

private:
    std::unique_ptr<ShaderProgram> program;
};
