/*
 * Holds one compute shader with the cells and buffers that apply binds for it.
 */
#pragma once
#include <memory>

#include "render/ShaderPass.h"

namespace gpu {
class ShaderStage;
}

class ShaderPassCompute : public ShaderPass {
public:
    void apply() override;
    void end() override;

    std::shared_ptr<gpu::ShaderStage> computeShader;
    StageBindings compute;
};
