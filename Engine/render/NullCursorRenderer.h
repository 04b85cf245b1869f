#pragma once
#include "render/ICursorRenderer.h"

// The block cursor where nothing draws it (servers, tests).
class NullCursorRenderer : public ICursorRenderer {
public:
    void drawCube(const CursorCubeParams&, void*) override {}
};
