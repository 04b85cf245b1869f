#pragma once
#include "core/System.h"
#include "models/ModelInstance.h"
#include "models/SkinnedModelShader.h"
#include "render/D3DObject.h"
#include <cstdint>
#include <vector>

class Renderer;

// Draws skinned models one object at a time with their bone matrices. In
// held mode (items and hands in front of the camera) the group is drawn
// over everything with depth test always.
class AnimatedModelRenderer : public D3DObject, public System {
public:
    explicit AnimatedModelRenderer(Renderer& renderer);

    bool initialize();
    void render(const std::vector<ModelInstance>& group, bool heldMode);

    // Draw calls of the frame so far (the caller resets it).
    uint32_t drawCalls = 0;

private:
    // Passes 0 geometry, 1 held, 2 geometry with glow maps.
    SkinnedModelShader shader;
};
