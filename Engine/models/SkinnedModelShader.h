#pragma once
#include "core/System.h"
#include "models/ModelInstance.h"
#include "render/D3DObject.h"
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

class AnimatedModel;
class DynamicMesh;
class Renderer;
class Shader;
class ShaderPass;
class ShaderVariable;
template <typename View>
struct ResourceCell;
namespace gpu {
class ShaderResourceView;
}

// The shader side of the skinned and the morph model renderers: both shaders
// declare the same model constants and maps (Shaders/skinning.hlsl) and draw
// one object at a time with its bone palette, in held mode over everything
// with depth test always.
class SkinnedModelShader : public D3DObject, public System {
public:
    explicit SkinnedModelShader(Renderer& renderer);
    ~SkinnedModelShader() override;
    SkinnedModelShader(const SkinnedModelShader&) = delete;
    SkinnedModelShader& operator=(const SkinnedModelShader&) = delete;

    // Loads the shader and looks up its first passCount passes and the model
    // constants; false without content, shader or any of the passes.
    bool load(const char* path, size_t passCount);
    Shader* get() const { return shader; }
    // Null past the passes loaded.
    ShaderPass* pass(size_t index) const { return index < passes.size() ? passes[index] : nullptr; }

    // Binds the mesh's diffuse and glow maps, takes the group's offset and
    // scale from its first model and the camera and view distance of the
    // frame, and in held mode turns the depth test to always.
    void beginGroup(const DynamicMesh& mesh, const AnimatedModel& first, bool heldMode);
    // Puts the depth test back after a held group.
    void endGroup();
    // Sets the object's place relative to the camera, its rotation, scale
    // and bone palette; false, with nothing set, when it lies beyond the view
    // distance.
    bool placeObject(const ModelInstance& object, const AnimatedModel& model);
    // Sets the submesh's diffuse and glow texture indices.
    void setSubmeshMaps(const AnimatedModel& model, int submesh);

private:
    Renderer& renderer;
    Shader* shader = nullptr;
    std::vector<ShaderPass*> passes;
    ShaderVariable *position = nullptr, *scale = nullptr, *rotation = nullptr, *transforms = nullptr,
                   *diffuseIndices = nullptr, *glowIndices = nullptr, *textured = nullptr;
    ResourceCell<gpu::ShaderResourceView>*diffuseMaps = nullptr, *glowMaps = nullptr;
    glm::dvec3 camera{0.0};
    int64_t viewDistance = 0;
    glm::vec3 groupOffset{0.0f};
    float groupScale = 1.0f;
    bool held = false;
};
