#pragma once
#include <array>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "core/System.h"
#include "render/D3DObject.h"
#include "render/DirectionalLight.h"
#include "render/PointLight.h"
#include "render/StructuredBuffer.h"

// Owns the point and directional lights and copies them, point lights
// relative to the camera, into two structured buffers once a frame.
class ShaderVariable;

class LightManager : public D3DObject, public System {
public:
    static constexpr size_t kPointLightRoom = 64;
    static constexpr size_t kDirectionalRoom = 4;
    // How many directional lights the shaders also take as constants.
    static constexpr size_t kDirectionalConstants = 4;
    using DirectionalConstants = std::array<glm::vec4, 2 * kDirectionalConstants>;

    ~LightManager() override;
    // Reserves the lists, creates both buffers, ambient 0.2 white.
    void initialize();

    PointLight* addPointLight();
    PointLight* addPointLightAt(const glm::dvec3& position, float radius, const glm::vec3& color, float intensity);
    // Deletes the light only when it is in the list; true when it was.
    bool removePointLight(PointLight* light);
    DirectionalLight* addDirectionalLight();
    void makePrimaryDirectionalLight(DirectionalLight* light);
    // 2 units off the aimed surface, radius 20, a colour from the C runtime's
    // generator (each component rand() / 32767).
    void placeLightAtHit(bool pressed, const glm::dvec3& hitPoint, const glm::vec3& hitNormal);

    // Uploads both lists; camera position in world units.
    void update(const glm::dvec3& camera);
    void release();

    const std::vector<PointLight*>& getPointLights() const { return pointLights; }
    const std::vector<DirectionalLight*>& getDirectionalLights() const { return directionalLights; }
    StructuredBuffer<PointLightBuffer>& getPointLightBuffer() { return pointBuffer; }
    StructuredBuffer<DirectionalLight>& getDirectionalLightBuffer() { return directionalBuffer; }
    // The first directional lights as two rows each (direction and
    // intensity, then colour): every pixel reads the same ones, which a
    // software rasterizer fetches from a buffer lane by lane but from
    // constants once. Rows past the list hold a dark light straight down.
    DirectionalConstants directionalConstants() const;
    // Writes those rows into a shader's variable, when it has one.
    void setDirectionalConstants(ShaderVariable* variable) const;
    // The point-light records of the last upload, camera-relative.
    const std::vector<PointLightBuffer>& getUploadedPointLights() const { return pointScratch; }

    glm::vec3 ambientColor{1.0f};
    float ambientIntensity = 0.2f;

private:
    std::vector<PointLight*> pointLights;
    std::vector<DirectionalLight*> directionalLights;
    StructuredBuffer<PointLightBuffer> pointBuffer;
    StructuredBuffer<DirectionalLight> directionalBuffer;
    std::vector<PointLightBuffer> pointScratch;
};
