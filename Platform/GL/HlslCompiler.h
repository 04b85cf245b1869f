#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/GL/GpuTypes.h"

// Compiles one HLSL entry point (SM5 profiles) to GLSL 4.50 through glslang's
// HLSL front end and SPIRV-Cross, and reflects what the engine asks of it by
// name: constant buffers with their variables, bound resources with their
// registers, and the vertex inputs.
namespace gpu {

// The uniform through which vertex ids count from an indexed draw's base vertex.
constexpr const char* kBaseVertexUniform = "vorrickBaseVertex";

struct ReflectedVariable {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct ReflectedConstantBuffer {
    std::string name;
    uint32_t slot = 0;                         // the HLSL register (b#)
    uint32_t binding = 0;                      // the GL binding (one per stage and name)
    uint32_t size = 0;                         // bytes, as declared
    std::vector<ReflectedVariable> variables;  // declaration order
};

enum class ResourceKind : uint8_t {
    Texture,             // t#: sampled or fetched texture
    StructuredBuffer,    // t#: read-only storage buffer
    RWStructuredBuffer,  // u#: read-write storage buffer
    RWTexture,           // u#: storage image
};

struct ReflectedResource {
    std::string name;
    ResourceKind kind = ResourceKind::Texture;
    uint32_t slot = 0;     // the HLSL register (t# or u#)
    uint32_t binding = 0;  // SSBO binding or image unit (not for Texture)
    uint32_t stride = 0;   // record stride of structured buffers
    bool arrayed = false;  // texture arrays
};

// A (texture, sampler) pair that SPIRV-Cross combined into one GLSL sampler:
// it owns one texture unit.
struct CombinedSampler {
    std::string name;
    uint32_t textureSlot = 0;
    int32_t samplerSlot = -1;  // -1: texel fetches only, no sampler
    uint32_t unit = 0;
};

struct ReflectedInput {
    std::string semanticName;  // upper case, without the index
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    uint32_t components = 0;   // 1..4
    char componentType = 'f';  // 'f' float, 'i' signed, 'u' unsigned
};

struct StageReflection {
    std::vector<ReflectedConstantBuffer> constantBuffers;
    std::vector<ReflectedResource> resources;
    std::vector<CombinedSampler> samplers;
    std::vector<ReflectedInput> inputs;  // vertex stage only
    uint32_t threadGroup[3] = {1, 1, 1};
};

struct CompiledStage {
    Stage stage = Stage::Vertex;
    std::string entryPoint;
    std::string debugName;  // "file:entry", named in log lines
    std::string glsl;
    StageReflection reflection;
};

// Bindings of one shader file, so that its stages link into one program.
// Constant buffers, storage buffers, images and texture units are bound per
// stage and name: each stage has its own slots, and a stage whose slot is
// empty must not unbind what another stage reads under the same name.
// Varyings meet by semantic: one location per semantic for the whole file.
class BindingTable {
public:
    uint32_t uniformBuffer(Stage stage, const std::string& name) { return assign(uniformBuffers, stage, name); }
    uint32_t storageBuffer(Stage stage, const std::string& name) { return assign(storageBuffers, stage, name); }
    uint32_t image(Stage stage, const std::string& name) { return assign(images, stage, name); }
    uint32_t textureUnit(Stage stage, const std::string& name) { return assign(textureUnits, stage, name); }
    uint32_t varyingLocation(const std::string& semantic, uint32_t count) { return assign(varyings, semantic, count); }

private:
    friend class HlslWire;
    struct Space {
        std::map<std::string, uint32_t> names;
        uint32_t next = 0;
    };
    static uint32_t assign(Space& space, Stage stage, const std::string& name);
    static uint32_t assign(Space& space, const std::string& name, uint32_t count);
    Space uniformBuffers, storageBuffers, images, textureUnits, varyings;
};

class HlslCompiler {
public:
    // profile: "vs_5_0", "gs_5_0", "ps_5_0" or "cs_5_0". Row-major matrices
    // come from the source's preamble. On failure returns false with the
    // front end's messages in errors; never throws and never brings the
    // process down: the compile runs in the compile server (a child
    // process), so a crash or a hang of the front end is a failed shader.
    // Sources known to crash it are refused before that.
    static bool compile(const std::string& source, const std::string& entryPoint, const std::string& profile,
                        const std::string& debugName, BindingTable& bindings, CompiledStage& out, std::string& errors);

    // Text rewrites applied before the front end sees the source (exposed for tests).
    static std::string rewriteSource(const std::string& source);
    // "TEXCOORD3" -> ("TEXCOORD", 3); names in upper case.
    static void splitSemantic(const std::string& semantic, std::string& name, uint32_t& index);
    // A construct the front end is known to crash on, or empty.
    static std::string findCrashingConstruct(const std::string& source, const std::string& profile);
    // Whether the profile names a stage of shader model 5.
    static bool knownProfile(const std::string& profile);
};

}  // namespace gpu
