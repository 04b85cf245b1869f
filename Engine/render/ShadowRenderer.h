#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "core/System.h"
#include "render/D3DObject.h"
#include "render/Frustum.h"

class Shader;
class ShaderVariable;
namespace gpu {
class DepthStencilView;
class ShaderResourceView;
}

// Three cascades of the primary directional light in one depth array: the
// slice ends are computed once, the fitted light matrices every frame and
// handed to every shader through the shared shadow constants.
class ShadowRenderer : public D3DObject, public System {
public:
    struct Quality {
        uint32_t resolution;
        uint32_t sampleWidth;
    };
    // Quality 0..3 (outside values are clamped).
    static Quality qualityFor(int shadowQuality);
    // n, then n + (f - n)(i / count)^2, then f.
    static std::vector<float> splitDepthsFor(float nearPlane, float farPlane, uint32_t count);

    // One cascade's fit: camera at the origin looking along forward.
    struct CascadeFit {
        glm::mat4 matrix{1.0f};
        glm::mat4 view{1.0f};
        float left = 0, right = 0, bottom = 0, top = 0, far = 0;
        float texel = 0;
        float minRadius = 0;
    };
    static CascadeFit fitCascade(const glm::vec3& forward, float fovDegrees, float aspect, const glm::vec3& lightDir,
                                 float d0, float d1, uint32_t resolution);

    ~ShadowRenderer() override;
    // Sets the defines, loads the terrain shader for the shared handles,
    // creates the map and the slice ends. Runs whether shadows are on or not.
    void initialize(int shadowQuality, float nearPlane, float farPlane);
    void updateCascades(const glm::vec3& forward, float fovDegrees, float aspect, const glm::vec3& lightDir);
    void setViewport();

    bool enabled = false;
    float shadowIntensity = 0.0f;

    uint32_t getResolution() const { return resolution; }
    uint32_t getCascadeCount() const { return cascadeCount; }
    const std::vector<float>& getSplitDepths() const { return splitDepths; }
    const std::vector<glm::mat4>& getCascadeMatrices() const { return cascadeMatrices; }
    const std::vector<Frustum>& getCascadeFrustums() const { return cascadeFrustums; }
    const std::vector<float>& getCascadeMinRadius() const { return cascadeMinRadius; }
    gpu::DepthStencilView* getDSV() const { return dsv.get(); }
    gpu::ShaderResourceView* getSRV() const { return srv.get(); }
    // The four floats of "m_shadowSplitDepths".
    std::array<float, 4> splitDepthConstants() const;

private:
    void createShadowMap();
    void computeSplitDepths(float nearPlane, float farPlane);

    uint32_t resolution = 512;
    uint32_t cascadeCount = 3;
    std::vector<glm::mat4> cascadeMatrices;
    std::vector<float> splitDepths;
    std::vector<Frustum> cascadeFrustums;
    std::vector<float> cascadeMinRadius;
    std::shared_ptr<gpu::DepthStencilView> dsv;
    std::shared_ptr<gpu::ShaderResourceView> srv;
    Shader* terrainShader = nullptr;
    ShaderVariable* shadowMatrices = nullptr;
    ShaderVariable* shadowSplitDepths = nullptr;
};
