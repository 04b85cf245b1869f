#pragma once
#include "render/ShaderPass.h"
#include "render/ShaderVariable.h"

class Renderer;
class Shader;

// The renderer's lights and shadow cascades handed to a shader that draws
// forward after the lighting pass (Shaders/forwardLight.hlsl): looked up
// once per loaded shader, filled before each draw.
class ForwardLighting {
public:
    // Finds the variables in the shader (null: nothing is filled).
    void lookUp(Shader* shader);
    // Fills them from the renderer's light manager and shadow renderer.
    void fill(Renderer& renderer) const;

private:
    ShaderVariable *ambientColor = nullptr, *ambientIntensity = nullptr, *directionalCount = nullptr,
                   *directionalValues = nullptr, *shadowIntensity = nullptr;
    SRVCell *directionalLights = nullptr, *shadowMaps = nullptr;
};
