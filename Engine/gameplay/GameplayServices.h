#pragma once
#include <stdexcept>
#include <string>

class ISoundService;
class ICameraView;
class ITerrainLink;
class IPlayerView;
class IScriptContent;
class ILoadingProgress;
class INetworkNames;
class IModelRenderers;
class IModelLoader;
class IParticleEffects;
class IPointLights;
class IGameSounds;
class IPlayerHud;
class IPlayingHooks;
class IWorldHooks;
class GameObjectSystem;
class PhysicsWorld;

// The neighbouring services game objects, their lists and their factory use,
// each behind the interface its provider publishes. Whoever assembles a world
// fills one record and hands it to the GameObjectSystem, which passes it on
// to its lists and to every object it makes; the record owns nothing and
// outlives them. Servers and tests wire the null or fake providers.
//
// A service asked for and not wired is a wiring fault, not a state: the
// accessors throw. Only `player` may be null, before the local player
// exists (the object searches then exclude nothing).
struct GameplayServices {
    ISoundService* sound = nullptr;
    ICameraView* camera = nullptr;
    ITerrainLink* terrain = nullptr;
    IPlayerView* player = nullptr;
    IScriptContent* scripts = nullptr;
    ILoadingProgress* loading = nullptr;
    INetworkNames* network = nullptr;
    IModelRenderers* modelRenderers = nullptr;
    // The factory and the physics world of the running world.
    GameObjectSystem* objects = nullptr;
    PhysicsWorld* physics = nullptr;
    // Optional: an object whose service is missing skips what needs it
    // (no model, no effects, no light, no HUD, no seat or world hooks).
    IModelLoader* models = nullptr;
    IParticleEffects* particles = nullptr;
    IPointLights* lights = nullptr;
    IGameSounds* gameSounds = nullptr;
    IPlayerHud* hud = nullptr;
    IPlayingHooks* playing = nullptr;
    IWorldHooks* world = nullptr;

    ISoundService& getSound() const { return required(sound, "sound"); }
    ICameraView& getCamera() const { return required(camera, "camera"); }
    ITerrainLink& getTerrain() const { return required(terrain, "terrain"); }
    IScriptContent& getScripts() const { return required(scripts, "scripts"); }
    ILoadingProgress& getLoading() const { return required(loading, "loading"); }
    INetworkNames& getNetwork() const { return required(network, "network"); }
    IModelRenderers& getModelRenderers() const { return required(modelRenderers, "modelRenderers"); }
    GameObjectSystem& getObjects() const { return required(objects, "objects"); }
    PhysicsWorld& getPhysics() const { return required(physics, "physics"); }

private:
    template <class T>
    static T& required(T* entry, const char* name) {
        if (!entry)
            throw std::logic_error(std::string("gameplay service not wired: ") + name);
        return *entry;
    }
};
