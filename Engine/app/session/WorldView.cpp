/*
 * Builds the renderer with the sky, particles and models that last as long as the view, and
 * attaches the renderers of one terrain at a time. Each render call first follows the session's
 * terrain, then updates a camera, hands the renderer its compute work and draws the frame with the
 * block cursor. Resources tied to a terrain are dropped by forgetTerrain, which runs on a change
 * of terrain and on destruction.
 */
#include "app/session/WorldView.h"
#include "app/session/ObjectModelRenderers.h"
#include "models/MorphModelRenderer.h"
#include "app/session/ParticleEffects.h"
#include "app/session/PlayingSession.h"
#include "app/session/TerrainRenderer.h"
#include "core/EngineGlobals.h"
#include "environment/FoliageRenderer.h"
#include "environment/ParticleSystem.h"
#include "environment/Sky.h"
#include "environment/TerrainSkySurroundings.h"
#include "gameplay/MaterialSystem.h"
#include "render/DirectionalLight.h"
#include "render/FrameView.h"
#include "render/LightManager.h"
#include "render/ShadowRenderer.h"
#include "core/Timer.h"
#include "world/terrain/Terrain.h"
#include <glm/geometric.hpp>

std::unique_ptr<WorldView> WorldView::create(float width, float height, int viewDistance) {
    std::unique_ptr<WorldView> view(new WorldView());
    FrameView frame;
    frame.width = width;
    frame.height = height;
    frame.farPlane = FrameView::farPlaneFor(viewDistance);
    // A failure destroys the half-built view here, with the sky, particles and models still null;
    // the destructor and forgetTerrain have to cope with that.
    if (view->renderer.Initialize(frame) != 0)
        return nullptr;
    // The sky drives the sun, the moon, the ambient light and the shadows.
    view->sky = std::make_unique<Sky>(view->renderer);
    view->sky->initialize();
    view->particles = std::make_unique<ParticleSystem>(&view->renderer);
    view->particles->initialize();
    EngineGlobals::getInstance()->particleSystem = view->particles.get();
    // The running world's frame, for whoever times its passes.
    EngineGlobals::getInstance()->renderer = &view->renderer;
    view->models = std::make_unique<ObjectModelRenderers>(view->renderer);
    // Models are optional: after a failure the pointer stays null, and later uses test it. A
    // failure of the morph renderer alone keeps the other models, which are then never given one.
    if (!view->models->initialize()) {
        view->models.reset();
    } else {
        view->morphModels = std::make_unique<MorphModelRenderer>(view->renderer);
        if (view->morphModels->initialize())
            view->models->setMorphRenderer(view->morphModels.get());
        else
            view->morphModels.reset();
    }
    view->effects = std::make_unique<ParticleEffects>(*view->particles, &view->renderer.getLightManager());
    view->camera.setProjection(view->renderer.getView().projection);
    return view;
}

WorldView::~WorldView() {
    forgetTerrain();
    EngineGlobals* globals = EngineGlobals::getInstance();
    // Each global is cleared only while it still points at this view's own object, so one that has
    // since been set to something else is kept. The members are destroyed after this body, so the
    // comparisons see them intact.
    if (globals->camera == &camera)
        globals->camera = nullptr;
    if (globals->particleSystem == particles.get())
        globals->particleSystem = nullptr;
    if (globals->renderer == &renderer)
        globals->renderer = nullptr;
}

IParticleEffects* WorldView::particleEffects() const {
    return effects.get();
}

void WorldView::reloadSky(bool pressed) {
    if (sky)
        sky->reloadCloudShader(pressed);
}

void WorldView::reloadParticles(bool pressed) {
    if (particles)
        particles->reloadParticles(pressed);
}

IDebugLines& WorldView::debugLines() {
    return renderer.getLineRenderer();
}

IModelRenderers* WorldView::modelRenderers() {
    return models.get();
}

// The renderer goes first, because the camera copies the projection it holds after the resize. A
// caller's own camera picks it up in its next render call.
void WorldView::resize(float width, float height) {
    renderer.resize(width, height);
    camera.setProjection(renderer.getView().projection);
}

void WorldView::forgetTerrain() {
    if (terrainRenderer) {
        // The renderer was given plain pointers to the terrain and foliage renderers, so its list
        // is emptied before either is destroyed.
        renderer.clearRenderables();
        terrainRenderer.reset();
    }
    foliageRenderer.reset();
    if (sky)
        sky->setSurroundings(nullptr);
    skySurroundings.reset();
    if (models)
        models->setWorld(nullptr, nullptr);
    // With this null, the next followTerrain builds everything anew even when the session returns
    // the same terrain.
    drawnTerrain = nullptr;
}

bool WorldView::followTerrain(PlayingSession& session) {
    Terrain* terrain = session.getTerrain();
    // Only the address is compared, so forgetTerrain has to be called before a terrain is freed: a
    // new one at the same address would pass for the old. A change to no terrain drops the
    // renderers but returns false.
    if (terrain == drawnTerrain)
        return false;
    forgetTerrain();
    if (terrain) {
        terrainRenderer = std::make_unique<TerrainRenderer>(*terrain, renderer, &session.getMaterials());
        renderer.addRenderable(terrainRenderer.get());
        skySurroundings = std::make_unique<TerrainSkySurroundings>(terrain->getGenerator());
        sky->setSurroundings(skySurroundings.get());
        foliageRenderer = std::make_unique<FoliageRenderer>(terrain, renderer);
        renderer.addRenderable(foliageRenderer.get());
        // The models outlive the terrain, but forgetTerrain cleared the renderer's list, so they
        // are registered again.
        if (models)
            renderer.addRenderable(models.get());
        renderer.addRenderable(&sky->geometryPass());
        renderer.addSecondaryRenderable(&sky->forwardPass());
        renderer.addSecondaryRenderable(particles.get());
    }
    drawnTerrain = terrain;
    return terrain != nullptr;
}

void WorldView::render(PlayingSession& session) {
    // The camera is placed only in the frame that brings a new terrain, so later movement is kept.
    // A spawn at height 70 puts it at 71.6.
    if (followTerrain(session)) {
        const auto& spawn = session.getSpawnPosition();
        camera.position = {spawn.x, spawn.y + 1.6, spawn.z};
        camera.pitch = 0.25f;
        camera.setYaw(0.6f);
    }
    camera.update();
    // Repeated each frame, and after followTerrain, because forgetTerrain sets both to null.
    if (models)
        models->setWorld(&session.getGameObjects(), &session.getPhysicsWorld());
    // The frame's camera is the current one (debug lines cull against it).
    EngineGlobals::getInstance()->camera = &camera;
    const Timer* timer = EngineGlobals::getInstance()->timer;
    effects->syncOwners();
    const float dt = timer ? float(timer->getDelta()) : 0.0f;
    renderer.setComputeWork([this, dt] {
        particles->update(dt, camera.position);
        if (sky)
            sky->prepareClouds(camera.position, camera.viewMatrix);
    });
    drawFrame(session, camera);
    renderer.setComputeWork(nullptr);
}

// The result of followTerrain is ignored, since the caller places its own camera. The projection
// is set every frame because resize reaches only the view's camera.
void WorldView::render(PlayingSession& session, BaseCamera& view) {
    followTerrain(session);
    if (models)
        models->setWorld(&session.getGameObjects(), &session.getPhysicsWorld());
    view.setProjection(renderer.getView().projection);
    view.update();
    EngineGlobals::getInstance()->camera = &view;
    const Timer* timer = EngineGlobals::getInstance()->timer;
    effects->syncOwners();
    const float dt = timer ? float(timer->getDelta()) : 0.0f;
    // The work holds the caller's camera by reference, so it is taken back once the frame is
    // drawn; the time step is copied, and is 0 without a timer.
    renderer.setComputeWork([this, dt, &view] {
        particles->update(dt, view.position);
        if (sky)
            sky->prepareClouds(view.position, view.viewMatrix);
    });
    drawFrame(session, view);
    renderer.setComputeWork(nullptr);
}

// Only stored here; the values hold for each following frame until the next call, and drawFrame
// adds the camera position.
void WorldView::setTerrainCursor(const glm::ivec3& grid, bool wanted) {
    cursor.placementGrid = grid;
    cursor.terrainCursorWanted = wanted;
}

void WorldView::drawFrame(PlayingSession& session, BaseCamera& view) {
    PhysicsWorld& physics = session.getPhysicsWorld();
    cursor.cameraPosition = view.position;
    renderer.setCursorDraw([this, &physics](gpu::ShaderResourceView* diffuse) {
        physics.drawCursorCube(renderer.getCursorRenderer(), cursor, diffuse);
    });
    renderer.Render(&view);
    // The session may end before the next frame.
    renderer.setCursorDraw(nullptr);
}
