#pragma once
#include "core/System.h"
#include "models/ModelInstance.h"
#include "render/D3DObject.h"
#include <cstdint>
#include <vector>

class AnimatedModel;
class Renderer;
class Shader;
class ShaderPass;
class ShaderVariable;
template <typename View>
struct ResourceCell;
namespace gpu {
class ShaderResourceView;
}

// Draws skinned models one object at a time with their bone matrices. In
// held mode (items and hands in front of the camera) the group is drawn
// over everything with depth test always.
class AnimatedModelRenderer : public D3DObject, public System {
public:
    explicit AnimatedModelRenderer(Renderer& renderer);
    ~AnimatedModelRenderer() override;

    bool initialize();
    void render(const std::vector<ModelInstance>& group, bool heldMode);

    // Draw calls of the frame so far (the caller resets it).
    uint32_t drawCalls = 0;

private:
    Renderer& renderer;
    Shader* shader = nullptr;
    ShaderPass* passes[3] = {nullptr, nullptr, nullptr};
    ShaderVariable *position = nullptr, *scale = nullptr, *rotation = nullptr, *transforms = nullptr,
                   *diffuseIndices = nullptr, *normalIndices = nullptr, *specularIndices = nullptr,
                   *glowIndices = nullptr, *textured = nullptr;
    ResourceCell<gpu::ShaderResourceView>*diffuseMaps = nullptr, *normalMaps = nullptr, *glowMaps = nullptr;
};
