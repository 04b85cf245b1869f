/*
 * Holds what one draw pass binds: shared ownership of its layout and shader stages, and the views
 * and buffers of each stage.
 */
#pragma once
#include <memory>

#include "render/ShaderPass.h"

namespace gpu {
class ShaderStage;
class InputLayout;
}

class ShaderPassRender : public ShaderPass {
public:
    void apply() override;
    void end() override;

    std::shared_ptr<gpu::InputLayout> inputLayout;
    std::shared_ptr<gpu::ShaderStage> vertexShader;
    std::shared_ptr<gpu::ShaderStage> geometryShader;
    std::shared_ptr<gpu::ShaderStage> pixelShader;
    StageBindings vertex, geometry, pixel;
};
