#pragma once
#include "core/System.h"
#include "models/IMorphModelRenderer.h"
#include "models/ModelInstance.h"
#include "models/SkinnedModelShader.h"
#include "render/D3DObject.h"
#include <cstdint>
#include <vector>

class MorphDeformManager;
class Renderer;
class ShaderVariable;
template <typename View>
struct ResourceCell;
namespace gpu {
class ShaderResourceView;
}

// Draws groups of morph models (one model path per group), one object at a
// time with its bone matrices: render draws the morphable parts from the
// object's deformed vertices, renderMorphGroup the plain parts. In held mode
// (hands and items in front of the camera) the group is drawn over
// everything with depth test always. The shared deformation pass runs before
// the first group of a frame is drawn (models whose weights did not change
// are not deformed again, so later groups dispatch nothing).
class MorphModelRenderer : public IMorphModelRenderer, public D3DObject, public System {
public:
    explicit MorphModelRenderer(Renderer& renderer);
    ~MorphModelRenderer() override;

    // Loads the shaders; false without a device, content or shader.
    bool initialize();
    // Deforms every morph model whose weights changed (once a frame).
    void deformAll();
    void renderMorph(const std::vector<ModelInstance>& group, bool heldMode) override;
    void renderMorphGroup(const std::vector<ModelInstance>& group, bool heldMode) override;

    MorphDeformManager& getDeformManager() const;
    // Draw calls of the frame so far (the caller resets it).
    uint32_t drawCalls = 0;

private:
    enum class Parts { Morph, Plain };
    void draw(const std::vector<ModelInstance>& group, bool heldMode, Parts parts);

    // Morph parts 0 geometry, 1 glow, 2 held; plain parts 3, 4, 5.
    SkinnedModelShader shader;
    ShaderVariable* vertexOffset = nullptr;
    ResourceCell<gpu::ShaderResourceView>* deformedVertices = nullptr;
};
