#include "app/states/GameStatePlaying.h"
#include "app/states/GameStateLoading.h"
#include "app/states/PlayingSession.h"
#include "app/states/WorldView.h"
#include "render/ScreenFrame.h"
#include "render/D3DGlobals.h"
#include "render/GpuTextureArrayFactory.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/Timer.h"
#include <stdexcept>
#include "ui/UIManager.h"
#include "ui/UIObject.h"
#include "render/Text.h"
#include "sound/SoundSystem.h"

// Out of line: the session's type is complete here.
GameStatePlaying::GameStatePlaying(UIRenderer& uiRenderer) : GameStateWithUI(uiRenderer) {}
GameStatePlaying::~GameStatePlaying() {
    // The terrain's draw before the world, the world before the view whose
    // uploader and debug lines it uses.
    if (worldView)
        worldView->forgetTerrain();
    session.reset();
    worldView.reset();
}

void GameStatePlaying::windowResize(int width, int height) {
    GameStateWithUI::windowResize(width, height);
    if (worldView && width > 0 && height > 0)
        worldView->resize(float(width), float(height));
}

int GameStatePlaying::Initialize() {
    setupUI();
    return 0;
}

void GameStatePlaying::Enter() {
    clearUIFocus();
    setupInput([this](InputSystem& in) {
        bindStateSwitches(in);
        in.mouseMove = [this](float dx, float dy) { onMouseMove(dx, dy); };
    });
    GameStateWithUI::Enter();
    if (!session)
        startSession();
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->startSoundThread();
}

void GameStatePlaying::Leave() {
    if (worldView)
        worldView->forgetTerrain();
    session.reset();
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->stopSoundThread();
    GameStateWithUI::Leave();
}
// Until the menu's world dialogs exist: a single-player world named after
// the player, on the in-process host, as the configuration describes.
void GameStatePlaying::startSession() {
    const GameConfig* config = globals->gameConfig;
    PlayingSession::Settings settings;
    if (config) {
        settings.playerName = config->playerName;
        settings.tcpPort = config->tcpPort;
        settings.gameMode = config->gameMode;
        settings.maxPlayers = config->maxPlayers;
    }
    // The material arrays live on the GPU when there is one; the sound
    // system plays the objects' sounds.
    if (D3DGlobals::getInstance()->device) {
        if (!textureArrays)
            textureArrays = std::make_unique<GpuTextureArrayFactory>();
        settings.providers.textureArrays = textureArrays.get();
        if (!worldView)
            worldView =
                WorldView::create(ScreenFrame::width(), ScreenFrame::height(), config ? config->viewDistance : 5);
        if (worldView) {
            settings.providers.meshUploader = &worldView->meshUploader();
            settings.providers.debugLines = &worldView->debugLines();
            settings.providers.camera = &worldView->getCamera();
        }
    }
    settings.providers.sound = globals->soundSystem;
    settings.providers.loading = globals->loadingState;
    session = std::make_unique<PlayingSession>(*globals, settings);
    try {
        session->start();
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePriorityError,
                                                          "The world could not start: %s\n", e.what());
        session.reset();
    }
}

void GameStatePlaying::InitialEnter() {
    if (Text* text = globals->text)
        text->selectFont(L"FreeSans", 10);
}

int GameStatePlaying::Process() {
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->Process(soundCamera);
    ui->Process();
    if (session)
        session->update(globals->timer ? globals->timer->getDelta() : 0.0);
    input->updateCursor();
    input->update();
    return 0;
}

int GameStatePlaying::Render() {
    if (!worldView || !session) {
        renderUIFrame();
        return 0;
    }
    worldView->render(*session);
    ScreenFrame::bind();
    if (ui)
        ui->Render();
    ScreenFrame::present();
    return 0;
}
