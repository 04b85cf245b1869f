#pragma once
#include "render/hasRTV.h"
#include "render/hasSRV.h"

// The G-buffer's normals: R16G16_FLOAT, render target and shader resource.
class NormalBuffer : public hasRTV, public hasSRV {
public:
    NormalBuffer(float width, float height);
};
