#pragma once
#include <memory>

#include "app/session/LightManagerPointLights.h"
#include "app/session/TerrainMeshUploader.h"
#include "gameplay/PhysicsWorld.h"
#include "render/BaseCamera.h"
#include "render/Renderer.h"

class IDebugLines;
class Sky;
class FoliageRenderer;
class ParticleSystem;
class ParticleEffects;
class IParticleEffects;
class TerrainSkySurroundings;
class MaterialSystem;
class PlayingSession;
class Terrain;
class TerrainRenderer;
class IModelRenderers;
class ObjectModelRenderers;
class MorphModelRenderer;

// The running world on screen: the renderer frame, the terrain's draw and the
// camera the frame is seen from. The playing state makes one when there is a
// device, hands its uploader and debug lines to the world it starts, and
// draws through it each frame before its interface. Main thread only.
class WorldView {
public:
    // Null when the renderer cannot be set up (logged by the renderer).
    static std::unique_ptr<WorldView> create(float width, float height, int viewDistance);
    ~WorldView();
    WorldView(const WorldView&) = delete;
    WorldView& operator=(const WorldView&) = delete;

    CellMeshUploader& meshUploader() { return uploader; }
    // The renderer's point lights for the objects of the world it draws.
    IPointLights& pointLights() { return lights; }
    IDebugLines& debugLines();
    // The model renderers the session's objects draw through (none when
    // their shaders cannot be loaded).
    IModelRenderers* modelRenderers();
    void resize(float width, float height);
    // Draws the session's terrain (a new one after new world data) from the
    // camera; the camera stands at the spawn until a player moves it.
    void render(PlayingSession& session);
    // The same from a camera of the caller's (the player's eye).
    void render(PlayingSession& session, BaseCamera& view);
    // The terrain's draw goes before the terrain does.
    void forgetTerrain();
    // The block cursor of the frames that follow, drawn where the session's
    // physics world aims: the placement grid, and whether the playing state
    // wants it (its tool, game mode and held item).
    void setTerrainCursor(const glm::ivec3& grid, bool wanted);
    BaseCamera& getCamera() { return camera; }
    // The debug keys' switches (wireframe, lighting view, test lights).
    Renderer& getRenderer() { return renderer; }
    // The morph models' figures for the debug text; null without them.
    const MorphModelRenderer* getMorphModels() const { return morphModels.get(); }
    Sky* getSky() const { return sky.get(); }
    ParticleSystem* getParticles() const { return particles.get(); }
    // "Reload Sky" and "Reload Particles".
    void reloadSky(bool pressed);
    void reloadParticles(bool pressed);
    // The particle system as the world's objects use it.
    IParticleEffects* particleEffects() const;

private:
    WorldView() = default;
    // Follows the session's terrain (a new one after new world data); true
    // when it changed.
    bool followTerrain(PlayingSession& session);
    // The renderer's frame from the camera, the block cursor last.
    void drawFrame(PlayingSession& session, BaseCamera& view);

    Renderer renderer;
    // Gives back the lights still held before the renderer goes.
    LightManagerPointLights lights{renderer.getLightManager()};
    TerrainMeshUploader uploader;
    BaseCamera camera;
    std::unique_ptr<TerrainRenderer> terrainRenderer;
    const Terrain* drawnTerrain = nullptr;
    PhysicsWorld::CursorInputs cursor;
    std::unique_ptr<Sky> sky;
    std::unique_ptr<TerrainSkySurroundings> skySurroundings;
    std::unique_ptr<FoliageRenderer> foliageRenderer;
    std::unique_ptr<ParticleSystem> particles;
    // Declared before the model renderers, which call it: ends after them.
    std::unique_ptr<MorphModelRenderer> morphModels;
    std::unique_ptr<ObjectModelRenderers> models;
    std::unique_ptr<ParticleEffects> effects;  // before the system it uses goes
};
