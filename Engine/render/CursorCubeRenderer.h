#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "core/System.h"
#include "render/D3DObject.h"
#include "render/ICursorRenderer.h"
#include "render/ShaderPass.h"

class Cube;
class Shader;
class ShaderVariable;

// The block cursor's wire cube: the 24 edge indices of the cube content,
// drawn with the cube shader's first pass over the lit picture, which the
// shader samples to invert the colour under the lines.
class CursorCubeRenderer : public D3DObject, public System, public ICursorRenderer {
public:
    ~CursorCubeRenderer() override;
    void initialize();
    // The physics world's cursor; the view is the lit picture's.
    void drawCube(const CursorCubeParams& params, void* textureView) override;
    // translation: camera-relative, already offset by -0.5.
    void drawCube(const glm::mat4& translation, const glm::vec3& size, const glm::vec3& color, float distance,
                  gpu::ShaderResourceView* diffuse);

private:
    Cube* cube = nullptr;
    Shader* shader = nullptr;
    ShaderVariable *translationVar = nullptr, *sizeVar = nullptr, *colorVar = nullptr, *distanceVar = nullptr;
    SRVCell* inversionTexture = nullptr;
};
