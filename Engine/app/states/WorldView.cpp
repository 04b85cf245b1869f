/*
 * Draws a playing session: it owns the renderer, a camera of its own and the renderer for the
 * session's current terrain. Each render call first compares the session's terrain with the one
 * last drawn and rebuilds the terrain renderer on a change. It then updates the camera, publishes
 * it in the globals and renders with it.
 */
#include "app/states/WorldView.h"
#include "app/states/PlayingSession.h"
#include "app/states/TerrainRenderer.h"
#include "core/EngineGlobals.h"
#include "gameplay/MaterialSystem.h"
#include "render/DirectionalLight.h"
#include "render/FrameView.h"
#include "render/LightManager.h"
#include "render/ShadowRenderer.h"
#include "world/terrain/Terrain.h"
#include <glm/geometric.hpp>

std::unique_ptr<WorldView> WorldView::create(float width, float height, int viewDistance) {
    std::unique_ptr<WorldView> view(new WorldView());
    FrameView frame;
    frame.width = width;
    frame.height = height;
    frame.farPlane = FrameView::farPlaneFor(viewDistance);
    // Zero means success; otherwise the half-built view is destroyed and the caller gets null.
    if (view->renderer.Initialize(frame) != 0)
        return nullptr;
    // Until the sky drives them: a morning sun and a little ambient light.
    LightManager& lights = view->renderer.getLightManager();
    DirectionalLight* sun = lights.addDirectionalLight();
    sun->direction = glm::normalize(glm::vec3(0.8f, -0.35f, 0.5f));
    sun->intensity = 0.9f;
    lights.ambientIntensity = 0.25f;
    view->renderer.getShadowRenderer().shadowIntensity = 1.0f;
    view->camera.setProjection(view->renderer.getView().projection);
    return view;
}

WorldView::~WorldView() {
    forgetTerrain();
    EngineGlobals* globals = EngineGlobals::getInstance();
    // Cleared only if it is this view's own camera; one passed in by a caller stays current.
    if (globals->camera == &camera)
        globals->camera = nullptr;
}

IDebugLines& WorldView::debugLines() {
    return renderer.getLineRenderer();
}

void WorldView::resize(float width, float height) {
    renderer.resize(width, height);
    camera.setProjection(renderer.getView().projection);
}

void WorldView::forgetTerrain() {
    if (terrainRenderer) {
        // The renderer was given a bare pointer to the terrain renderer, so its list is emptied
        // before that object is destroyed.
        renderer.clearRenderables();
        terrainRenderer.reset();
    }
    drawnTerrain = nullptr;
}

// True only when a new terrain has just been taken up; an unchanged or removed terrain gives
// false.
bool WorldView::followTerrain(PlayingSession& session) {
    Terrain* terrain = session.getTerrain();
    if (terrain == drawnTerrain)
        return false;
    forgetTerrain();
    if (terrain) {
        terrainRenderer = std::make_unique<TerrainRenderer>(*terrain, renderer, &session.getMaterials());
        renderer.addRenderable(terrainRenderer.get());
    }
    drawnTerrain = terrain;
    return terrain != nullptr;
}

void WorldView::render(PlayingSession& session) {
    // The camera is placed at the spawn point, 1.6 above it, only on a terrain change, so later
    // frames keep its position.
    if (followTerrain(session)) {
        const auto& spawn = session.getSpawnPosition();
        camera.position = {spawn.x, spawn.y + 1.6, spawn.z};
        camera.pitch = 0.25f;
        camera.setYaw(0.6f);
    }
    camera.update();
    // The frame's camera is the current one (debug lines cull against it).
    EngineGlobals::getInstance()->camera = &camera;
    renderer.Render(&camera);
}

void WorldView::render(PlayingSession& session, BaseCamera& view) {
    followTerrain(session);
    // Set every frame because resize() updates only the view's own camera. The result of
    // followTerrain is dropped above: a caller's camera is not moved to the spawn point.
    view.setProjection(renderer.getView().projection);
    view.update();
    EngineGlobals::getInstance()->camera = &view;
    renderer.Render(&view);
}
