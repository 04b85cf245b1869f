#pragma once
#include "core/System.h"
#include "models/ModelInstance.h"
#include "render/D3DObject.h"
#include <cstdint>
#include <memory>
#include <vector>

class Renderer;
class Shader;
class ShaderPass;
class ShaderVariable;
template <typename View>
struct ResourceCell;
namespace gpu {
class Buffer;
class ShaderResourceView;
}

// Draws the groups of static models instanced, up to 1024 instances per
// draw, into the geometry pass and, with a cascade mask per instance, into
// the shadow cascades. Positions reach the GPU relative to the camera.
class ModelRenderer : public D3DObject, public System {
public:
    explicit ModelRenderer(Renderer& renderer);
    ~ModelRenderer() override;

    // Loads the shader and creates the two per-instance buffers; false when
    // either is missing (nothing is drawn then).
    bool initialize();
    void render(const std::vector<ModelInstance>& group);
    void renderShadows(const std::vector<ModelInstance>& group);

    // Draw calls and instances of the frame so far (the caller resets them).
    uint32_t drawCalls = 0;
    uint32_t instancesDrawn = 0;

private:
    bool bindGeometry(const std::vector<ModelInstance>& group, bool textureIndices);
    bool upload(gpu::Buffer* buffer, const void* bytes, size_t size);

    Renderer& renderer;
    Shader* shader = nullptr;
    ShaderPass* passes[4] = {nullptr, nullptr, nullptr, nullptr};
    ShaderVariable *diffuseID = nullptr, *selectedID = nullptr, *hoveredID = nullptr, *textured = nullptr;
    ResourceCell<gpu::ShaderResourceView>*diffuseMaps = nullptr, *normalMaps = nullptr, *glowMaps = nullptr;
    std::shared_ptr<gpu::Buffer> instanceBuffer, textureIndexBuffer;
};
