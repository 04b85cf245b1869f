/*
 * Creates the fixed set of samplers and keeps the tables that shader compiles share. The
 * constructor builds the samplers from samplerDesc and binds them, but only when a device exists
 * and creation succeeds. Text for the compiler comes from appendPreamble, which joins the stored
 * defines with declarations whose registers match the slots bindSamplers fills. The define,
 * variable and empty view methods take one recursive mutex, so a thread that already holds it
 * through lock() can still call them.
 */
#include "render/ShaderManager.h"

#include <cfloat>

#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "render/ConstantBuffer.h"
#include "render/D3DGlobals.h"
#include "render/ShaderVariable.h"

// The position is the register: entry i is declared at s<i>, described by case i of samplerDesc
// and bound to slot i, so a reorder has to change all of these together.
const char* const ShaderManager::kSamplerNames[kSamplerCount] = {
    "PointSampler",  "BilinearSampler",       "TrilinearSampler", "CustomSampler",
    "SpriteSampler", "TrilinearSamplerClamp", "ComparisonSampler"};

ShaderManager::ShaderManager(int textureFilter) {
    if (d3dGlobals->device && createSamplers(textureFilter))
        bindSamplers();
}

ShaderManager::~ShaderManager() {
    for (auto& s : samplers)
        s.reset();
    // The map holds owning raw pointers, so each buffer is released while it still exists and then
    // deleted.
    for (auto& [name, buffer] : sharedConstantBuffers) {
        buffer->release(true);
        delete buffer;
    }
    sharedConstantBuffers.clear();
    sharedVariables.clear();
}

gpu::SamplerDesc ShaderManager::samplerDesc(int index, int textureFilter) {
    using gpu::AddressMode;
    using gpu::ComparisonFunc;
    using gpu::Filter;
    gpu::SamplerDesc d;
    d.addressW = AddressMode::Clamp;
    d.mipLodBias = 0.0f;
    d.borderColor[0] = 1;
    d.borderColor[1] = d.borderColor[2] = d.borderColor[3] = 0;
    d.minLod = 0.0f;
    d.maxLod = FLT_MAX;
    d.maxAnisotropy = 1;
    // U and V repeat unless a case below switches them to clamp; W clamps for every index.
    AddressMode uv = AddressMode::Wrap;
    switch (index) {
        case 0:
            d.filter = Filter::MinMagMipPoint;
            d.comparison = ComparisonFunc::Always;
            break;
        case 1:
            d.filter = Filter::MinMagLinearMipPoint;
            d.comparison = ComparisonFunc::LessEqual;
            break;
        case 2:
            d.filter = Filter::MinMagMipLinear;
            d.comparison = ComparisonFunc::LessEqual;
            break;
        case 3:
            d.comparison = ComparisonFunc::Always;
            // Only this sampler depends on textureFilter. Values without a case, such as 1 or a
            // negative number, get linear filtering within a mip level and point selection between
            // levels.
            switch (textureFilter) {
                case 0:
                    d.filter = Filter::MinMagPointMipLinear;
                    break;
                case 2:
                    d.filter = Filter::MinMagMipLinear;
                    break;
                case 3:
                case 4:
                case 5:
                case 6:
                    d.filter = Filter::Anisotropic;
                    // Values 3 to 6 give 2, 4, 8 and 16 samples: for 5, the shift is 5 - 2 = 3 and
                    // 1 << 3 = 8.
                    d.maxAnisotropy = 1u << (textureFilter - 2);
                    break;
                default:
                    d.filter = Filter::MinMagLinearMipPoint;
                    break;
            }
            break;
        case 4:
            d.filter = Filter::MinMagLinearMipPoint;
            uv = AddressMode::Clamp;
            d.comparison = ComparisonFunc::Always;
            break;
        case 5:
            d.filter = Filter::MinMagMipLinear;
            uv = AddressMode::Clamp;
            d.comparison = ComparisonFunc::LessEqual;
            break;
        // Index 6 lands here. Its comparison filter matches the SamplerComparisonState type that
        // samplerDeclarations writes for the same index.
        default:
            d.filter = Filter::ComparisonMinMagLinearMipPoint;
            d.comparison = ComparisonFunc::LessEqual;
            break;
    }
    d.addressU = d.addressV = uv;
    return d;
}

std::vector<std::string> ShaderManager::samplerDeclarations() {
    std::vector<std::string> lines;
    for (int i = 0; i < kSamplerCount; ++i)
        lines.push_back(std::string(i == 6 ? "SamplerComparisonState " : "SamplerState ") + kSamplerNames[i] +
                        " : register(s" + std::to_string(i) + ");");
    return lines;
}

bool ShaderManager::createSamplers(int textureFilter) {
    for (int i = 0; i < kSamplerCount; ++i) {
        samplers[i] = d3dGlobals->device->createSamplerState(samplerDesc(i, textureFilter));
        // The first failure stops the loop: samplers made so far are kept, later entries stay
        // null, and the constructor skips binding.
        if (!samplers[i]) {
            DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelRendering, ePriorityCritical,
                                                              "Failed to create texture sampler!");
            return false;
        }
    }
    return true;
}

void ShaderManager::bindSamplers() {
    if (!d3dGlobals->context)
        return;
    gpu::SamplerState* list[kSamplerCount];
    for (int i = 0; i < kSamplerCount; ++i)
        list[i] = samplers[i].get();
    // Every stage gets the same list from slot 0, so one set of declarations holds whichever stage
    // a shader is compiled for.
    for (gpu::Stage s : {gpu::Stage::Vertex, gpu::Stage::Geometry, gpu::Stage::Pixel, gpu::Stage::Compute})
        d3dGlobals->context->setSamplers(s, 0, kSamplerCount, list);
}

// Adds or replaces a define. The name is trimmed before the lookup, so " FOO " and "FOO" share one
// entry, while the value is stored as given; a blank name is ignored.
void ShaderManager::setDefine(const std::string& name, const std::string& value) {
    std::wstring w = toWide(name);
    trim(w);
    if (w.empty())
        return;
    std::string key = toNarrow(w);
    std::lock_guard<std::recursive_mutex> lock(servicesMutex);
    for (auto& d : defines) {
        if (d.first == key) {
            // Replacing in place keeps the define's original position in the preamble.
            d.second = value;
            return;
        }
    }
    defines.emplace_back(key, value);
}

// Appends to lines without clearing them, defines first in insertion order, then the sampler
// declarations.
void ShaderManager::appendPreamble(std::vector<std::string>& lines) {
    std::lock_guard<std::recursive_mutex> lock(servicesMutex);
    for (const auto& [name, value] : defines)
        lines.push_back("#define " + name + " " + value);
    for (const std::string& s : samplerDeclarations())
        lines.push_back(s);
}

// Returns null for an unknown name without adding an entry. The lock covers the lookup only, not
// later use of the pointer.
ShaderVariable* ShaderManager::getSharedVariable(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(servicesMutex);
    auto it = sharedVariables.find(name);
    return it == sharedVariables.end() ? nullptr : it->second;
}

// Only ever grows the table: new entries are null, and a smaller count changes nothing. Growth can
// move the storage, so a pointer from data() must be fetched again afterwards.
void ShaderManager::growEmptyViews(size_t count) {
    std::lock_guard<std::recursive_mutex> lock(servicesMutex);
    if (emptyViews.size() < count)
        emptyViews.resize(count, nullptr);
}
