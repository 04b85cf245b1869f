#include "app/states/GameStatePlaying.h"
#include "app/states/LobbyStatus.h"
#include "app/session/AmbiencePlayer.h"
#include "app/states/EditingTools.h"
#include "app/states/GameCommands.h"
#include "app/states/GameStateLoading.h"
#include "app/states/GameStateMenu.h"
#include "app/session/ObjectDrops.h"
#include "app/states/PlayingActions.h"
#include "app/states/PlayerCameraTarget.h"
#include "app/states/PlayingDebugText.h"
#include "models/MorphDeformManager.h"
#include "models/MorphModelRenderer.h"
#include "world/generation/Biome.h"
#include "app/session/RemoteCharacterFactory.h"
#include "app/session/SoundSystemGameSounds.h"
#include "app/states/WindowManager.h"
#include "app/session/WorldView.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/IScriptHost.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "gameplay/GameObject.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "gameplay/EquipableObject.h"
#include "environment/WorldTimer.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/PlaceableObject.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/Player.h"
#include "gameplay/MaterialSystem.h"
#include "models/ModelLoader.h"
#include "network/client/Vessan.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "network/server/VessanCore.h"
#include "render/D3DGlobals.h"
#include "render/IDebugLines.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/ScreenFrame.h"
#include "render/Text.h"
#include "sound/Sound.h"
#include "sound/SoundSystem.h"
#include "ui/UIBackpack.h"
#include "ui/UIChatWindow.h"
#include "ui/UIContainer.h"
#include "ui/UICreativeModeInv.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include "ui/UIManager.h"
#include "ui/UIObject.h"
#include "ui/UISprite.h"
#include "world/generation/TerrainGenerator.h"
#include "network/common/CellKey.h"
#include "world/terrain/Cell.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/VoxelChunk.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <glm/geometric.hpp>
#include <random>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <stdexcept>
#include <thread>

using namespace Pallidor;

namespace {

DebugOutput* logger() {
    return DebugOutput::getInstance();
}

// Logged, and shown to the player until dismissed.
void tellStartFailed(EngineGlobals& globals, const char* what) {
    logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityError, "The world could not start: %s\n", what);
    globals.notices.post(L"The world could not start: " + toWide(what));
}

// Sends on a link that broke throw; the session notices the loss itself.
template <class F>
void sendQuietly(F&& send) {
    try {
        send();
    } catch (const std::exception& e) {
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError, "Sending failed: %s\n", e.what());
    }
}

}  // namespace

// Out of line: the session's type is complete here.
GameStatePlaying::GameStatePlaying(UIRenderer& uiRenderer) : GameStateWithUI(uiRenderer) {
    death = DeathSequence([this] {
        if (player)
            player->becomeWisp();
    });
    PlayingInventory::Hooks& h = inventoryHost.hooks;
    h.inventoryOpen = [this] { return inventoryIsOpen; };
    h.toggleInventory = [this](bool pressed) { toggleInventory(pressed); };
    h.putAwayHandItem = [this](bool pressed) { putAwayHandItem(pressed); };
    h.refreshEquippedItem = [this] { survival() ? refreshEquippedItem() : refreshHotbarItem(); };
    h.stateKeyFor = [this](const std::wstring& action) {
        return input ? input->getKeybindForAction(action) : std::wstring();
    };
    h.shiftHeld = [this] { return input && input->isDown(16); };
    h.dropPoint = [this] { return cameras.active().position + glm::dvec3(cameras.active().getViewDirection()) * 2.0; };
    craftingWorld.sound = [this](const std::wstring& name) { playSoundByName(name, 1.0f); };
    craftingWorld.bar = [this](bool shown, float fraction) { hud.showCrafting(shown, fraction); };
}

GameStatePlaying::~GameStatePlaying() {
    // The terrain's draw before the world, the world before the view whose
    // uploader and debug lines it uses.
    if (worldView)
        worldView->forgetTerrain();
    remotePlayers.clear();
    forgetWorldObjects();
    session.reset();
    hud.postProcessing.attach(nullptr);
    worldView.reset();
    if (globals->craftingSystem == craftingSystem.get())
        globals->craftingSystem = nullptr;
    for (const BaseCamera* own :
         {static_cast<BaseCamera*>(&cameras.firstPerson), static_cast<BaseCamera*>(&cameras.thirdPerson),
          static_cast<BaseCamera*>(&cameras.free)})
        if (globals->camera == own)
            globals->camera = nullptr;
}

double GameStatePlaying::now() const {
    return globals->timer ? globals->timer->getTime() : 0.0;
}

double GameStatePlaying::frameDelta() const {
    const Timer* timer = globals->timer;
    return timer ? timer->getDelta() * double(timer->timeScale) : 0.0;
}

GameCommands& GameStatePlaying::commands() {
    if (globals->gameCommands) {
        globals->gameCommands->setHost(this);
        globals->gameCommands->setConfig(globals->gameConfig);
        return *globals->gameCommands;
    }
    if (!ownCommands) {
        const GameConfig* config = globals->gameConfig;
        ownCommands = std::make_unique<GameCommands>(config ? config->getAssetPath(L"Data/commands.txt") : L"");
    }
    ownCommands->setHost(this);
    ownCommands->setConfig(globals->gameConfig);
    return *ownCommands;
}

void GameStatePlaying::windowResize(int width, int height) {
    GameStateWithUI::windowResize(width, height);
    if (worldView && width > 0 && height > 0)
        worldView->resize(float(width), float(height));
}

void GameStatePlaying::setWindowFocus() {
    if (!input)
        return;
    input->resetKeyStates();
    // An open window or the tuning panel keeps the mouse for the interface.
    if (!inventoryIsOpen && !consoleOpen && !hud.postProcessing.isShown())
        input->captureMouse();
}

int GameStatePlaying::Initialize() {
    setupUI();
    if (const GameConfig* config = globals->gameConfig)
        saveGamePath = config->saveFolder + L"World 1";
    return 0;
}

void GameStatePlaying::setRemoteCharacterFactory(IRemoteCharacterFactory* factory) {
    remotePlayers.clear();
    remotePlayers.setFactory(factory ? *factory : static_cast<IRemoteCharacterFactory&>(wispBodies));
}

// ---------------------------------------------------------------- life cycle

void GameStatePlaying::Enter() {
    sendLobbyStatus(spectating ? LobbyStatus::kSpectating : LobbyStatus::kInGame);
    clearUIFocus();
    setupInput([this](InputSystem& in) { bindActions(in); });
    GameStateWithUI::Enter();
    globals->camera = &cameras.active();
    if (!session) {
        PlayingSession::Settings settings;
        if (nextSession) {
            settings = *nextSession;
            nextSession.reset();
        } else if (const GameConfig* config = globals->gameConfig) {
            // Started straight into the world: a single-player world named
            // after the player.
            settings.playerName = config->playerName;
            settings.worldName = config->playerName;
            settings.tcpPort = config->tcpPort;
            settings.gameMode = config->gameMode;
            settings.maxPlayers = config->maxPlayers;
        }
        startSession(settings);
    }
    if (input) {
        input->resetKeyStates();
        input->captureMouse();
    }
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->startSoundThread();
    if (frame.isWorldEntered())
        updateAmbience();
}

void GameStatePlaying::Leave() {
    // The world keeps running behind the menu; it is saved as it is left.
    if (session)
        session->getPhysicsWorld().clearAim();
    saveWorldNow();
    // The HUD's windows close and the widgets under the mouse give their
    // keys back while this state's input system is still the current one:
    // the next Enter builds a new one, which none of them would reach.
    if (inventoryIsOpen)
        toggleInventory(true);
    if (consoleOpen) {
        consoleOpen = false;
        hud.showConsole(false);
    }
    if (hud.postProcessing.isShown())
        hud.postProcessing.toggle();
    if (ui && ui->getRoot())
        ui->getRoot()->clearMouseOver();
    if (input)
        input->releaseMouse();
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->stopSoundThread();
    stopAmbience();
    GameStateWithUI::Leave();
}

void GameStatePlaying::hostLocalGame(const std::wstring& worldName, bool hostForOthers) {
    disconnect(false);
    const GameConfig* config = globals->gameConfig;
    PlayingSession::Settings settings;
    settings.mode = hostForOthers ? PlayingSession::Mode::Hosted : PlayingSession::Mode::SinglePlayer;
    settings.worldName = worldName;
    if (config) {
        settings.playerName = config->playerName;
        settings.tcpPort = config->tcpPort;
        settings.gameMode = config->gameMode;
        settings.maxPlayers = config->maxPlayers;
        settings.minPlayers = config->minPlayers;
        saveGamePath = config->saveFolder + worldName;
    }
    startSession(settings);
}

void GameStatePlaying::joinGame(const std::string& address, int port) {
    disconnect(false);
    PlayingSession::Settings settings;
    settings.mode = PlayingSession::Mode::Join;
    settings.address = address;
    settings.tcpPort = port;
    if (const GameConfig* config = globals->gameConfig)
        settings.playerName = config->playerName;
    startSession(settings);
}

void GameStatePlaying::beginSession(const PlayingSession::Settings& settings) {
    disconnect(true);
    if (settings.mode != PlayingSession::Mode::Join)
        if (const GameConfig* config = globals->gameConfig)
            saveGamePath = config->saveFolder + settings.worldName;
    startSession(settings);
}

void GameStatePlaying::disconnect(bool save) {
    enteredWorld = false;
    frame.leaveWorld();
    remotePlayers.clear();
    setRemoteCharacterFactory(nullptr);
    characterBodies.reset();
    death.stop();
    if (!session)
        return;
    if (save)
        saveWorldNow();
    if (worldView)
        worldView->forgetTerrain();
    forgetWorldObjects();
    session.reset();  // the host saves the world as it shuts down
}

void GameStatePlaying::forgetWorldObjects() {
    crafting.reset();
    // The HUD's items are the world's objects: they go with it.
    if (hud.isBuilt()) {
        if (inventoryIsOpen)
            toggleInventory(true);
        if (player)
            hud.handSlot->deleteItem();
        hud.backpack->clear();
        hud.hotBar->clear();
    }
    player = nullptr;
    playerSpawned = false;
    inventoryHost.attach(nullptr, nullptr);
    craftingWorld.attach(nullptr, nullptr, nullptr);
    hud.replaceCreativeInventory();
}

bool GameStatePlaying::createPlayer() {
    GameObjectSystem& objects = session->getGameObjects();
    GameObject* made = objects.createGameObject(kPlayerTemplate, true);
    player = dynamic_cast<Player*>(made);
    if (!player) {
        if (made)
            objects.unplacedObjects().removeGameObject(made, true);
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityCritical,
                                       L"The object definitions hold no player \"%s\": the world cannot be played.\n",
                                       kPlayerTemplate);
        return false;
    }
    if (const GameConfig* config = globals->gameConfig)
        player->displayName = config->playerName;
    player->firstPersonCamera = &cameras.firstPerson;
    player->thirdPersonCamera = &cameras.thirdPerson;
    cameraTarget = std::make_unique<PlayerCameraTarget>(*player);
    useCamera(PlayingCameras::Kind::FirstPerson);
    inventoryHost.attach(&objects, player);
    craftingWorld.attach(&objects, craftingSystem.get(), player);
    hud.replaceCreativeInventory();
    return true;
}

void GameStatePlaying::tickBehindMenu(double dt) {
    if (!session)
        return;
    session->pollNetwork(dt);
    session->updateHost(dt);
    PlayingSession::Inbox& inbox = session->inbox();
    inbox.playerUpdates.clear();
    inbox.stateChanges.clear();
    for (const std::wstring& line : inbox.chatLines)
        pushChatLine(line);
    inbox.chatLines.clear();
    for (const Pallidor::Common::GenericPacket& packet : inbox.genericPackets)
        handleGenericPacket(packet);
    inbox.genericPackets.clear();
    if (inbox.playerListChanged)
        if (GameStateMenu* menu = globals->menuState)
            menu->playerListChanged.store(true);
    inbox.playerListChanged = false;
    if (session->isConnectionLost())
        disconnect(false);
}

void GameStatePlaying::startSession(const PlayingSession::Settings& given) {
    const GameConfig* config = globals->gameConfig;
    PlayingSession::Settings settings = given;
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
            hud.postProcessing.attach(&worldView->getRenderer());
            settings.providers.meshUploader = &worldView->meshUploader();
            settings.providers.debugLines = &worldView->debugLines();
            settings.providers.lights = &worldView->pointLights();
            settings.providers.modelRenderers = worldView->modelRenderers();
            settings.providers.particles = worldView->particleEffects();
        }
        // Models keep GPU buffers: loaded only where there is a device.
        if (!modelLoader)
            modelLoader = std::make_unique<ModelLoader>(globals->contentManager);
        settings.providers.models = modelLoader.get();
    }
    // The objects and the aim see from the camera the player walks with.
    settings.providers.camera = &cameras;
    if (!settings.providers.sound)
        settings.providers.sound = globals->soundSystem;
    if (SoundSystem* sounds = globals->soundSystem) {
        if (!gameSounds) {
            gameSounds = std::make_unique<SoundSystemGameSounds>(*sounds);
            ambience = std::make_unique<AmbiencePlayer>(*gameSounds);
        }
        if (!settings.providers.gameSounds)
            settings.providers.gameSounds = gameSounds.get();
    }
    if (!settings.providers.loading)
        settings.providers.loading = globals->loadingState;
    settings.providers.hud = &hud;
    settings.providers.playing = &hooks;
    settings.providers.player = &hooks;
    settings.providers.editHooks = &terrainEdits;
    session = std::make_unique<PlayingSession>(*globals, settings);
    try {
        session->start();
    } catch (const std::exception& e) {
        tellStartFailed(*globals, e.what());
        session.reset();
        return;
    }
    characterBodies = std::make_unique<RemoteCharacterFactory>(session->getGameObjects());
    setRemoteCharacterFactory(characterBodies.get());
    if (!craftingSystem) {
        craftingSystem = std::make_unique<CraftingSystem>();
        craftingSystem->load();
    }
    globals->craftingSystem = craftingSystem.get();
    if (!createPlayer()) {
        disconnect(false);
        returnToMenu = true;
    }
}

void GameStatePlaying::InitialEnter() {
    if (Text* text = globals->text)
        text->selectFont(L"FreeSans", 10);
    editing.blockSize[0] = editing.blockSize[1] = editing.blockSize[2] = 1;
    editing.blockSizeIndex = 0;
    if (ui && !hud.isBuilt()) {
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"-- Setting up UI...\n");
        hud.build(*ui, &chatCommands, [this](bool pressed) { toggleConsole(pressed); });
        for (const std::wstring& line : chatHistory)
            hud.addChatLine(line);
        // Below the debug text, above the centre text.
        addNoticeBox(130.0f);
    }
}

// ---------------------------------------------------------------- frame

int GameStatePlaying::Process() {
    if (!ui)
        return 0;
    if (returnToMenu) {
        returnToMenu = false;
        if (globals->changeState)
            globals->changeState(1);
        return 0;
    }
    const double dt = frameDelta();
    const int result = frame.run(*this, dt, now());
    updatePlacementObject();
    death.update(dt);
    hud.setDeathTextAlpha(death.textAlpha());
    matchOver.update(dt);
    hud.setStatusTextAlpha(matchOver.alpha());
    centreFade.update(dt);
    hud.setCentreTextAlpha(centreFade.alpha());
    return result;
}

void GameStatePlaying::processUI() {
    // A captured pointer is held at the centre, under the crosshair: the HUD
    // must not take it for a pointer on its hot bar or windows (a widget
    // under it would take the clicks the world's tools are bound to).
    if (input && input->mouseCaptured)
        input->cursorClient = POINT{int(ui->windowWidth / 2.0f), int(ui->windowHeight / 2.0f)};
    ui->Process();
    if (session)
        session->pollNetwork(frameDelta());
    // Until the world is ready the keys only switch states; from the frame
    // it is entered on, the frame's input step reads them.
    if (!frame.isWorldReady() && input) {
        input->updateCursor();
        input->update();
    }
}

bool GameStatePlaying::isSessionActive() {
    return session && session->isSessionActive();
}

bool GameStatePlaying::takeSeedPending() {
    return session && session->takeSeedPending();
}

void GameStatePlaying::startWorld() {
    stopAmbience();
    remotePlayers.clear();
    matchEnded = false;
    killCount = 0;
    death.stop();
    centerMessage.clear();
    matchOver.stop();
    centreFade.stop();
    crafting.reset();
    hud.setCentreText(L"");
    hud.showWorldLoading();
    if (player) {
        player->reset();
        playerSpawned = false;
        // A world starts in first person, with the player's own hands in view.
        useCamera(PlayingCameras::Kind::FirstPerson);
        player->createHands();
    }
    try {
        session->startWorldNow();
    } catch (const std::exception& e) {
        // A world this content cannot build is not played at all.
        tellStartFailed(*globals, e.what());
        disconnect(false);
        returnToMenu = true;
        return;
    }
    if (session->hasWorldData()) {
        const Common::WorldDataPackage& world = session->getWorldData();
        operatorRights = world.isOperator;
        if (GameConfig* config = globals->gameConfig) {
            config->gameMode = world.gameMode;
            config->minPlayers = world.minPlayers;
        }
    }
    // Until a "World Center" object is placed the survival range is
    // measured from the world's own centre.
    const Common::Vector3d& centre = session->getWorldCentre();
    worldCentre = glm::dvec3(centre.x, centre.y, centre.z);
    // The eye at the spawn, looking where the player last looked.
    const auto& spawn = session->getSpawnPosition();
    cameras.follow(nullptr);
    useCamera(PlayingCameras::Kind::FirstPerson);
    BaseCamera& eye = cameras.firstPerson;
    eye.position = {spawn.x, spawn.y + WalkCamera::kEyeHeight, spawn.z};
    eye.previousPosition = eye.position;
    eye.velocity = glm::vec3(0.0f);
    const Common::ClientSaveData& saved = session->getSpawnRecord();
    eye.pitch = std::clamp(saved.lookPitch, -1.5697963f, 1.5697963f);
    eye.setYaw(saved.lookYaw);
    eye.update();
    loadingProgress = 0.0;
}

void GameStatePlaying::updateTerrain() {
    if (!session)
        return;
    if (Terrain* terrain = session->getTerrain(); terrain && frame.isWorldEntered())
        terrain->setCameraPosition(cameras.active().position.x, cameras.active().position.y,
                                   cameras.active().position.z);
    session->updateTerrain();
}

void GameStatePlaying::loadingState(int& cellsPlaced, bool& firstLoadComplete) {
    Terrain* terrain = session ? session->getTerrain() : nullptr;
    cellsPlaced = terrain ? terrain->getInsertedCount() : 0;
    firstLoadComplete = terrain && terrain->isWorldReady();
}

void GameStatePlaying::showLoading(double progress) {
    loadingProgress = progress;
    hud.showLoading(progress);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void GameStatePlaying::enterWorld() {
    session->inbox().playerUpdates.clear();
    remotePlayers.clear();
    enteredWorld = true;
    logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"Entered the world at (%.2f, %.2f, %.2f)\n",
                                   cameras.active().position.x, cameras.active().position.y,
                                   cameras.active().position.z);
    if (player) {
        const Common::Vector3d& at = session->getSpawnPosition();
        const Common::ClientSaveData& saved = session->getSpawnRecord();
        player->spawnPosition = glm::dvec3(at.x, at.y, at.z);
        player->spawn(player->spawnPosition);
        player->pitch = std::clamp(saved.lookPitch, -1.5697963f, 1.5697963f);
        player->yaw = saved.lookYaw;
        playerSpawned = true;
        useCamera(PlayingCameras::Kind::FirstPerson);
    }
    const GameConfig* config = globals->gameConfig;
    setGameMode(config ? config->gameMode : 0);
    hud.showWorldEntered(config ? config->gameMode : 0);
    if (hud.chatWindow)
        hud.chatWindow->show();
    saveWorldNow();
    updateAmbience();
    for (GameObject* object : session->getGameObjects().ambientSoundObjects().getObjects())
        object->startAmbientSound();
    sendLobbyStatus(spectating ? LobbyStatus::kSpectating : LobbyStatus::kInGame);
    if (spectating && player)
        player->becomeWisp();
}

void GameStatePlaying::updatePhysics(double dt) {
    PhysicsWorld::AimInputs aim;
    aim.cameraPosition = cameras.active().position;
    aim.viewDirection = cameras.active().getViewDirection();
    aim.placementGrid = glm::ivec3(editing.blockSize[0], editing.blockSize[1], editing.blockSize[2]);
    if (player && playerSpawned) {
        aim.ownBody = player->getGhost();
        aim.playerObject = player;
        aim.heldObject = player->heldObject;
        aim.heldItem = player->heldItem;
    }
    if (Terrain* terrain = session->getTerrain())
        aim.solidAt = [terrain](const glm::dvec3& at) {
            const int x = int(at.x), y = int(at.y), z = int(at.z);
            if (at.x < 0.0 || at.y < 0.0 || at.z < 0.0)
                return false;
            const Cell* cell = terrain->findCell(makeCellKey(x / 32, y / 32, z / 32));
            return cell && cell->voxelAt(x % 32, y % 32, z % 32).material != 0;
        };
    session->setAimInputs(aim);
    session->updatePhysics(dt);
}

void GameStatePlaying::updateCamera(double dt) {
    const Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (player && playerSpawned) {
        // The eye near the top of the body, looking where the player looks.
        cameras.follow(cameraTarget.get());
    } else {
        // No body (a world without its player): the eye walks on its own.
        cameras.follow(nullptr);
        WalkCamera::Ground ground;
        if (terrain)
            ground = [terrain](double x, double z) { return terrain->getGenerator().getSurfaceHeight(x, z); };
        walker.step(cameras.firstPerson, dt, ground);
    }
    // The eye is kept up to date whichever camera is current: the free
    // camera snaps to it and the third-person camera is seen around it.
    BaseCamera& view = cameras.active();
    if (&view != &cameras.firstPerson)
        cameras.firstPerson.update();
    view.update();
    soundCamera.position = view.position;
    soundCamera.velocity = view.velocity;
    soundCamera.direction = view.forward;
}

void GameStatePlaying::updateObjects(double) {
    if (!session)
        return;
    GameObjectSystem& objects = session->getGameObjects();
    objects.unplacedObjects().updateObjects();
    objects.worldObjects().updateObjects();
    objects.heldObjects().updateObjects();
}

void GameStatePlaying::updateAmbience() {
    Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (ambience && terrain)
        ambience->update(*terrain, cameras.active().position, session->getWorldTimer().getSecondsIntoDay(), now());
}

void GameStatePlaying::stopAmbience() {
    if (ambience)
        ambience->stop();
    if (session)
        for (GameObject* object : session->getGameObjects().ambientSoundObjects().getObjects())
            object->stopAmbientSound();
}

void GameStatePlaying::updateSound() {
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->Process(soundCamera);
}

void GameStatePlaying::updateInput() {
    if (!input)
        return;
    input->updateCursor();
    input->update();
}

bool GameStatePlaying::placeHeldObject() {
    using namespace EditingTools;
    if (!session || !player || !player->heldObject || editing.controlTool < eToolMove ||
        editing.controlTool > eToolScale)
        return false;
    const size_t before = session->getGameObjects().worldObjects().size();
    hands.primaryAction();
    return session->getGameObjects().worldObjects().size() > before;
}

double GameStatePlaying::autoSaveMinutes() {
    const GameConfig* config = globals->gameConfig;
    return config ? double(config->autoSaveTime) : 5.0;
}

void GameStatePlaying::updateHost(double dt) {
    if (session)
        session->updateHost(dt);
}

void GameStatePlaying::extrapolateRemotePlayers() {
    remotePlayers.extrapolate(now());
}

void GameStatePlaying::processNetworkQueues() {
    if (!session)
        return;
    PlayingSession::Inbox inbox = std::move(session->inbox());
    session->inbox().clear();
    for (int32_t id : inbox.disconnects)
        remotePlayers.remove(id);
    for (std::wstring& line : inbox.chatLines) {
        playSoundByName(L"ChatReceive", 1.0f);
        pushChatLine(line);
    }
    const int32_t ownId = session->getClient().getClientId();
    const double t = now();
    Client::Vessan& client = session->getClient();
    for (const Common::UDPPlayerUpdatePacket& update : inbox.playerUpdates) {
        if (update.playerId == ownId || !frame.isWorldEntered())
            continue;
        remotePlayers.apply(update, t, [&client](int32_t id) { return client.getPlayerName(id); });
    }
    for (const Common::GenericPacket& packet : inbox.genericPackets)
        handleGenericPacket(packet);
    for (const Common::StateChangesPacket& changes : inbox.stateChanges)
        if (RemotePlayers::Entry* entry = remotePlayers.find(changes.playerId))
            if (entry->character && !changes.changes.empty())
                entry->character->setPlayerState(changes.changes.front());
}

void GameStatePlaying::updateCrafting() {
    crafting.update(now());
}

void GameStatePlaying::updateStatusBars() {
    hud.updateStatusBars(survival(), player);
}

bool GameStatePlaying::connectionClosed() {
    return session && session->isConnectionLost();
}

void GameStatePlaying::onConnectionClosed() {
    logger()->printChannelPriority(eDebugChannelNetworkClient, ePriorityInfo,
                                   L"The connection to the server closed; back to the menu.\n");
    disconnect(true);
    if (globals->changeState)
        globals->changeState(1);
}

void GameStatePlaying::sendPlayerUpdate(double dt) {
    if (!session)
        return;
    Client::Vessan& client = session->getClient();
    client.updateTraffic(dt);
    const double t = now();
    if (!(t > nextPlayerUpdate))
        return;
    const Common::UDPPlayerUpdatePacket update = makePlayerUpdate();
    sendQuietly([&] { client.sendPlayerUpdate(update); });
    nextPlayerUpdate = t + 0.1;
}

Common::UDPPlayerUpdatePacket GameStatePlaying::makePlayerUpdate() const {
    Common::UDPPlayerUpdatePacket update;
    if (!session)
        return update;
    update.playerId = session->getClient().getClientId();
    if (player && playerSpawned) {
        // The body, wherever a free camera flies.
        const glm::dvec3 at = player->getPosition(true);
        update.position = {at.x, at.y, at.z};
        update.moveDirection = {player->motion.x, player->motion.y, player->motion.z};
        update.lookPitch = player->pitch;
        update.lookYaw = player->yaw;
    } else {
        const BaseCamera& eye = cameras.firstPerson;
        update.position = {eye.position.x, eye.position.y - WalkCamera::kEyeHeight, eye.position.z};
        update.moveDirection = {eye.velocity.x, eye.velocity.y, eye.velocity.z};
        update.lookPitch = eye.pitch;
        update.lookYaw = eye.yaw;
    }
    update.stateFlags = spectating ? RemotePlayers::kStatusSpectating : 0;
    uint8_t state = 0;
    if (player && playerSpawned) {
        // Others draw this body from its flags, movement state and look.
        if (!spectating)
            update.stateFlags = player->getFlags();
        state = uint8_t(player->playerState & 0xff);
        update.gear = player->gearState;
        // The killer's client drops these where this body dies.
        std::vector<int32_t> ids;
        player->collectInventoryIds(ids);
        update.inventoryIds.assign(ids.begin(), ids.end());
    }
    update.animationState.push_back(state);
    return update;
}

int GameStatePlaying::Render() {
    Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (!worldView || !terrain || !frame.isWorldReady()) {
        renderUIFrame();
        // Nothing to draw over: the console's debug lines still go out.
        if (terrain)
            drawDebugText(false);
        return 0;
    }
    // Remote players whose model is not drawn show as wisps: a small star
    // of lines where they stand.
    IDebugLines& lines = worldView->debugLines();
    for (const auto& [id, entry] : remotePlayers.entries()) {
        if (!entry.character || entry.character->drawsModel())
            continue;
        const Common::Vector3d p = entry.character->getPosition();
        const glm::dvec3 c(p.x, p.y + 1.0, p.z);
        for (const glm::dvec3& axis : {glm::dvec3(0.5, 0, 0), glm::dvec3(0, 0.5, 0), glm::dvec3(0, 0, 0.5)})
            lines.addLine(c - axis, c + axis);
    }
    worldView->setTerrainCursor(glm::ivec3(editing.blockSize[0], editing.blockSize[1], editing.blockSize[2]),
                                shouldShowTerrainCursor());
    worldView->render(*session, cameras.active());
    ScreenFrame::bind();
    if (ui)
        ui->Render();
    drawDebugText(true);
    drawPlayerList();
    ScreenFrame::present();
    return 0;
}

// ---------------------------------------------------------------- saving

void GameStatePlaying::saveWorldNow() {
    // A joined world is saved by its server, a survival world by the host's
    // own schedule.
    const GameConfig* config = globals->gameConfig;
    if (!session || !session->getServerCore() || (config && config->gameMode != 0))
        return;
    if (!session->saveHostedWorld()) {
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityError, L"The world could not be saved.\n");
        globals->notices.post(L"The world could not be saved.");
    }
}

// ---------------------------------------------------------------- actions

void GameStatePlaying::bindActions(InputSystem& in) {
    logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"-- Creating InputSystem...\n");
    const auto& table = playingActions();
    for (int i = 0; i < kPlayingActionCount; ++i) {
        const PlayingAction& action = table[size_t(i)];
        if (!action.handler) {
            in.bind(
                action.name, [](bool) {}, action.interval);
            continue;
        }
        in.bind(
            action.name,
            [this, &action](bool pressed) {
                if (!pressed && !action.hearsRelease)
                    return;
                PlayingActionScope scope = actionScope();
                action.handler(scope, pressed);
            },
            action.interval);
    }
    // The console's own key (the console closes itself with it too).
    in.bind(
        L"Toggle Console", [this](bool pressed) { toggleConsole(pressed); }, InputSystem::kOncePerPress);
    in.mouseMove = [this](float dx, float dy) { onMouseMove(dx, dy); };
}

void GameStatePlaying::onMouseMove(float dx, float dy) {
    if (!frame.isWorldEntered())
        return;
    if (cameras.freeActive()) {
        cameras.free.mouseLook(dx, dy);
        return;
    }
    constexpr int kRightButton = 2;
    if (player && playerSpawned) {
        const bool right = input && input->isDown(kRightButton);
        if (!placement.onMouseMove(player->heldObject, editing.controlTool, dx, dy, right, survival(),
                                   cameras.active().getViewDirection()))
            player->rotateView(dx, dy);
    } else {
        cameras.firstPerson.mouseLook(dx, dy);
    }
}

EditingTools::Held GameStatePlaying::heldKind() const {
    using EditingTools::Held;
    if (!hud.isBuilt())
        return Held::Nothing;
    const IInventoryItem* item = survival() ? hud.handSlot->item() : hud.hotBar->selectedItem();
    if (!item)
        return Held::Nothing;
    return item->itemType() == IInventoryItem::ePlaceableMaterial ? Held::Material : Held::Other;
}

void GameStatePlaying::setControlTool(int32_t tool) {
    const EditingTools::Held held = heldKind();
    if (survival()) {
        editing.controlTool = EditingTools::survivalTool(held);
        return;
    }
    if (!EditingTools::mayChoose(tool, held))
        return;
    editing.controlTool = tool;
    showTool();
}

void GameStatePlaying::showTool() {
    if (!hud.isBuilt())
        return;
    hud.hotBar->highlightSelected();
    hud.setTool(editing.controlTool);
    if (!survival() && player && player->heldObject) {
        using namespace EditingTools;
        const bool placing =
            editing.controlTool == eToolMove || editing.controlTool == eToolRotate || editing.controlTool == eToolScale;
        PlacementObject::show(player->heldObject, placing);
    }
}

void GameStatePlaying::updatePlacementObject() {
    if (!player || !playerSpawned || !session || !frame.isWorldEntered())
        return;
    constexpr int kCtrlKey = 17, kSnapKey = 84;
    const PhysicsWorld& physics = session->getPhysicsWorld();
    PlacementObject::View view;
    const BaseCamera& eye = cameras.active();
    view.cameraPosition = eye.position;
    view.viewDirection = eye.getViewDirection();
    view.yaw = eye.yaw;
    view.hitPosition = physics.hitPoint;
    view.hitNormal = physics.hitNormal;
    view.ignoreSurface = input && input->isDown(kCtrlKey);
    view.snap = input && input->isDown(kSnapKey);
    placement.update(player->heldObject, editing.controlTool, view);
}

HandActions::Host GameStatePlaying::handsHost() {
    HandActions::Host h;
    h.world = [this] {
        HandActions::World w;
        if (session) {
            w.objects = &session->getGameObjects();
            w.physics = &session->getPhysicsWorld();
        }
        w.player = playerSpawned ? player : nullptr;
        w.hud = hud.isBuilt() ? &hud : nullptr;
        w.camera = &cameras.active();
        w.scripts = globals->scriptingEngine;
        w.survival = survival();
        w.showUI = showUI;
        return w;
    };
    h.controlTool = [this] { return editing.controlTool; };
    h.setControlTool = [this](int32_t tool) { setControlTool(tool); };
    h.refreshHotbarItem = [this] { refreshHotbarItem(); };
    h.refreshEquippedItem = [this] { refreshEquippedItem(); };
    h.removeAimedBlock = [this] { return removeAimedBlock(); };
    h.placeAimedBlock = [this](int32_t material) { return placeAimedBlock(material); };
    h.placeFromHand = [this] { return placeFromHand(); };
    h.fallbackMaterial = [this] { return editing.placementMaterial; };
    h.materialAtHit = [this](const glm::dvec3& hit, const glm::vec3& normal) {
        Terrain* terrain = session ? session->getTerrain() : nullptr;
        if (!terrain)
            return -1;
        const double at[3] = {hit.x, hit.y, hit.z}, n[3] = {normal.x, normal.y, normal.z};
        return terrain->getMaterialAtHit(at, n);
    };
    h.spawnDrops = [this](GameObject* object, const glm::dvec3& at) { spawnDrops(object, at); };
    h.sendHealthChange = [this](double change) { sendSelfDamage(change); };
    h.uiSound = [this](const std::wstring& name) { playSoundByName(name, 1.0f); };
    h.setWorldCentre = [this](const glm::dvec3& at) { worldCentre = at; };
    return h;
}

PlayingActionScope GameStatePlaying::actionScope() {
    const GameConfig* config = globals->gameConfig;
    PlayingActionScope scope{*globals, *this, hud, cameras, walker, hands, placement, editing, debugShown};
    scope.player = player;
    scope.body = playerSpawned ? player : nullptr;
    scope.session = session.get();
    scope.view = worldView.get();
    scope.input = input;
    scope.creative = !config || config->gameMode == 0;
    return scope;
}

void GameStatePlaying::switchToState(int which) {
    switch (which) {
        case 1:
            switchGameStateToOne(true);
            break;
        case 2:
            switchGameStateToTwo(true);
            break;
        case 3:
            switchGameStateToThree(true);
            break;
        default:
            break;
    }
}

void GameStatePlaying::setScoreboardShown(bool shown) {
    showScoreboard = shown;
    hud.setScoreboardShown(shown);
}

void GameStatePlaying::toggleUI() {
    showUI = !showUI;
    hud.setHudShown(showUI);
}

void GameStatePlaying::repeatLastCommand() {
    const std::wstring reply = chatCommands.repeatLast();
    if (!reply.empty())
        pushChatLine(reply);
}

void GameStatePlaying::startCrafting() {
    crafting.start(now());
}

void GameStatePlaying::useCamera(PlayingCameras::Kind kind) {
    cameras.use(kind);
    BaseCamera& view = cameras.active();
    globals->camera = &view;
    if (player && kind != PlayingCameras::Kind::Free)
        player->setCamera(&view);
}

void GameStatePlaying::drawDebugText(bool draw) {
    if (!debugShown.onScreen && !debugShown.inLog)
        return;
    if (!session || !session->getTerrain())
        return;
    Terrain& terrain = *session->getTerrain();
    const BaseCamera& view = cameras.active();
    PlayingDebugText::Snapshot s;
    s.camera = view.position;
    s.pitch = view.pitch;
    s.yaw = view.yaw;
    if (ambience)
        s.ambient = ambience->layerName(AmbiencePlayer::eFirstBiome);
    s.seed = session->getWorldSeed();
    s.fps = framesPerSecond;
    s.netIn = session->getClient().getBytesPerSecond();
    const PhysicsWorld& physics = session->getPhysicsWorld();
    s.hitPosition = physics.hitPoint;
    s.hitCell = physics.hitCell;
    s.hitBlock = physics.hitVoxel;
    s.hitNormal = physics.hitNormal;
    GameObjectSystem& objects = session->getGameObjects();
    s.placedObjects = int32_t(objects.worldObjects().size() + objects.heldObjects().size());
    s.unplacedObjects = int32_t(objects.unplacedObjects().size());
    const double dx = view.position.x - worldCentre.x, dz = view.position.z - worldCentre.z;
    s.outOfRange = std::sqrt(dx * dx + dz * dz) > double(kOutOfRangeCells) * 32.0;
    if (const GameObject* aimed = physics.hitObject) {
        s.aimedAtObject = true;
        s.aimedName = aimed->name;
        s.aimedPosition = aimed->getPosition(true);
    }
    const BiomeWeights biomes = terrain.getGenerator().getBiomes(view.position.x * 24.0, view.position.z * 24.0);
    auto share = [](const Biome* b, double weight) {
        return PlayingDebugText::BiomeShare{int(std::lround(weight * 100.0)), b->name, b->geomeName};
    };
    if (biomes.first && biomes.second)
        s.biomes = {share(biomes.first, biomes.firstWeight), share(biomes.second, biomes.secondWeight)};
    else if (biomes.first)
        s.biomes = {share(biomes.first, 1.0)};
    s.sceneSize = int32_t(terrain.cellCount());
    s.requested = terrain.requestedCount();
    s.completed = terrain.completedCount();
    s.drawnCells = terrain.drawnCells;
    s.drawnTriangles = terrain.drawnTriangles;
    if (worldView) {
        if (const MorphModelRenderer* morphs = worldView->getMorphModels()) {
            const MorphDeformManager& deform = morphs->getDeformManager();
            s.morphModels = int32_t(deform.modelCount());
            s.instanceVertices = int32_t(deform.totalVertexCount());
            s.submeshMorphs = int32_t(deform.getDispatchCount());
            s.morphedVertices = int32_t(deform.getDeformedVertexCount());
        }
    }
    const std::vector<std::wstring> lines = PlayingDebugText::lines(s);

    const double t = now();
    if (t > nextDebugTextUpdate) {
        const double step = frameDelta();
        framesPerSecond = step > 0.0 ? float(1.0 / step) : 0.0f;
        nextDebugTextUpdate = t + debugShown.interval;
        if (debugShown.inLog)
            for (size_t i = 0; i < 4 && i < lines.size(); ++i)
                logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"%s\n", lines[i].c_str());
    }
    if (!draw || !debugShown.onScreen || !ui)
        return;
    // Line 5 (the aimed object) goes under the four others.
    static constexpr float kRows[5] = {11.0f, 26.0f, 41.0f, 56.0f, 71.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uiRenderer.beginFrame(ui->projection, ui->windowWidth, ui->windowHeight);
    uiRenderer.selectFont(L"FreeSans", 10);
    for (size_t i = 0; i < lines.size() && i < 5; ++i)
        uiRenderer.drawText(10.0f, kRows[i], lines[i], white, 1.0f, false);
    uiRenderer.endFrame();
}

void GameStatePlaying::drawPlayerList() {
    if (!showScoreboard || !ui)
        return;
    std::vector<PlayingHud::PlayerRow> rows;
    if (player)
        rows.push_back({player->displayName,
                        PlayingHud::statusOf(player->getFlags(), spectating, player->health, player->isWisp),
                        killCount});
    else
        rows.push_back({ownPlayerName(), PlayingHud::statusOf(0, spectating, 1.0f, false), killCount});
    for (const auto& [id, entry] : remotePlayers.entries())
        if (const IRemoteCharacter* other = entry.character.get())
            rows.push_back({other->getDisplayName(),
                            PlayingHud::statusOf(other->getFlags(), false, 1.0f, other->isWisp()), entry.kills});
    uiRenderer.beginFrame(ui->projection, ui->windowWidth, ui->windowHeight);
    hud.drawPlayerList(uiRenderer, rows);
    uiRenderer.endFrame();
}

namespace {

bool fillAimedBox(Terrain& terrain, const glm::dvec3& at, const int32_t size[3], int32_t material) {
    const double where[3] = {at.x, at.y, at.z}, box[3] = {double(size[0]), double(size[1]), double(size[2])};
    return terrain.fillBox(where, box, material);
}

bool anyNonZero(const glm::dvec3& v) {
    return v.x != 0.0 || v.y != 0.0 || v.z != 0.0;
}

}  // namespace

bool GameStatePlaying::removeAimedBlock() {
    if (!session || !session->getTerrain() || !frame.isWorldEntered())
        return false;
    const PhysicsWorld& physics = session->getPhysicsWorld();
    if (!physics.hit || !anyNonZero(physics.hitPoint))
        return false;
    if (IScriptHost* scripts = globals->scriptingEngine)
        return scripts->callFunction("removeBlock", {0});
    return fillAimedBox(*session->getTerrain(), physics.removalPosition, editing.blockSize, 0);
}

bool GameStatePlaying::placeAimedBlock(int32_t material) {
    if (!session || !session->getTerrain() || !frame.isWorldEntered())
        return false;
    const PhysicsWorld& physics = session->getPhysicsWorld();
    if (!physics.hit || !anyNonZero(physics.hitPoint))
        return false;
    if (material <= 0 || material >= session->getMaterials().getMaterialCount()) {
        logger()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                       L"Object %s has an invalid material specified!  Not Placing.\n",
                                       std::to_wstring(material).c_str());
        return false;
    }
    // Never a block inside the player's own body (the aim tells each frame).
    if (!physics.placementValid)
        return false;
    if (IScriptHost* scripts = globals->scriptingEngine)
        return scripts->callFunction("placeBlock", {int(material), 0});
    return fillAimedBox(*session->getTerrain(), physics.placementPosition, editing.blockSize, material);
}

std::wstring GameStatePlaying::runCommandLine(const std::wstring& line) {
    return chatCommands.execute(line, true);
}

void GameStatePlaying::deathSequence() {
    logger()->printChannelPriority(eDebugChannelPlayer, ePriorityInfo, L"You have been killed!\n");
    death.start();
}

// ---------------------------------------------------------------- network events

void GameStatePlaying::handleGenericPacket(const Common::GenericPacket& packet) {
    using namespace Common;
    Client::Vessan* client = session ? &session->getClient() : nullptr;
    auto nameOf = [client](int32_t id) { return client ? client->getPlayerName(id) : std::wstring(L"Unknown Player"); };
    switch (packet.type) {
        case eGenericPacketChat:
            pushChatLine(L"<" + nameOf(packet.sourceId) + L"> " + packet.text);
            break;
        case eGenericPacketCommand:
            if (!commands().executeRelayed(packet))
                logger()->printChannelPriority(eDebugChannelNetworkClient, ePriorityWarning,
                                               L"Refused a command relayed from player %d: %s\n", int(packet.sourceId),
                                               packet.text.c_str());
            break;
        case eGenericPacketMatchEnd:
            if (frame.isWorldEntered() && globals->currentState == this) {
                matchEnded = true;
                if (session) {
                    session->getPhysicsWorld().clearAim();
                    if (Terrain* terrain = session->getTerrain())
                        terrain->stopWorker();
                }
                const std::wstring line = packet.sourceId == -1 ? std::wstring(L"No one has survived!")
                                                                : nameOf(packet.sourceId) + L" has survived!";
                pushChatLine(line);
                centerMessage = line;
                if (player)
                    player->setFlags(1);
                hud.setStatusText(line);
                matchOver.start();
                logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"The Match Is Over\n");
            } else {
                matchEnded = true;
                if (GameStateMenu* menu = globals->menuState; menu && globals->currentState == menu)
                    menu->lockLobbyReadyButton();
            }
            break;
        case eGenericPacketOp:
            operatorRights = packet.sourceId != 0;
            pushChatLine(packet.text + (operatorRights ? L" has given you ops." : L" has deop'ed you."));
            break;
        case eGenericPacketStartGame:
            // The lobby enters the match.
            if (GameStateMenu* menu = globals->menuState; menu && globals->currentState != this)
                menu->requestMatchStart();
            break;
        case eGenericPacketAnimation:
            if (frame.isWorldEntered())
                if (Character* actor = characterOf(packet.sourceId); actor && actor != player)
                    actor->playAction(packet);
            break;
        case eGenericPacketHealthChange:
            if (frame.isWorldEntered())
                onPlayerDamaged(packet);
            break;
        case eGenericPacketHit:
            if (frame.isWorldEntered()) {
                Character* victim = characterOf(packet.targetId);
                Character* attacker = characterOf(packet.sourceId);
                if (victim && attacker && attacker->heldItem)
                    Character::applyEquipableHitEffects(victim, attacker->heldItem, attacker);
            }
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- ICommandHost

void GameStatePlaying::forwardCommand(const std::wstring& line) {
    if (session)
        sendQuietly([&] { session->getClient().sendCommand(line); });
}

void GameStatePlaying::sendChat(const std::wstring& line) {
    if (session)
        sendQuietly([&] { session->getClient().sendChatMessage(line); });
}

std::wstring GameStatePlaying::ownPlayerName() const {
    if (session) {
        const Client::Vessan& client = session->getClient();
        return client.getPlayerName(client.getClientId());
    }
    return globals->gameConfig ? globals->gameConfig->playerName : L"Player";
}

void GameStatePlaying::pushChatLine(const std::wstring& line) {
    chatHistory.push_back(line);
    while (chatHistory.size() > kChatHistoryLines)
        chatHistory.pop_front();
    hud.addChatLine(line);
}

void GameStatePlaying::showCenterMessage(const std::wstring& text) {
    centerMessage = text;
    hud.setCentreText(text);
    centreFade.start();
    if (SoundSystem* sounds = globals->soundSystem)
        if (Sound* sound = sounds->getStereoSound(L"Spawn"))
            sound->playStereo(false);
}

// The clock is the sky's: without a world there is none to read or set.
double GameStatePlaying::getClockTime() const {
    const WorldTimer* clock = globals->worldTimer;
    return clock ? double(clock->getTime()) : 0.0;
}

void GameStatePlaying::setClockTime(double value) {
    if (WorldTimer* clock = globals->worldTimer; clock && std::isfinite(value))
        clock->setTime(float(std::fmod(std::max(0.0, value), 2400.0)));
}

double GameStatePlaying::getTimeRate() const {
    const WorldTimer* clock = globals->worldTimer;
    return clock ? double(clock->speed) : 0.0;
}

// The scale "Pause Time" returns to is the one set here.
void GameStatePlaying::setTimeRate(double rate) {
    if (WorldTimer* clock = globals->worldTimer; clock && std::isfinite(rate))
        clock->speed = clock->normalSpeed = float(rate);
}

void GameStatePlaying::applyGameModeHUD() {
    GameConfig* config = globals->gameConfig;
    if (player)
        player->setHeldItem(L"");
    if (config && config->gameMode != 0)
        config->gameMode = 1;
    setGameMode(config ? config->gameMode : 0);
}

void GameStatePlaying::setFov(float degrees) {
    if (WindowManager* windows = globals->windowManager)
        windows->setFov(degrees);
}

void GameStatePlaying::sendLobbyStatus(int state) {
    if (!session || !session->getClient().isConnected())
        return;
    // The name the session joined with: the server refuses any other.
    const std::wstring& name = session->getSettings().playerName;
    sendQuietly([&] { session->getClient().sendPlayerStatusChange(LobbyStatus::packet(state, name)); });
}

// The match is over: the other players' bodies go, the player comes back
// whole and the lobby takes over until the next match starts the world anew.
void GameStatePlaying::finishMatch() {
    if (session)
        session->inbox().playerUpdates.clear();
    remotePlayers.clear();
    frame.leaveWorld();
    if (player)
        player->reset();
    if (input)
        input->releaseMouse();
    returnToMenu = true;
}

void GameStatePlaying::sendSelfDamage(double healthChange) {
    if (!session)
        return;
    Client::Vessan& client = session->getClient();
    Common::GenericPacket packet;
    packet.type = Common::eGenericPacketHealthChange;
    packet.sourceId = -1;
    packet.targetId = client.getClientId();
    packet.value = healthChange;
    packet.result = 0.0;
    packet.includeSender = true;
    sendQuietly([&] { client.sendGenericPacket(packet); });
}

bool GameStatePlaying::spawnObject(const std::wstring& name) {
    if (!session)
        return false;
    // Where the player looks when that is near; else a few steps ahead,
    // dropped straight down onto whatever lies there.
    constexpr double kReach = 12.0, kAhead = 4.0, kDrop = 64.0;
    PhysicsWorld& physics = session->getPhysicsWorld();
    glm::dvec3 at = physics.hitPoint;
    const BaseCamera& view = cameras.active();
    if (!physics.hit || glm::distance(physics.hitPoint, view.position) > kReach) {
        glm::dvec3 ahead(view.getViewDirection());
        ahead.y = 0.0;
        ahead = glm::length(ahead) > 1e-6 ? glm::normalize(ahead) : glm::dvec3(0.0, 0.0, 1.0);
        at = view.position + ahead * kAhead;
        const btVector3 from(at.x, at.y + 2.0, at.z), to(at.x, at.y - kDrop, at.z);
        btCollisionWorld::ClosestRayResultCallback ground(from, to);
        if (btDiscreteDynamicsWorld* world = physics.getDynamicsWorld())
            world->rayTest(from, to, ground);
        if (ground.hasHit())
            at = glm::dvec3(ground.m_hitPointWorld.x(), ground.m_hitPointWorld.y(), ground.m_hitPointWorld.z());
    }
    GameObject* object = inventoryHost.dropIntoWorld(name, at);
    if (object)
        logger()->printChannelPriority(eDebugChannelGameObjects, ePriorityInfo, L"Spawned %s at (%.1f, %.1f, %.1f)\n",
                                       name.c_str(), at.x, at.y, at.z);
    return object != nullptr;
}

bool GameStatePlaying::hostsForOthers() const {
    return session && session->getSettings().mode == PlayingSession::Mode::Hosted;
}

void GameStatePlaying::setSoundVolume(float volume, bool stereo) {
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->setVolume(volume, stereo);
}

ICommandHost::SoundKind GameStatePlaying::playSoundByName(const std::wstring& name, float volume) {
    SoundSystem* sounds = globals->soundSystem;
    if (!sounds)
        return SoundKind::None;
    if (Sound* sound = sounds->getSound(name)) {
        sound->setVolume(volume);
        sound->play();
        return SoundKind::Positional;
    }
    if (Sound* sound = sounds->getStereoSound(name)) {
        sound->setVolume(volume);
        sound->playStereo(false);
        return SoundKind::Stereo;
    }
    return SoundKind::None;
}

GameConfig* GameStatePlaying::resetUserConfig() {
    GameConfig* config = globals->gameConfig;
    if (!config)
        return nullptr;
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(config->configPath), ec);
    // Reset in place: the world and the windows hold this object.
    GameConfig fresh{GameConfig::DefaultsOnly{}};
    fresh.configPath = config->configPath;
    fresh.saveFolder = config->saveFolder;
    fresh.searchFolders = config->searchFolders;
    fresh.fallbackDirectory = config->fallbackDirectory;
    fresh.workingDirectory = config->workingDirectory;
    *config = fresh;
    return config;
}

// ---------------------------------------------------------------- HUD, inventory, crafting

bool GameStatePlaying::survival() const {
    const GameConfig* config = globals->gameConfig;
    return config && config->gameMode != 0;
}

void GameStatePlaying::setGameMode(int mode) {
    if (GameConfig* config = globals->gameConfig)
        config->gameMode = mode;
    hud.setGameMode(mode);
    if (mode != 0) {
        editing.blockSize[0] = editing.blockSize[1] = editing.blockSize[2] = 1;
        editing.blockSizeIndex = 0;
    }
}

void GameStatePlaying::toggleInventory(bool pressed) {
    if (!pressed || !hud.isBuilt())
        return;
    if (player && (player->isWisp || player->health <= 0.0f))
        return;
    inventoryIsOpen = !inventoryIsOpen;
    if (!inventoryIsOpen) {
        hud.crosshair->show();
        if (survival()) {
            hud.backpack->close();
        } else {
            hud.creativeInventory->close();
            // Back on the slot it was on, with the held item refreshed.
            hud.hotBar->selectNext();
            refreshHotbarItem();
            hud.hotBar->selectPrevious();
            refreshHotbarItem();
        }
        if (input)
            input->captureMouse();
    } else {
        hud.crosshair->hide();
        if (survival())
            hud.backpack->open();
        else
            hud.creativeInventory->open();
    }
    if (input)
        input->resetKeyStates();
}

void GameStatePlaying::toggleConsole(bool pressed) {
    if (!pressed || !hud.isBuilt())
        return;
    consoleOpen = !consoleOpen;
    if (!consoleOpen) {
        playSoundByName(L"Click1", 1.0f);
        if (input)
            input->captureMouse();
    }
    hud.showConsole(consoleOpen);
}

void GameStatePlaying::putAwayHandItem(bool pressed) {
    if (!pressed || !survival() || !hud.isBuilt())
        return;
    IInventoryItem* item = hud.handSlot->item();
    if (!item)
        return;
    if (hud.backpack->isFull()) {
        playSoundByName(L"InventoryFull", 1.0f);
        return;
    }
    hud.backpack->addItem(item);
    hud.handSlot->clear(true);
    refreshEquippedItem();
}

void GameStatePlaying::refreshEquippedItem() {
    if (!player || !hud.isBuilt())
        return;
    using namespace EditingTools;
    player->clearHeldItem(false);
    auto* object = dynamic_cast<GameObject*>(hud.handSlot->item());
    if (!object) {
        player->setHeldItem(L"");
        hud.handSlot->setCount(0);
        if (survival()) {
            editing.controlTool = survivalTool(Held::Nothing);
        } else {
            editing.controlTool = eToolSelect;
            showTool();
        }
        return;
    }
    placement.placementOffset.x = placement.placementOffset.z = 0.0f;
    const int sameInBackpack = hud.backpack->countItems(object->name);
    auto holdInactive = [this](const std::wstring& name) {
        player->setHeldItem(name);
        PlacementObject::show(player->heldObject, false);
    };
    switch (object->objectType) {
        case eObjectTypePlaceable:
        case eObjectTypeCrafter:
            holdInactive(object->name);
            hud.handSlot->setCount(sameInBackpack);
            setControlTool(eToolMove);
            break;
        case eObjectTypeEquipable: {
            setControlTool(editing.controlTool);
            auto* equipable = static_cast<EquipableObject*>(object);
            const auto& slots = equipable->equipmentSlots;
            if (std::find(slots.begin(), slots.end(), L"Tool") != slots.end()) {
                player->attachHeldItem(equipable);
                hud.handSlot->setCount(0);
            } else {
                hud.handSlot->setCount(sameInBackpack);
                setControlTool(eToolMove);
            }
            holdInactive(object->name);
            break;
        }
        default:
            // Materials and ingredients are not held for placing.
            player->setHeldItem(L"");
            setControlTool(editing.controlTool);
            hud.handSlot->setCount(sameInBackpack);
            break;
    }
}

void GameStatePlaying::refreshHotbarItem() {
    if (!player || !hud.isBuilt())
        return;
    using namespace EditingTools;
    player->clearHeldItem(false);
    auto* object = dynamic_cast<GameObject*>(hud.hotBar->selectedItem());
    if (!object) {
        player->setHeldItem(L"");
        // Digging by hand, selecting and deleting need nothing held: the
        // tool stays (an empty slot chosen, the inventory closed, a pick
        // that found nothing); the tools that move a held object cannot.
        if (editing.controlTool != eToolTerrain && editing.controlTool != eToolDelete)
            editing.controlTool = eToolSelect;
        showTool();
        return;
    }
    placement.placementOffset.x = placement.placementOffset.z = 0.0f;
    switch (object->objectType) {
        case eObjectTypePlaceable:
        case eObjectTypeCrafter:
        // Crafting ingredients are held and put down like the placeables, or
        // a creative world could never lay out a recipe.
        case eObjectTypeCraft:
            player->setHeldItem(object->name);
            PlacementObject::show(player->heldObject, false);
            setControlTool(eToolMove);
            return;
        case eObjectTypeEquipable: {
            editing.controlTool = eToolTerrain;
            auto* equipable = static_cast<EquipableObject*>(object);
            const auto& slots = equipable->equipmentSlots;
            if (std::find(slots.begin(), slots.end(), L"Tool") != slots.end()) {
                player->attachHeldItem(equipable);
                editing.controlTool = eToolTerrain;
            } else {
                setControlTool(eToolMove);
            }
            player->setHeldItem(object->name);
            PlacementObject::show(player->heldObject, false);
            return;
        }
        case eObjectTypePlaceableMaterial:
            player->setHeldItem(L"");
            if (auto* material = dynamic_cast<PlaceableMaterial*>(object); material && material->getMaterialIndex() > 0)
                editing.placementMaterial = material->getMaterialIndex();
            editing.controlTool = eToolTerrain;
            showTool();
            return;
        default:
            return;
    }
}

bool GameStatePlaying::placeFromHand() {
    if (!hud.isBuilt())
        return false;
    auto* material = dynamic_cast<PlaceableMaterial*>(hud.handSlot->item());
    if (!material)
        return false;
    // A script that failed or a placement that was refused keeps the item.
    if (!placeAimedBlock(material->getMaterialIndex()))
        return false;
    material->playPlacementSound(true);
    if (player)
        player->playPlaceAction();
    const std::wstring name = material->name;
    hud.handSlot->deleteItem();
    if (IInventoryItem* next = hud.backpack->removeItem(name)) {
        hud.handSlot->setItem(next);
        hud.handSlot->setCount(hud.backpack->countItems(name));
    }
    refreshEquippedItem();
    return true;
}

GameObject* GameStatePlaying::dropAt(const std::wstring& name, const glm::dvec3& point) {
    GameObject* object = inventoryHost.dropIntoWorld(name, point);
    auto* body = dynamic_cast<GameObjectWithPhysics*>(object);
    if (!body || !body->rigidBody)
        return object;
    std::uniform_real_distribution<double> across(-2.0, 2.0), spin(-1.0, 1.0);
    std::mt19937 fallback;
    std::mt19937& random = globals->random ? *globals->random : fallback;
    const double x = across(random), z = across(random);
    body->rigidBody->setLinearVelocity(btVector3(x, 4.0, z));
    const double ax = spin(random), ay = spin(random), az = spin(random);
    body->rigidBody->setAngularVelocity(btVector3(ax, ay, az));
    return object;
}

TerrainEditHooks::World GameStatePlaying::editHooksWorld() {
    TerrainEditHooks::World w;
    w.objects = [this]() -> GameObjectSystem* { return session ? &session->getGameObjects() : nullptr; };
    w.particles = [this]() -> IParticleEffects* {
        return session ? session->getSettings().providers.particles : nullptr;
    };
    w.hitPosition = [this] { return session ? session->getPhysicsWorld().hitPoint : glm::dvec3(0.0); };
    w.spawnDrops = [this](GameObject* source, const glm::dvec3& at) { spawnDrops(source, at); };
    return w;
}

void GameStatePlaying::spawnDrops(GameObject* object, const glm::dvec3& at) {
    if (!session || !survival() || !object)
        return;
    std::mt19937 fallback;
    ObjectDrops::spawn(session->getGameObjects(), globals->random ? *globals->random : fallback, object, at);
}

void GameStatePlaying::dropInventoryOnDeath() {
    dropInventoryOnDeath(player);
}

Character* GameStatePlaying::characterOf(int32_t networkId) const {
    if (session && player && playerSpawned && networkId == session->getClient().getClientId())
        return player;
    for (const auto& [id, entry] : remotePlayers.entries())
        if (id == networkId)
            return entry.character ? entry.character->gameCharacter() : nullptr;
    return nullptr;
}

void GameStatePlaying::onPlayerDamaged(const Common::GenericPacket& packet) {
    Character* victim = characterOf(packet.targetId);
    if (!victim || !std::isfinite(packet.result) || !std::isfinite(packet.value))
        return;
    Character* attacker = packet.sourceId == -1 ? nullptr : characterOf(packet.sourceId);
    if (!victim->setHealth(float(packet.result), attacker, float(packet.value)))
        return;
    if (attacker && attacker == player) {
        // The killer's client drops the victim's items (a victim's own
        // client drops them only for a death without attacker).
        ++killCount;
        dropInventoryOnDeath(victim);
    } else if (RemotePlayers::Entry* killer = remotePlayers.find(packet.sourceId)) {
        ++killer->kills;
    }
}

void GameStatePlaying::dropInventoryOnDeath(Character* victim) {
    if (!victim || !session)
        return;
    std::vector<int32_t> ids;
    if (victim == player) {
        player->collectInventoryIds(ids);
    } else {
        for (const auto& [id, entry] : remotePlayers.entries())
            if (entry.character && entry.character->gameCharacter() == victim)
                ids.assign(entry.inventoryIds.begin(), entry.inventoryIds.end());
    }
    const glm::dvec3 at = victim->getPosition(true) + glm::dvec3(0.0, 2.0, 0.0);
    Client::Vessan& client = session->getClient();
    // Every item comes down, also after one without a body (that one is
    // put there unthrown): what a dead player held is never lost.
    for (int32_t id : ids) {
        const std::wstring name = client.getPortabilityName(id);
        if (!name.empty())
            dropAt(name, at);
    }
}
