/*
 * Feeds the constants and texture maps of one shader while a caller draws models in groups. load
 * has to succeed first, because the later calls use the variables it looked up. beginGroup then
 * records the camera, view distance, offset and scale that placeObject combines with each object,
 * and setSubmeshMaps picks the texture indices per submesh. endGroup closes the group and undoes
 * the held mode's depth state.
 */
#include "models/SkinnedModelShader.h"
#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "models/AnimatedModel.h"
#include "models/DynamicMesh.h"
#include "render/D3DGlobals.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include <algorithm>
#include <cmath>

namespace {
// The list's entries, cut to what the variable holds.
void setList(ShaderVariable* variable, const std::vector<uint32_t>& list) {
    uint32_t bytes = std::min(uint32_t(list.size() * sizeof(uint32_t)), variable->getSize());
    variable->set(list.data(), bytes);
}

// A submesh without an entry and one with an empty list both give null, so callers have a single
// case to handle.
const std::vector<uint32_t>* listFor(const AnimatedModel& model, int type, int submesh) {
    const auto& map = model.submeshTextures(type);
    auto it = map.find(submesh);
    return it == map.end() || it->second.empty() ? nullptr : &it->second;
}

// The cell offset along each axis, as the distance test reads it.
int64_t cellsAlong(double offset) {
    // Both steps round toward zero: offsets between -32 and 32 give 0, 64.9 gives 2 and -40.5
    // gives -1.
    return int64_t(std::trunc(offset)) / 32;
}
}  // namespace

SkinnedModelShader::SkinnedModelShader(Renderer& renderer) : renderer(renderer) {}

SkinnedModelShader::~SkinnedModelShader() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

bool SkinnedModelShader::load(const char* path, size_t passCount) {
    if (!globals->contentManager)
        return false;
    shader = globals->contentManager->load<Shader>(path, true);
    if (!shader)
        return false;
    passes.resize(passCount);
    for (size_t i = 0; i < passCount; ++i)
        passes[i] = shader->getPass(i);
    position = shader->getConstantBufferVariable("position");
    scale = shader->getConstantBufferVariable("scale");
    rotation = shader->getConstantBufferVariable("rotation");
    transforms = shader->getConstantBufferVariable("m_transforms");
    diffuseIndices = shader->getConstantBufferVariable("diffidxs");
    glowIndices = shader->getConstantBufferVariable("glowidxs");
    textured = shader->getConstantBufferVariable("texturedMaps");
    diffuseMaps = shader->getSRVVariable("DiffuseMaps");
    glowMaps = shader->getSRVVariable("GlowMaps");
    // A pass that was not found stays null in the list and fails the load; the shader itself is
    // kept until the destructor releases it.
    return std::all_of(passes.begin(), passes.end(), [](ShaderPass* p) { return p != nullptr; });
}

void SkinnedModelShader::beginGroup(const DynamicMesh& mesh, const AnimatedModel& first, bool heldMode) {
    TextureArray* diffuse = mesh.textureArray(0);
    TextureArray* glow = mesh.textureArray(2);
    if (diffuseMaps)
        diffuseMaps->view = diffuse ? diffuse->getSRV() : nullptr;
    if (glowMaps)
        glowMaps->view = glow ? glow->getSRV() : nullptr;
    // Bit 0 stands for texture array 0 and bit 2 for array 2, each set when that array has a view:
    // both give 5, array 2 alone gives 4.
    textured->set(uint32_t((diffuse && diffuse->getSRV() ? 1u : 0u) | (glow && glow->getSRV() ? 4u : 0u)));
    held = heldMode;
    gpu::Context* context = d3dGlobals->context;
    if (held)
        context->setDepthStencilState(renderer.getDepthAlwaysState(), 0);
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    camera = renderer.cameraPosition();
    // Without a configuration the limit is the largest 32-bit value, which in practice cuts
    // nothing.
    viewDistance = globals->gameConfig ? globals->gameConfig->viewDistance : INT32_MAX;
    groupOffset = first.getOffset();
    groupScale = first.scale;
}

void SkinnedModelShader::endGroup() {
    if (held)
        d3dGlobals->context->setDepthStencilState(renderer.getDepthWriteState(), 0);
    held = false;
}

bool SkinnedModelShader::placeObject(const ModelInstance& object, const AnimatedModel& model) {
    // Subtracted in double and narrowed to float afterwards, so objects far from the world origin
    // keep their precision near the camera. With a view distance of 10, an offset of 351 gives
    // cell 10 and is drawn, while 352 gives cell 11 and is skipped.
    const glm::dvec3 p = object.position - camera;
    // Signed offsets: only objects far along an axis's positive side are
    // cut, as the terrain streams around the camera anyway.
    if (std::max({cellsAlong(p.x), cellsAlong(p.y), cellsAlong(p.z)}) > viewDistance)
        return false;
    position->set(glm::vec3(p) + object.renderOffset + groupOffset);
    rotation->set(object.rotation);
    scale->set(object.scale * groupScale);
    const std::vector<glm::mat4>& bones = model.getSkinningMatrices();
    // A palette larger than the shader's array is cut to the variable's size, so the write cannot
    // run past it.
    transforms->set(bones.data(), std::min(uint32_t(bones.size() * sizeof(glm::mat4)), transforms->getSize()));
    return true;
}

void SkinnedModelShader::setSubmeshMaps(const AnimatedModel& model, int submesh) {
    // Eight zero indices replace the glow list of the submesh drawn before, which would otherwise
    // stay in the constants.
    static const std::vector<uint32_t> noGlow(8, 0u);
    if (const std::vector<uint32_t>* list = listFor(model, 0, submesh))
        setList(diffuseIndices, *list);
    const std::vector<uint32_t>* glowList = listFor(model, 2, submesh);
    setList(glowIndices, glowList ? *glowList : noGlow);
}
