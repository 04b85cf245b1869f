#pragma once
#include <cstdint>
#include <memory>

#include "render/ShaderPass.h"

class DepthBuffer;
class DiffuseBuffer;
class Renderer;
class Shader;
class ShaderVariable;
namespace gpu {
class BlendState;
class DepthStencilState;
}

// The clouds at half the picture's size in each direction
// ("Shaders/CloudComposite.hlsl"): the scene's depth reduced to the farthest
// of each 2x2, the puffs blended into a half-size colour target (colour
// premultiplied, alpha the light let through) tested against it, and a
// pass that lays them over the renderer's lit picture, unless the sky dome
// does that as it draws ("Shaders/cloudOver.hlsl"). On a software
// rasterizer the puffs' overlapping blended pixels were most of the clouds'
// cost: a quarter of them remain. Main thread only.
class CloudCompositor {
public:
    explicit CloudCompositor(Renderer& renderer);
    ~CloudCompositor();
    CloudCompositor(const CloudCompositor&) = delete;
    CloudCompositor& operator=(const CloudCompositor&) = delete;

    // The shader and the states; false without a device or a shader.
    bool initialize();
    // The half-size depth made, the half-size targets bound, cleared, with
    // their viewport; false when that cannot be (no lit picture or depth),
    // with the renderer's targets left bound.
    bool begin();
    // How the puffs blend between begin and end.
    gpu::BlendState* getAccumulateState() const { return accumulate.get(); }
    // The forward pass's targets and the window's viewport bound again.
    void end();
    // The clouds over the lit picture, shading only what lies beyond
    // nearDepth (the scene's depth of the nearest cloud); the forward
    // pass's targets stay bound.
    void composite(float nearDepth);
    // How a pass that outputs (clouds' colour, light let through) lays
    // them over the picture: picture * alpha + colour; its alpha is kept.
    gpu::BlendState* getOverState() const { return over.get(); }
    // A depth test that passes wherever the scene was drawn, for a pass on
    // the far plane.
    gpu::DepthStencilState* getSceneOnlyState() const { return sceneOnly.get(); }

    DiffuseBuffer* getColorTarget() const { return color.get(); }
    DepthBuffer* getDepthTarget() const { return depth.get(); }
    // Half of a size, rounded up (an odd last column still has its own).
    static uint32_t halfOf(float size);

private:
    bool fitTargets();
    void restoreForwardTargets();

    Renderer& renderer;
    Shader* shader = nullptr;
    ShaderPass *depthPass = nullptr, *compositePass = nullptr;
    SRVCell *sceneDepth = nullptr, *cloudDepth = nullptr, *cloudTexture = nullptr;
    ShaderVariable* nearDepthVar = nullptr;
    std::unique_ptr<DiffuseBuffer> color;
    std::unique_ptr<DepthBuffer> depth;
    uint32_t width = 0, height = 0;  // the picture's the targets were made for
    std::shared_ptr<gpu::BlendState> accumulate, over;
    std::shared_ptr<gpu::DepthStencilState> depthWrite, sceneOnly;
};
