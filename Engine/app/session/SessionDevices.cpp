/*
 * Makes the GPU, view and sound objects that sessions run on and fills in the providers a caller
 * left unset. Each object is made by the first provide that finds it missing and reused by later
 * ones, so a new description of the hardware affects what is still to be made, not what already
 * exists.
 */
#include "app/session/SessionDevices.h"
#include "app/session/AmbiencePlayer.h"
#include "app/session/SoundSystemGameSounds.h"
#include "app/session/WorldView.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "models/ModelLoader.h"
#include "render/D3DGlobals.h"
#include "render/ScreenFrame.h"
#include "render/GpuTextureArrayFactory.h"
#include "sound/SoundSystem.h"

SessionDevices::Given SessionDevices::ofThisMachine(const EngineGlobals& globals) {
    Given given;
    given.gpu = D3DGlobals::getInstance()->device != nullptr;
    given.sound = globals.soundSystem;
    given.content = globals.contentManager;
    given.width = float(ScreenFrame::width());
    given.height = float(ScreenFrame::height());
    // Without a config the same 5 applies as the default in Given.
    given.viewDistance = globals.gameConfig ? globals.gameConfig->viewDistance : 5;
    return given;
}

SessionDevices::SessionDevices() = default;

SessionDevices::SessionDevices(const Given& given) : given(given) {}

// The view before the models and sounds its renderers and objects used.
SessionDevices::~SessionDevices() {
    // Members are destroyed in reverse order of declaration, so worldView, declared last, would go
    // first anyway; the explicit reset keeps that order if the members are ever rearranged.
    worldView.reset();
}

void SessionDevices::provide(PlayingSession::Providers& p) {
    // The material arrays live on the GPU when there is one.
    if (given.gpu) {
        if (!textureArrays)
            textureArrays = std::make_unique<GpuTextureArrayFactory>();
        if (!p.textureArrays)
            p.textureArrays = textureArrays.get();
        // When create gives null, the view's providers stay as the caller left them and the next
        // provide tries again.
        if (!worldView)
            worldView = WorldView::create(given.width, given.height, given.viewDistance);
        if (worldView) {
            if (!p.meshUploader)
                p.meshUploader = &worldView->meshUploader();
            if (!p.debugLines)
                p.debugLines = &worldView->debugLines();
            if (!p.lights)
                p.lights = &worldView->pointLights();
            if (!p.modelRenderers)
                p.modelRenderers = worldView->modelRenderers();
            if (!p.particles)
                p.particles = worldView->particleEffects();
        }
        // Models keep GPU buffers: loaded only where there is a device.
        if (!modelLoader)
            modelLoader = std::make_unique<ModelLoader>(given.content);
        if (!p.models)
            p.models = modelLoader.get();
    }
    if (!p.sound)
        p.sound = given.sound;
    if (given.sound) {
        // The ambience player plays through gameSounds, so the two are made together, and
        // gameSounds is declared first so that it is destroyed after its user.
        if (!gameSounds) {
            gameSounds = std::make_unique<SoundSystemGameSounds>(*given.sound);
            ambiencePlayer = std::make_unique<AmbiencePlayer>(*gameSounds);
        }
        if (!p.gameSounds)
            p.gameSounds = gameSounds.get();
    }
    if (!p.loading)
        p.loading = given.loading;
}

void SessionDevices::resize(float width, float height) {
    given.width = width;
    given.height = height;
    // A size with a zero side, as a minimised window can report, is remembered but not passed on:
    // the existing view keeps its last size.
    if (worldView && width > 0.0f && height > 0.0f)
        worldView->resize(width, height);
}
