/*
 * Turns one HLSL entry point into GLSL 4.50 text and its reflection. translate has glslang produce
 * SPIR-V, corrects image formats in the words, lets Reflector work on them through SPIRV-Cross,
 * and then generates the text, which two string passes adjust for vertex stages. Reflector reads
 * registers, names and semantics and then overwrites them with GL bindings, stage names and shared
 * locations, so each register must be read before its rebind, and all of this must precede
 * glsl.compile(). The binding table is the caller's and carries numbers from one stage to the
 * next.
 */
#include "Platform/GL/HlslTranslator.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <cctype>
#include <mutex>
#include <set>
#include <unordered_map>

namespace gpu {

namespace {
// Binding ranges glslang gives the HLSL register classes, so that the
// register of every resource can be read back from its binding.
constexpr unsigned kShiftSampler = 100, kShiftUbo = 200, kShiftUav = 300;

// Guards frontEndReady and the whole glslang run in frontEnd; the SPIRV-Cross work in translate
// happens outside it.
std::mutex frontEndMutex;
bool frontEndReady = false;

std::string upper(std::string s) {
    // The cast matters: toupper is undefined for the negative values that bytes above 127 can have
    // as plain char.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Write-only storage images come out of the front end as rgba32f, which drops
// writes into other formats: such images get the Unknown format (GLSL's
// format-less writeonly image). Images that are read keep their format.
void patchWriteOnlyImageFormats(std::vector<uint32_t>& words) {
    // A SPIR-V module opens with a five-word header, so instructions start at word 5.
    if (words.size() < 5)
        return;
    std::unordered_map<uint32_t, uint32_t> resultType;     // OpLoad result -> type
    std::unordered_map<uint32_t, uint32_t> pointerTarget;  // pointer type -> pointee
    std::unordered_map<uint32_t, uint32_t> variableType;   // variable -> pointer type
    // Image type ids that some instruction reads from, either by OpImageRead or through the
    // pointer an atomic uses.
    std::set<uint32_t> readTypes;
    std::vector<size_t> imageTypes;
    for (size_t i = 5; i < words.size();) {
        // An instruction's first word holds its length in words in the upper half, itself
        // included, and the opcode in the lower half: 0x0004003D is a four-word OpLoad (61).
        uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        // A zero length would loop forever and a length past the end would read outside the
        // vector. Either leaves the module unchanged, because nothing is patched until both passes
        // are done.
        if (count == 0 || i + count > words.size())
            return;
        switch (op) {
            case 25:  // OpTypeImage: result, sampled type, dim, depth, arrayed, ms, sampled, format
                // A sampled operand of 2 marks a storage image; sampled textures carry 1 and are
                // left alone.
                if (count >= 9 && words[i + 7] == 2)
                    imageTypes.push_back(i);
                break;
            case 32:  // OpTypePointer: result, storage, type
                if (count >= 4)
                    pointerTarget[words[i + 1]] = words[i + 3];
                break;
            case 59:  // OpVariable: type, result
                if (count >= 3)
                    variableType[words[i + 2]] = words[i + 1];
                break;
            case 61:  // OpLoad: type, result, pointer
                if (count >= 4)
                    resultType[words[i + 2]] = words[i + 1];
                break;
            default:
                break;
        }
        i += count;
    }
    // The second pass needs the finished maps to trace an image id back to its type. Lengths were
    // checked in the first pass, so they are not checked again.
    for (size_t i = 5; i < words.size();) {
        uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        if (op == 98 && count >= 5) {  // OpImageRead: type, result, image
            // OpImageRead names the loaded image, so the type of that OpLoad result is the image
            // type.
            auto it = resultType.find(words[i + 3]);
            if (it != resultType.end())
                readTypes.insert(it->second);
        } else if (op == 60 && count >= 4) {  // OpImageTexelPointer: type, result, image pointer
            // An atomic names the image variable and not a loaded value, so the type takes two
            // steps: variable to pointer type, then pointer type to pointee.
            auto v = variableType.find(words[i + 3]);
            if (v != variableType.end()) {
                auto p = pointerTarget.find(v->second);
                if (p != pointerTarget.end())
                    readTypes.insert(p->second);
            }
        }
        i += count;
    }
    // The decision is made per type and not per variable: images of the same type share one type
    // id, so a single read keeps the format for all of them. Word 8 is the format, and 0 is
    // Unknown.
    for (size_t at : imageTypes)
        if (!readTypes.count(words[at + 1]))
            words[at + 8] = 0;
}

// A vertex stage that picks its layer (SV_RenderTargetArrayIndex) needs the
// extension that lets vertex shaders write gl_Layer.
std::string enableVertexLayerOutput(const std::string& glsl) {
    // Nothing is added when the text does not use gl_Layer or already names the extension.
    if (glsl.find("gl_Layer") == std::string::npos ||
        glsl.find("GL_ARB_shader_viewport_layer_array") != std::string::npos)
        return glsl;
    // GLSL wants #extension lines ahead of other code and #version before everything, so the new
    // line goes directly after the first one.
    size_t version = glsl.find('\n');
    if (glsl.rfind("#version", 0) != 0 || version == std::string::npos)
        return glsl;
    return glsl.substr(0, version + 1) + "#extension GL_ARB_shader_viewport_layer_array : require\n" +
           glsl.substr(version + 1);
}

// GL's vertex id includes an indexed draw's base vertex; the engine's does
// not. The context sets the uniform to the base vertex of indexed draws.
std::string countVertexIdsFromTheBaseVertex(const std::string& glsl) {
    if (glsl.find("gl_VertexID") == std::string::npos)
        return glsl;
    std::string out;
    size_t at = 0, header = 0;
    // Declarations go after #version and any #extension lines.
    while (at < glsl.size() && glsl[at] == '#') {
        size_t end = glsl.find('\n', at);
        if (end == std::string::npos)
            break;
        at = header = end + 1;
    }
    out = glsl.substr(0, header) + "uniform int " + std::string(kBaseVertexUniform) + ";\n";
    // Each use becomes a parenthesised difference, so gl_VertexID * 2 turns into (gl_VertexID -
    // vorrickBaseVertex) * 2 and keeps its meaning. With base vertex 100, GL's ids 100, 101, 102
    // read as 0, 1, 2.
    for (size_t i = header; i < glsl.size();) {
        size_t found = glsl.find("gl_VertexID", i);
        if (found == std::string::npos) {
            out += glsl.substr(i);
            break;
        }
        out += glsl.substr(i, found - i) + "(gl_VertexID - " + kBaseVertexUniform + ")";
        // 11 is the length of "gl_VertexID".
        i = found + 11;
    }
    return out;
}

// GL merges same-named blocks and uniforms of a program's stages into one
// binding; the stage's own name keeps its bindings apart.
std::string perStage(Stage stage, const std::string& name) {
    // The order must match the values of Stage: a block "Light" in the pixel stage, number 2,
    // becomes "Light_pixelStage".
    static const char* const kTags[kStageCount] = {"vertexStage", "geometryStage", "pixelStage", "computeStage"};
    return name + "_" + kTags[int(stage)];
}

// An empty profile and any letter other than v, g and p end up as compute; HlslCompiler::compile
// turns such profiles away before sending a request.
EShLanguage languageOf(const std::string& profile, Stage& stage) {
    char c = profile.empty() ? 0 : profile[0];
    switch (c) {
        case 'v':
            stage = Stage::Vertex;
            return EShLangVertex;
        case 'g':
            stage = Stage::Geometry;
            return EShLangGeometry;
        case 'p':
            stage = Stage::Pixel;
            return EShLangFragment;
        default:
            stage = Stage::Compute;
            return EShLangCompute;
    }
}

// HLSL to SPIR-V. The optimizer legalizes what HLSL allows and GL does not
// (resources passed around in locals, unused buffers whose layouts GL cannot
// express) and leaves out what the entry point does not use, as a Direct3D
// compiler does.
bool frontEnd(const std::string& source, const std::string& entryPoint, EShLanguage lang, std::vector<uint32_t>& spirv,
              std::string& errors) {
    std::lock_guard<std::mutex> lock(frontEndMutex);
    // glslang has to be initialised before the first parse, and once per process is enough. The
    // lock above makes a plain bool sufficient.
    if (!frontEndReady) {
        glslang::InitializeProcess();
        frontEndReady = true;
    }
    glslang::TShader shader(lang);
    const char* text = source.c_str();
    shader.setStrings(&text, 1);
    shader.setEntryPoint(entryPoint.c_str());
    // setEntryPoint names the entry point in the SPIR-V, setSourceEntryPoint the HLSL function to
    // take; both use the same name.
    shader.setSourceEntryPoint(entryPoint.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, lang, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes the front end record HLSL semantics as decorations. Without them semanticOf returns
    // empty strings, vertex inputs lose their names and placeVarying has nothing to match stages
    // by.
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    // HLSL inputs and outputs carry semantics but no locations; this assigns the locations that
    // vertexInput reads later.
    shader.setAutoMapLocations(true);
    // With these shifts s2 arrives as binding 102, b2 as 202 and u2 as 302, while t2 stays 2
    // because textures get no shift. Register numbers therefore have to stay below 100 for the
    // ranges not to overlap.
    shader.setShiftBinding(glslang::EResSampler, kShiftSampler);
    shader.setShiftBinding(glslang::EResUbo, kShiftUbo);
    shader.setShiftBinding(glslang::EResUav, kShiftUav);
    shader.setShiftBinding(glslang::EResImage, kShiftUav);
    auto messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        errors = shader.getInfoLog();
        return false;
    }
    // Declared after shader so that it is destroyed first, which glslang requires of a program and
    // its shaders.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        errors = program.getInfoLog();
        return false;
    }
    glslang::SpvOptions options;
    options.generateDebugInfo = false;
    options.disableOptimizer = false;
    options.optimizeSize = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(lang), spirv, &logger, &options);
    std::string messagesText = logger.getAllMessages();
    // Logged messages alone are not a failure; only an empty module is, and then they become the
    // error text.
    if (spirv.empty()) {
        errors = messagesText.empty() ? "the front end produced no code" : messagesText;
        return false;
    }
    return true;
}

// Reads what the engine needs from the compiled stage and gives every
// resource its GL binding from the file's binding table.
class Reflector {
public:
    // Keeps references only, so the compiler object, the table and the reflection must outlive it.
    Reflector(spirv_cross::CompilerGLSL& glsl, BindingTable& bindings, Stage stage, StageReflection& r)
        : glsl(glsl), bindings(bindings), stage(stage), r(r) {}

    void run() {
        spirv_cross::ShaderResources res = glsl.get_shader_resources();
        constantBuffers(res);
        storageBuffers(res);
        storageImages(res);
        textures(res);
        combinedSamplers();
        stageInputs(res);
        // Pixel outputs are left out because their locations are render target numbers, not
        // varyings to be matched with another stage.
        if (stage != Stage::Pixel)
            for (const spirv_cross::Resource& o : res.stage_outputs)
                placeVarying(o.id, semanticOf(o.id), glsl.get_type(o.type_id), false);
        if (stage == Stage::Compute)
            for (int i = 0; i < 3; ++i)
                r.threadGroup[i] = glsl.get_execution_mode_argument(spv::ExecutionModeLocalSize, uint32_t(i));
    }

private:
    uint32_t bindingOf(spirv_cross::ID id) const { return glsl.get_decoration(id, spv::DecorationBinding); }
    // 301 with a shift of 300 gives 1, while a binding below the shift passes unchanged.
    // storageBuffers relies on this: it applies the u# shift to read-only buffers as well, whose
    // t# registers were never shifted.
    static uint32_t registerOf(uint32_t binding, unsigned shift) {
        return binding >= shift ? binding - shift : binding;
    }
    // GL has one binding space per kind and no descriptor sets.
    void rebind(spirv_cross::ID id, uint32_t binding) {
        glsl.set_decoration(id, spv::DecorationBinding, binding);
        glsl.unset_decoration(id, spv::DecorationDescriptorSet);
    }
    std::string nameOf(const spirv_cross::Resource& resource) const {
        std::string n = glsl.get_name(resource.id);
        return n.empty() ? resource.name : n;
    }
    std::string semanticOf(spirv_cross::ID id) const {
        return glsl.get_decoration_string(id, spv::DecorationHlslSemanticGOOGLE);
    }

    void constantBuffers(const spirv_cross::ShaderResources& res) {
        for (const spirv_cross::Resource& ub : res.uniform_buffers) {
            ReflectedConstantBuffer cb;
            // The HLSL name of a cbuffer sits on the block type, so the variable's name is just
            // the fallback.
            cb.name = glsl.get_name(ub.base_type_id);
            if (cb.name.empty())
                cb.name = nameOf(ub);
            cb.slot = registerOf(bindingOf(ub.id), kShiftUbo);
            const spirv_cross::SPIRType& type = glsl.get_type(ub.base_type_id);
            cb.size = uint32_t(glsl.get_declared_struct_size(type));
            for (uint32_t i = 0; i < type.member_types.size(); ++i) {
                ReflectedVariable v;
                v.name = glsl.get_member_name(ub.base_type_id, i);
                v.offset = glsl.type_struct_member_offset(type, i);
                v.size = uint32_t(glsl.get_declared_struct_member_size(type, i));
                cb.variables.push_back(v);
            }
            cb.binding = bindings.uniformBuffer(stage, cb.name);
            // GL matches uniform blocks by block name, which is the type's name here, so the type
            // is renamed. cb.name keeps the HLSL name for the engine's lookups.
            glsl.set_name(ub.base_type_id, perStage(stage, cb.name));
            rebind(ub.id, cb.binding);
            r.constantBuffers.push_back(std::move(cb));
        }
    }

    void storageBuffers(const spirv_cross::ShaderResources& res) {
        for (const spirv_cross::Resource& sb : res.storage_buffers) {
            ReflectedResource rr;
            rr.name = nameOf(sb);
            // The read-only mark can sit on the block's members instead of the variable, and
            // get_buffer_block_flags takes both into account.
            bool readOnly = glsl.get_buffer_block_flags(sb.id).get(spv::DecorationNonWritable);
            rr.kind = readOnly ? ResourceKind::StructuredBuffer : ResourceKind::RWStructuredBuffer;
            rr.slot = registerOf(bindingOf(sb.id), kShiftUav);
            const spirv_cross::SPIRType& type = glsl.get_type(sb.base_type_id);
            // A structured buffer arrives as a block whose first member is an array of records, so
            // that array's stride is the record size. For any other shape the stride stays 0.
            if (!type.member_types.empty()) {
                const spirv_cross::SPIRType& member = glsl.get_type(type.member_types[0]);
                if (!member.array.empty())
                    rr.stride = glsl.type_struct_member_array_stride(type, 0);
            }
            rr.binding = bindings.storageBuffer(stage, rr.name);
            glsl.set_name(sb.base_type_id, perStage(stage, rr.name));
            rebind(sb.id, rr.binding);
            r.resources.push_back(rr);
        }
    }

    // Buffers and images share the u# registers in HLSL but have separate binding points in GL.
    // Each kind has its own number space in the table, so a buffer in u0 and an image in u1 can
    // both end up at binding 0.
    void storageImages(const spirv_cross::ShaderResources& res) {
        for (const spirv_cross::Resource& img : res.storage_images) {
            ReflectedResource rr;
            rr.name = nameOf(img);
            rr.kind = ResourceKind::RWTexture;
            rr.slot = registerOf(bindingOf(img.id), kShiftUav);
            rr.arrayed = glsl.get_type(img.type_id).image.arrayed;
            rr.binding = bindings.image(stage, rr.name);
            glsl.set_name(img.id, perStage(stage, rr.name));
            rebind(img.id, rr.binding);
            r.resources.push_back(rr);
        }
    }

    void textures(const spirv_cross::ShaderResources& res) {
        for (const spirv_cross::Resource& img : res.separate_images) {
            ReflectedResource rr;
            rr.name = nameOf(img);
            rr.kind = ResourceKind::Texture;
            // No shift to undo for textures. The binding is left as it is because combinedSamplers
            // still reads the register from it, and rr.binding stays 0 since the texture units
            // belong to the combined samplers.
            rr.slot = bindingOf(img.id);
            rr.arrayed = glsl.get_type(img.type_id).image.arrayed;
            r.resources.push_back(rr);
        }
    }

    // Each (texture, sampler) pair the code uses becomes one GLSL sampler
    // with its own texture unit; texel fetches pair with no sampler.
    void combinedSamplers() {
        spirv_cross::VariableID dummy = glsl.build_dummy_sampler_for_combined_images();
        glsl.build_combined_image_samplers();
        for (const spirv_cross::CombinedImageSampler& c : glsl.get_combined_image_samplers()) {
            CombinedSampler cs;
            cs.textureSlot = bindingOf(c.image_id);
            std::string samplerName = "fetch";
            if (c.sampler_id != dummy) {
                cs.samplerSlot = int32_t(registerOf(bindingOf(c.sampler_id), kShiftSampler));
                samplerName = glsl.get_name(c.sampler_id);
            }
            // A texture "albedo" used with sampler "linearClamp" gives cs_albedo_linearClamp, and
            // fetched directly cs_albedo_fetch. These are two names and so two texture units for
            // the same t# register.
            cs.name = "cs_" + glsl.get_name(c.image_id) + "_" + samplerName;
            cs.unit = bindings.textureUnit(stage, cs.name);
            glsl.set_name(c.combined_id, perStage(stage, cs.name));
            rebind(c.combined_id, cs.unit);
            r.samplers.push_back(cs);
        }
    }

    void stageInputs(const spirv_cross::ShaderResources& res) {
        for (const spirv_cross::Resource& in : res.stage_inputs) {
            std::string semantic = semanticOf(in.id);
            const spirv_cross::SPIRType& type = glsl.get_type(in.type_id);
            if (stage == Stage::Vertex) {
                vertexInput(in.id, semantic, type);
                continue;
            }
            // The outer dimension of geometry inputs is per vertex.
            placeVarying(in.id, semantic, type, stage == Stage::Geometry);
        }
    }

    void vertexInput(spirv_cross::ID id, const std::string& semantic, const spirv_cross::SPIRType& type) {
        ReflectedInput ri;
        HlslCompiler::splitSemantic(semantic, ri.semanticName, ri.semanticIndex);
        ri.location = glsl.get_decoration(id, spv::DecorationLocation);
        ri.components = type.vecsize;
        // Every base type other than Int and UInt is reported as float.
        ri.componentType = type.basetype == spirv_cross::SPIRType::Int    ? 'i'
                           : type.basetype == spirv_cross::SPIRType::UInt ? 'u'
                                                                          : 'f';
        // HLSL matrix rows arrive as SPIR-V columns, and each takes a location of its own. A
        // float4x4 with semantic WORLD1 at location 2 becomes four inputs, WORLD1 to WORLD4 at
        // locations 2 to 5, each with 4 components.
        uint32_t rows = type.columns > 1 ? type.columns : 1;
        uint32_t count = (type.array.empty() ? 1 : type.array[0]) * rows;
        for (uint32_t k = 0; k < count; ++k) {
            ReflectedInput e = ri;
            e.semanticIndex += k;
            e.location += k;
            r.inputs.push_back(e);
        }
    }

    // Varyings meet by semantic: one location per semantic in the file.
    void placeVarying(spirv_cross::ID id, const std::string& semantic, const spirv_cross::SPIRType& type,
                      bool perVertex) {
        // Without a semantic there is nothing to match by, so the variable keeps the location it
        // has.
        if (semantic.empty())
            return;
        // Counts the locations to reserve: a matrix of four columns takes 4, and an output array
        // of three float4 takes 3, so the next semantic starts behind them.
        uint32_t count = type.columns > 1 ? type.columns : 1;
        for (size_t d = perVertex ? 1 : 0; d < type.array.size(); ++d)
            count *= type.array[d];
        // "texcoord", "TEXCOORD" and "TEXCOORD0" all become the key "TEXCOORD0", since HLSL
        // ignores case and reads a missing index as 0.
        std::string key = upper(semantic);
        if (!std::isdigit(static_cast<unsigned char>(key.back())))
            key += "0";
        // The first stage to mention a semantic fixes its location and size, and later stages get
        // the same number, whichever order they are compiled in.
        glsl.set_decoration(id, spv::DecorationLocation, bindings.varyingLocation(key, count));
    }

    spirv_cross::CompilerGLSL& glsl;
    BindingTable& bindings;
    Stage stage;
    StageReflection& r;
};
}  // namespace

// On failure out and bindings may already be partly filled, because Reflector writes to them
// before the GLSL is generated. HlslCompiler::compile drops both when ok is false.
bool HlslTranslator::translate(const std::string& source, const std::string& entryPoint, const std::string& profile,
                               const std::string& debugName, BindingTable& bindings, CompiledStage& out,
                               std::string& errors) {
    Stage stage;
    EShLanguage lang = languageOf(profile, stage);
    std::vector<uint32_t> spirv;
    if (!frontEnd(source, entryPoint, lang, spirv, errors))
        return false;
    patchWriteOnlyImageFormats(spirv);

    out = CompiledStage{};
    out.stage = stage;
    out.entryPoint = entryPoint;
    out.debugName = debugName;
    try {
        spirv_cross::CompilerGLSL glsl(std::move(spirv));
        spirv_cross::CompilerGLSL::Options opts;
        opts.version = 450;
        opts.es = false;
        // Plain GL output has no descriptor sets and no separate samplers, which is why Reflector
        // removes the sets and builds the combined samplers before the text is generated.
        opts.vulkan_semantics = false;
        opts.enable_420pack_extension = true;
        glsl.set_common_options(opts);
        Reflector(glsl, bindings, stage, out.reflection).run();
        out.glsl = glsl.compile();
        if (stage == Stage::Vertex)
            out.glsl = countVertexIdsFromTheBaseVertex(enableVertexLayerOutput(out.glsl));
    } catch (const std::exception& e) {
        errors = debugName + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace gpu
