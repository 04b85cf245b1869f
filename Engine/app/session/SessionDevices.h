#pragma once
#include "app/session/PlayingSession.h"
#include <memory>

class AmbiencePlayer;
struct EngineGlobals;
class ContentManager;
class ILoadingProgress;
class ITextureArrayFactory;
class ModelLoader;
class SoundSystem;
class SoundSystemGameSounds;
class WorldView;

// The hardware a running world draws and sounds through, handed to each
// session once. What the devices make (the GPU's texture arrays, the world
// view, the loaded models, the objects' sounds and the ambience) is made on
// the first session and kept for the next ones: it outlives the objects
// that use it. Without a device or sound system the session runs on its
// null twins. Main thread only.
class SessionDevices {
public:
    struct Given {
        // A GPU device exists: the world is drawn.
        bool gpu = false;
        SoundSystem* sound = nullptr;
        ILoadingProgress* loading = nullptr;
        ContentManager* content = nullptr;
        float width = 0.0f, height = 0.0f;
        int viewDistance = 5;
    };

    // The device, sound system, content and screen size the engine has now
    // (the loading screen is the caller's to add).
    static Given ofThisMachine(const EngineGlobals& globals);

    // Out of line: what the devices make is complete there.
    SessionDevices();
    explicit SessionDevices(const Given& given);
    ~SessionDevices();
    SessionDevices(const SessionDevices&) = delete;
    SessionDevices& operator=(const SessionDevices&) = delete;

    // The providers these devices give, each one left unset by the caller
    // (made on first use).
    void provide(PlayingSession::Providers& providers);
    // The hardware as it is now (what was made stays).
    void describe(const Given& now) { given = now; }

    // Null without a device (or when the renderer could not be set up).
    WorldView* view() const { return worldView.get(); }
    // Null without a sound system.
    AmbiencePlayer* ambience() const { return ambiencePlayer.get(); }
    SoundSystem* sound() const { return given.sound; }
    void resize(float width, float height);

private:
    Given given;
    std::unique_ptr<ITextureArrayFactory> textureArrays;
    std::unique_ptr<ModelLoader> modelLoader;
    std::unique_ptr<SoundSystemGameSounds> gameSounds;
    std::unique_ptr<AmbiencePlayer> ambiencePlayer;
    std::unique_ptr<WorldView> worldView;
};
