#pragma once
#include "models/ModelInstance.h"
#include <vector>

// The two halves of drawing a group of morph models: the morphable parts
// from their deformed vertices, then the plain parts skinned as usual. The
// morph pass implements it; without one, morph groups are not drawn.
class IMorphModelRenderer {
public:
    virtual ~IMorphModelRenderer() = default;
    virtual void renderMorph(const std::vector<ModelInstance>& group, bool heldMode) = 0;
    virtual void renderMorphGroup(const std::vector<ModelInstance>& group, bool heldMode) = 0;
};
