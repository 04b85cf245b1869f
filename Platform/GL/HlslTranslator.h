#pragma once
#include <string>

#include "Platform/GL/HlslCompiler.h"

namespace gpu {

// The compile itself, in the calling process: glslang's HLSL front end to
// SPIR-V (legalized and optimized), then SPIRV-Cross to GLSL 4.50 with the
// reflection the engine needs. The front end can crash or hang on some
// sources, so the engine runs this in the compile server only
// (HlslCompileServer); the server program calls it.
class HlslTranslator {
public:
    static bool translate(const std::string& source, const std::string& entryPoint, const std::string& profile,
                          const std::string& debugName, BindingTable& bindings, CompiledStage& out,
                          std::string& errors);
};

}  // namespace gpu
