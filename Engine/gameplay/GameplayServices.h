#pragma once

class ISoundService;
class ICameraView;
class ITerrainLink;
class IPlayerView;
class IPlayingStateView;
class IScriptContent;
class ILoadingProgress;
class INetworkNames;
class IModelRenderers;
class ITextureArrayFactory;
class IDebugLines;
class ICursorRenderer;

// The neighbouring services game objects use, each behind a narrow
// interface. The playing state fills it with adapters over the real
// subsystems (which EngineGlobals publishes); tests fill it with fakes.
// It owns nothing; every entry may be null and callers check.
struct GameplayServices {
    ISoundService* sound = nullptr;
    ICameraView* camera = nullptr;
    ITerrainLink* terrain = nullptr;
    IPlayerView* player = nullptr;
    IPlayingStateView* playingState = nullptr;
    IScriptContent* scripts = nullptr;
    ILoadingProgress* loading = nullptr;
    INetworkNames* network = nullptr;
    IModelRenderers* modelRenderers = nullptr;
    ITextureArrayFactory* textureArrays = nullptr;
    IDebugLines* debugLines = nullptr;
    ICursorRenderer* cursorRenderer = nullptr;

    static GameplayServices& get();
    // Back to all-null (tests between cases, the playing state on leave).
    static void reset();
};
