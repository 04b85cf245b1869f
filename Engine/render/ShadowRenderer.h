#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/ext/vector_double3.hpp>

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
// handed to every shader through the shared shadow constants. The nearest
// cascade is drawn every frame, the far ones in turn, one a frame, while the
// light stays where it was at their last draw; once the camera has stood
// still long enough for each far cascade to be drawn from where it stands,
// the turn comes only every kStillInterval frames until it moves or turns.
// A cascade not drawn keeps its depths and its last fit, moved by the
// camera's travel since, so it still matches the world it holds.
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
    // The light's direction may turn this far (cosine) between two draws of
    // a cascade; beyond it every cascade is drawn again.
    static constexpr float kSteadyLight = 0.99985f;  // about one degree
    // Frames between two far-cascade draws while the camera stands still:
    // what moves out there (other players, animals) casts a shadow that
    // follows a few times a second instead of every frame.
    static constexpr uint32_t kStillInterval = 4;
    // The frame's fits from the camera at cameraPosition (world units) and
    // which cascades it draws.
    void updateCascades(const glm::vec3& forward, float fovDegrees, float aspect, const glm::vec3& lightDir,
                        const glm::dvec3& cameraPosition);
    // Bit i set: cascade i is drawn this frame.
    uint32_t getDrawnMask() const { return drawnMask; }
    // The unit direction the light travels in, as the cascades drawn this
    // frame were fitted to it.
    const glm::vec3& getLightTravel() const { return lightTravel; }
    // Clears the depths of the cascades drawn this frame.
    void clearDrawn();
    // The next frame draws every cascade.
    void invalidate() { kept.assign(cascadeCount, Kept{}); }
    void setViewport();

    bool enabled = false;
    float shadowIntensity = 0.0f;

    uint32_t getResolution() const { return resolution; }
    uint32_t getCascadeCount() const { return cascadeCount; }
    const std::vector<float>& getSplitDepths() const { return splitDepths; }
    const std::vector<glm::mat4>& getCascadeMatrices() const { return cascadeMatrices; }
    // What casts into each cascade this frame: a cascade not drawn takes
    // nothing in.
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
    std::vector<std::shared_ptr<gpu::DepthStencilView>> sliceDsvs;
    // Each cascade's last draw: its fit, and the camera and light it had.
    struct Kept {
        bool valid = false;
        glm::mat4 matrix{1.0f};
        glm::dvec3 camera{0.0};
        glm::vec3 light{0.0f};
    };
    std::vector<Kept> kept;
    uint32_t drawnMask = 0;
    glm::vec3 lightTravel{0.0f, -1.0f, 0.0f};
    uint32_t farTurn = 0;
    // The camera of the last frame and how many frames it has held still.
    glm::dvec3 lastCamera{0.0};
    glm::vec3 lastForward{0.0f};
    uint32_t stillFrames = 0;
    std::shared_ptr<gpu::ShaderResourceView> srv;
    Shader* terrainShader = nullptr;
    ShaderVariable* shadowMatrices = nullptr;
    ShaderVariable* shadowSplitDepths = nullptr;
};
