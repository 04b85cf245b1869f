#pragma once
#include "core/PlayerNotices.h"
#include <functional>
#include <random>

class InputSystem;
class BaseCamera;
class Player;
class GameObjectSystem;
class CraftingSystem;
class Text;
class UIManager;
class Terrain;
class PhysicsWorld;
class IScriptHost;
class ContentManager;
class SoundSystem;
class Timer;
class StopWatch;
class FrameRateCalculator;
class WindowManager;
class ParticleSystem;
class MaterialSystem;
class GameStatePlaying;
class GameStateMenu;
class GameStateIntro;
class GameStateLoading;
class BaseGameState;
class GameCommands;
class GameConfig;
class WorldTimer;
class Renderer;
class ShaderManager;

// The one process-wide record through which subsystem objects find each
// other. It owns nothing but the notice queue, which must exist before
// anything that may post to it: Game creates, publishes and deletes the rest.
struct EngineGlobals {
    std::function<void(int)> changeState;
    InputSystem* inputSystem = nullptr;
    BaseCamera* camera = nullptr;
    Player* player = nullptr;
    GameObjectSystem* gameObjectSystem = nullptr;
    CraftingSystem* craftingSystem = nullptr;
    Text* text = nullptr;
    UIManager* uiManager = nullptr;
    Terrain* terrain = nullptr;
    PhysicsWorld* physicsWorld = nullptr;
    // The ScriptingEngine, seen through what the engine asks of it.
    IScriptHost* scriptingEngine = nullptr;
    ContentManager* contentManager = nullptr;
    SoundSystem* soundSystem = nullptr;
    Timer* timer = nullptr;
    StopWatch* stopWatch = nullptr;
    FrameRateCalculator* frameRateCalculator = nullptr;
    WindowManager* windowManager = nullptr;
    ParticleSystem* particleSystem = nullptr;
    MaterialSystem* materialSystem = nullptr;
    GameStatePlaying* playingState = nullptr;
    GameStateMenu* menuState = nullptr;
    GameStateIntro* introState = nullptr;
    GameStateLoading* loadingState = nullptr;
    BaseGameState* currentState = nullptr;
    GameCommands* gameCommands = nullptr;
    GameConfig* gameConfig = nullptr;
    std::mt19937* random = nullptr;
    WorldTimer* worldTimer = nullptr;
    void* instanceHandle = nullptr;
    void* windowHandle = nullptr;
    Renderer* renderer = nullptr;
    ShaderManager* shaderManager = nullptr;
    PlayerNotices notices;

    static EngineGlobals* getInstance();
    // Deletes the record (last step of Game's destructor; tests reset with it).
    static void destroyInstance();
};
