#pragma once
#include <cstdint>
#include <memory>

#include "core/System.h"
#include "render/D3DObject.h"
#include "render/ShaderPass.h"
#include "render/StructuredBuffer.h"
#include "render/TileLightBins.h"

class Shader;
class ShaderVariable;
class Renderer;
class DiffuseBuffer;
struct LuminanceVars;

// Lights the G-buffer in one compute pass of 8 by 8 pixel tiles into the
// diffuse buffer, and at the end of the frame tone-maps it into the back
// buffer with the filmic curve.
class TiledLighting : public D3DObject, public System {
public:
    static constexpr float kWhitePoint = 1.0f;
    static constexpr float kLinearStrength = 0.3f;
    static constexpr float kLinearAngle = 0.1f;
    static constexpr float kToeStrength = 0.2f;
    static constexpr float kToeNumerator = 0.01f;
    static constexpr float kToeDenominator = 0.3f;
    static constexpr float kShoulderStrength = 0.22f;

    explicit TiledLighting(Renderer& renderer) : renderer(renderer) {}
    ~TiledLighting() override;
    void initialize();
    void computeLighting();
    void toneMap(DiffuseBuffer& diffuse, StructuredBuffer<LuminanceVars>& luminance);
    // The curve's constants, which the bloom's last pass shares.
    void setToneCurve();

    // On a software rasterizer the lighting is drawn as pixels (the compute
    // pass stops the frame there and cannot pass over the sky); off, the
    // compute pass runs on every device.
    bool pixelsOnSoftware = true;
    // Off: the pixels always go through the pass with every light's loop
    // and all four constant lights, also when fewer lights shine: the same
    // picture at more cost (to compare with).
    bool economise = true;

    struct Groups {
        uint32_t x, y, z;
    };
    // ceil(width / 8) by ceil(height / 8) by 1.
    static Groups dispatchSize(float width, float height);

private:
    void updateVariables();
    // The pixel pass for this frame's lights: the full one, or one that
    // leaves out what no light of the frame needs.
    ShaderPass* pixelPassFor(bool pointLightsDrawn) const;
    // On a software rasterizer, the lighting as the pixels of a full-screen
    // triangle behind the scene, by `pass`; false when it does not apply.
    bool lightPixels(ShaderPass* pass);
    // Bins this frame's point lights by tile and uploads the bins; false
    // when they cannot reach the shader (then no point light is drawn).
    bool uploadTileLights();
    Renderer& renderer;
    Shader* shader = nullptr;
    ShaderPass* lightingPass = nullptr;
    ShaderPass* toneMapPass = nullptr;
    ShaderPass* pixelLightingPass = nullptr;
    ShaderPass* constantPixelLightingPass = nullptr;
    ShaderPass* twoLightPixelPass = nullptr;
    std::shared_ptr<gpu::DepthStencilState> beforeSceneDepthState;
    ShaderVariable *ambientColor = nullptr, *ambientIntensity = nullptr, *fogColor = nullptr, *fogDensity = nullptr,
                   *fogFarDistance = nullptr, *numPointLights = nullptr, *numDirectionalLights = nullptr,
                   *directionalValues = nullptr, *shadowIntensity = nullptr;
    ShaderVariable *whitePoint = nullptr, *linearStrength = nullptr, *linearAngle = nullptr, *toeStrength = nullptr,
                   *toeNumerator = nullptr, *toeDenominator = nullptr, *shoulderStrength = nullptr;
    SRVCell *diffuseTexture = nullptr, *normalTexture = nullptr, *depthTexture = nullptr, *shadowDepthRenders = nullptr,
            *pointLights = nullptr, *directionalLights = nullptr, *sharedLuminanceVars = nullptr, *tileLights = nullptr;
    TileLightBins bins;
    StructuredBuffer<uint32_t> tileLightBuffer;
    UAVCell* output = nullptr;
};
