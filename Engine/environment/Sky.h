#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/System.h"
#include "environment/CloudLibrary.h"
#include "environment/SkyState.h"
#include "render/IWorldRenderable.h"
#include "render/IWorldSecondaryRenderable.h"

class CloudSystem;
class SkyDomeTextures;
class ISkySurroundings;
class LightManager;
class Renderer;
class Shader;
class ShaderPass;
class ShaderVariable;
class WorldTimer;
struct DirectionalLight;
namespace gpu {
class RasterizerState;
}

// The world's sky: named sky states, the sun and moon lights, the ambient
// light and shadow intensity, and the sky dome. Registered with the renderer
// twice: its geometry-pass hook sets the frame's lights (before the shadow
// and lighting passes read them), its forward-pass hook draws the dome
// behind everything at the far plane. Main thread only.
class Sky : public System {
public:
    // What one frame's lighting came to (kept for the dome and for readers).
    struct Frame {
        glm::vec3 sunDirection{0.0f};
        float night = 0.0f;  // 1 at midnight, 0 at noon
        float sunIntensity = 0.0f, moonIntensity = 0.0f;
        glm::vec3 ambientColor{0.5f};
        float ambientIntensity = 0.5f;
        float shadowIntensity = 0.0f;
        glm::vec3 horizonColor{0.0f};
    };

    // renderer: where the lights, shadow intensity and horizon colour go.
    explicit Sky(Renderer& renderer);
    ~Sky() override;
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    // Lights, the sky shader, the cloud types of "Sky/CloudData", the
    // states of "Sky/skydata.txt" and the 3-D clouds (empty paths: through
    // the asset folders). The lights exist afterwards whatever else failed;
    // cloud files that cannot be read give fewer clouds or none.
    void initialize(const std::wstring& skyDataPath = L"", const std::wstring& cloudFolder = L"");
    bool isInitialized() const { return initialized; }

    // The world around the camera; null: no terrain (neutral light).
    void setSurroundings(const ISkySurroundings* s) { surroundings = s; }
    // The clock; null: EngineGlobals' world timer.
    void setClock(const WorldTimer* clock) { clockOverride = clock; }

    // The frame's lighting from the clock and the camera position; does
    // nothing before initialisation.
    void updateLighting(const glm::dvec3& camera, float cameraYaw);
    // The dome into the bound target (depth test at the far plane).
    void drawDome(const glm::mat4& view, const glm::mat4& projection);
    // The 3-D clouds while the setting renderClouds is on (spawned at the
    // first such frame from the starting state).
    void drawClouds();
    // The clouds' compute for the frame about to be drawn from that camera,
    // before its passes are queued (a frame without it computes them at
    // the draw).
    void prepareClouds(const glm::dvec3& camera, const glm::mat4& view);
    // "Reload Sky": the cloud draw shader again.
    void reloadCloudShader(bool pressed);

    IWorldRenderable& geometryPass() { return geometryHook; }
    IWorldSecondaryRenderable& forwardPass() { return forwardHook; }

    // Exact name; a missing one logs and gives the first state ("blank").
    const SkyState* findState(const std::wstring& name) const;
    const std::vector<std::unique_ptr<SkyState>>& getStates() const { return states; }
    const SkyState* getStartingState() const { return startingState; }
    const SkyState& getCurrentState() const { return blended; }
    const Frame& getFrame() const { return frame; }
    const CloudLibrary& getCloudLibrary() const { return cloudLibrary; }
    CloudSystem* getClouds() const { return clouds.get(); }
    DirectionalLight* getSunLight() const { return sunLight; }
    DirectionalLight* getMoonLight() const { return moonLight; }

    static constexpr float kStarTwinkleSpeed = 20.0f;

private:
    struct GeometryHook : IWorldRenderable {
        Sky& sky;
        explicit GeometryHook(Sky& s) : sky(s) {}
        void draw(const glm::mat4& view, const glm::mat4& projection) override;
        const char* stepName() const override { return "sky"; }
    };
    struct ForwardHook : IWorldSecondaryRenderable {
        Sky& sky;
        explicit ForwardHook(Sky& s) : sky(s) {}
        void draw(const glm::mat4& view, const glm::mat4& projection) override;
        const char* stepName() const override { return "sky dome and clouds"; }
    };

    void loadStates(const std::wstring& path);
    void loadShader();
    // The dome in parts, each pass over the rows or the box where what it
    // leaves out cannot show; false: the passes or the state are missing.
    bool drawDomeInParts(const glm::mat4& viewProjection, bool layers, bool starsCanShow, float moonWidth);
    const WorldTimer* clock() const;

    Renderer& renderer;
    GeometryHook geometryHook{*this};
    ForwardHook forwardHook{*this};
    bool initialized = false;
    const ISkySurroundings* surroundings = nullptr;
    const WorldTimer* clockOverride = nullptr;

    DirectionalLight* sunLight = nullptr;
    DirectionalLight* moonLight = nullptr;
    std::vector<std::unique_ptr<SkyState>> states;
    std::unordered_map<std::wstring, const SkyState*> statesByName;
    const SkyState* startingState = nullptr;
    SkyState* parsing = nullptr;
    SkyState blended;
    Frame frame;
    float cameraYaw = 0.0f;

    CloudLibrary cloudLibrary;
    std::unique_ptr<CloudSystem> clouds;
    bool respawnClouds = true;
    std::mt19937 ownRandom{5489u};

    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    ShaderPass* layerPass = nullptr;  // with the 2-D cloud layers, while 3-D clouds are off
    // The dome without the moon's picture, [with the cloud layers][with the stars].
    ShaderPass* awayFromMoon[2][2] = {};
    std::shared_ptr<gpu::RasterizerState> scissored;
    std::unique_ptr<SkyDomeTextures> domeTextures;
    struct Vars {
        ShaderVariable *inverseViewProjection = nullptr, *time = nullptr, *yearlyTime = nullptr, *lengthOfDay = nullptr,
                       *secondsPerYear = nullptr, *sunPosition = nullptr, *moonPosition = nullptr,
                       *starTwinkleSpeed = nullptr, *dayHorizonColor = nullptr, *daySkyColor = nullptr,
                       *nightHorizonColor = nullptr, *nightSkyColor = nullptr, *sunColor = nullptr,
                       *sunBloomColor = nullptr, *sunBloomHorizonColor = nullptr, *moonColor = nullptr,
                       *moonBloomColor = nullptr, *moonBloomHorizonColor = nullptr, *hardSunSize = nullptr,
                       *hardMoonSize = nullptr, *cameraRotation = nullptr, *cloudColor = nullptr,
                       *cloudBrightnessModifier = nullptr;
    } vars;
};
