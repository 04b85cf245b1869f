#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "core/System.h"
#include "render/AverageLuminance.h"
#include "render/BloomEffect.h"
#include "render/CursorCubeRenderer.h"
#include "render/D3DObject.h"
#include "render/FrameView.h"
#include "render/LightManager.h"
#include "render/LineRenderer.h"
#include "render/ShadowRenderer.h"
#include "render/TiledLighting.h"

class BaseCamera;
class DepthBuffer;
class DiffuseBuffer;
class NormalBuffer;
class IWorldRenderable;
class IWorldSecondaryRenderable;
class IFrameRecorder;
class ShaderVariable;
namespace gpu {
class RasterizerState;
class DepthStencilState;
}

// The deferred world renderer: G-buffer (albedo in the back buffer,
// normals, depth), cascaded shadows, tiled compute lighting into the HDR
// diffuse buffer, a forward pass, bloom, average luminance, debug lines,
// tone mapping into the back buffer and the block cursor on top.
//
// Use: construct, Initialize(view) once the device, shader manager and
// content manager exist, register renderables, resize on window size
// changes, Render(camera) once a frame, then draw the UI and present.
class Renderer : public System, public D3DObject {
public:
    // The diffuse buffer's clear colour, the sky seen where nothing is drawn.
    static constexpr float kClearColor[4] = {185.0f / 255.0f, 203.0f / 255.0f, 253.0f / 255.0f, 1.0f};

    Renderer();
    ~Renderer() override;

    int Initialize(const FrameView& view);
    // A size of 0 in either direction (a minimised window) changes nothing.
    void resize(float width, float height);
    void createRenderTargets();
    // The camera's position, view and frustum; null takes EngineGlobals'.
    void Render(BaseCamera* camera = nullptr);

    void addRenderable(IWorldRenderable* r);
    void addSecondaryRenderable(IWorldSecondaryRenderable* r);
    void clearRenderables();

    void toggleLightingViewMode(bool pressed);
    void loadEffects();
    void saveEffects();
    // The effects file's text as saveEffects writes it (without the UTF-8 signature).
    std::string effectsText() const;

    // The block cursor: called at the end of the frame with the lit picture.
    using CursorDraw = std::function<void(gpu::ShaderResourceView* diffuse)>;
    void setCursorDraw(CursorDraw draw) { cursorDraw = std::move(draw); }
    // The world's compute work for the frame's later passes (particles and
    // clouds): run once the geometry and the shadows are queued, so that a
    // software device's compute threads work beside its rasterizer threads.
    void setComputeWork(std::function<void()> work) { computeWork = std::move(work); }
    void setRecorder(IFrameRecorder* r);

    const FrameView& getView() const { return view; }
    const BaseCamera* getCamera() const { return frameCamera; }
    glm::dvec3 cameraPosition() const;
    LightManager& getLightManager() { return lightManager; }
    ShadowRenderer& getShadowRenderer() { return shadowRenderer; }
    TiledLighting& getTiledLighting() { return tiledLighting; }
    BloomEffect& getBloom() { return bloom; }
    LineRenderer& getLineRenderer() { return lineRenderer; }
    CursorCubeRenderer& getCursorRenderer() { return cursorRenderer; }
    AverageLuminance& getLuminance() { return luminance; }
    DiffuseBuffer* getDiffuseBuffer() const { return diffuseBuffer.get(); }
    NormalBuffer* getNormalBuffer() const { return normalBuffer.get(); }
    DepthBuffer* getDepthBuffer() const { return depthBuffer.get(); }
    gpu::RasterizerState* getNoCullState() const { return noCullState.get(); }
    gpu::DepthStencilState* getDepthWriteState() const { return depthWriteState.get(); }
    gpu::DepthStencilState* getDepthAlwaysState() const { return depthAlwaysState.get(); }
    const glm::mat4& getViewMatrix() const { return viewMatrix; }
    const glm::mat4& getProjectionMatrix() const { return projectionMatrix; }

    bool wireframe = false;
    bool lightingViewMode = false;
    float fogDensity = 1.0f;
    float fogFarDistance = 128.0f;
    float emissiveIntensity = 1.0f;
    glm::vec3 fogColor{1.0f};

private:
    void step(const char* name);
    void namedStep(const char* pass, const char* name);
    void updateFrameConstants();
    void clearTargets();
    bool clearsLitPictureLate() const;
    void createRasterizerStates();
    void createDepthStencilStates();
    bool bloomOn() const;

    FrameView view;
    glm::mat4 viewMatrix{1.0f}, projectionMatrix{1.0f};
    BaseCamera* frameCamera = nullptr;
    std::unique_ptr<DiffuseBuffer> diffuseBuffer;
    std::unique_ptr<DepthBuffer> depthBuffer;
    std::unique_ptr<NormalBuffer> normalBuffer;
    std::shared_ptr<gpu::RasterizerState> wireframeState, solidState, shadowState, overlayState, noCullState;
    std::shared_ptr<gpu::DepthStencilState> depthWriteState, depthAlwaysState;

    // The diffuse buffer holds the last frame's lit picture.
    bool lastPictureKept = false;
    bool sharedLookedUp = false;
    ShaderVariable *viewVar = nullptr, *projectionVar = nullptr, *projectionViewVar = nullptr,
                   *inverseProjectionViewVar = nullptr, *screenSizeVar = nullptr, *rcpScreenSizeVar = nullptr,
                   *halfPixelVar = nullptr, *nearVar = nullptr, *farVar = nullptr, *emissiveVar = nullptr;

    AverageLuminance luminance;
    TiledLighting tiledLighting{*this};
    BloomEffect bloom;
    ShadowRenderer shadowRenderer;
    LineRenderer lineRenderer;
    CursorCubeRenderer cursorRenderer;
    LightManager lightManager;

    std::vector<IWorldRenderable*> renderables;
    std::vector<IWorldSecondaryRenderable*> secondaryRenderables;
    CursorDraw cursorDraw;
    std::function<void()> computeWork;
    IFrameRecorder* recorder = nullptr;
    std::string stepText;
};
