#include "app/states/GameStatePlaying.h"
#include "app/states/AmbiencePlayer.h"
#include "app/states/EditingTools.h"
#include "app/states/GameCommands.h"
#include "app/states/GameStateLoading.h"
#include "app/states/GameStateMenu.h"
#include "app/states/PlayingActions.h"
#include "app/states/SoundSystemGameSounds.h"
#include "app/states/WindowManager.h"
#include "app/states/WorldClock.h"
#include "app/states/WorldView.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/IScriptHost.h"
#include "core/InputSystem.h"
#include "core/Timer.h"
#include "gameplay/GameObject.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "gameplay/EquipableObject.h"
#include "environment/WorldTimer.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/PlaceableMaterial.h"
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
#include "ui/UICreativeModeInv.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include "ui/UIManager.h"
#include "ui/UIObject.h"
#include "ui/UISprite.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/VoxelChunk.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <stdexcept>
#include <thread>

using namespace Pallidor;

namespace {

DebugOutput* logger() {
    return DebugOutput::getInstance();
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
    h.dropPoint = [this] { return camera.position + glm::dvec3(camera.getViewDirection()) * 2.0; };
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
    worldView.reset();
    if (globals->craftingSystem == craftingSystem.get())
        globals->craftingSystem = nullptr;
    if (globals->camera == &camera)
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
    clearUIFocus();
    setupInput([this](InputSystem& in) { bindActions(in); });
    GameStateWithUI::Enter();
    globals->camera = &camera;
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
    player->firstPersonCamera = &camera;
    player->setCamera(&camera);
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
    settings.providers.camera = &camera;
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
    session = std::make_unique<PlayingSession>(*globals, settings);
    try {
        session->start();
    } catch (const std::exception& e) {
        logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityError, "The world could not start: %s\n",
                                        e.what());
        session.reset();
        return;
    }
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
    blockSize[0] = blockSize[1] = blockSize[2] = 1;
    blockSizeIndex = 0;
    if (ui && !hud.isBuilt()) {
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"-- Setting up UI...\n");
        hud.build(*ui, &chatCommands, [this](bool pressed) { toggleConsole(pressed); });
        for (const std::wstring& line : chatHistory)
            hud.addChatLine(line);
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
    death.update(dt);
    hud.setDeathTextAlpha(death.textAlpha());
    return result;
}

void GameStatePlaying::processUI() {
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
    crafting.reset();
    hud.setCentreText(L"");
    hud.showWorldLoading();
    if (player) {
        player->reset();
        playerSpawned = false;
    }
    session->startWorldNow();
    if (session->hasWorldData()) {
        const Common::WorldDataPackage& world = session->getWorldData();
        operatorRights = world.isOperator;
        timeOfDay = WorldClock::fromSavedClock(world.timeOfDay, dayLength);
        if (GameConfig* config = globals->gameConfig) {
            config->gameMode = world.gameMode;
            config->minPlayers = world.minPlayers;
        }
    }
    // The eye at the spawn, looking where the player last looked.
    const auto& spawn = session->getSpawnPosition();
    camera.position = {spawn.x, spawn.y + WalkCamera::kEyeHeight, spawn.z};
    camera.previousPosition = camera.position;
    camera.velocity = glm::vec3(0.0f);
    const Common::ClientSaveData& saved = session->getSpawnRecord();
    camera.pitch = std::clamp(saved.lookPitch, -1.5697963f, 1.5697963f);
    camera.setYaw(saved.lookYaw);
    camera.update();
    loadingProgress = 0.0;
}

void GameStatePlaying::updateTerrain() {
    if (!session)
        return;
    if (Terrain* terrain = session->getTerrain(); terrain && frame.isWorldEntered())
        terrain->setCameraPosition(camera.position.x, camera.position.y, camera.position.z);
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
                                   camera.position.x, camera.position.y, camera.position.z);
    if (player) {
        const Common::Vector3d& at = session->getSpawnPosition();
        const Common::ClientSaveData& saved = session->getSpawnRecord();
        player->spawnPosition = glm::dvec3(at.x, at.y, at.z);
        player->spawn(player->spawnPosition);
        player->pitch = std::clamp(saved.lookPitch, -1.5697963f, 1.5697963f);
        player->yaw = saved.lookYaw;
        player->setCamera(&camera);
        playerSpawned = true;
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
}

void GameStatePlaying::updatePhysics(double dt) {
    PhysicsWorld::AimInputs aim;
    aim.cameraPosition = camera.position;
    aim.viewDirection = camera.getViewDirection();
    aim.placementGrid = glm::ivec3(blockSize[0], blockSize[1], blockSize[2]);
    if (player && playerSpawned) {
        aim.ownBody = player->getGhost();
        aim.playerObject = player;
        aim.heldObject = player->heldObject;
        aim.heldItem = player->heldItem;
    }
    session->setAimInputs(aim);
    session->updatePhysics(dt);
}

void GameStatePlaying::updateCamera(double dt) {
    const Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (player && playerSpawned) {
        // The eye near the top of the body, looking where the player looks.
        const glm::dvec3 body = player->getPosition(true);
        camera.position = body + glm::dvec3(0.0, player->capsuleHeight * 0.5 + player->capsuleRadius * 0.5, 0.0);
        camera.pitch = std::clamp(player->pitch, -BaseCamera::kPitchLimit, BaseCamera::kPitchLimit);
        camera.setYaw(player->yaw);
        camera.changed = true;
    } else {
        // No body (a world without its player): the camera walks on its own.
        WalkCamera::Ground ground;
        if (terrain)
            ground = [terrain](double x, double z) { return terrain->getGenerator().getSurfaceHeight(x, z); };
        walker.step(camera, dt, ground);
    }
    camera.update();
    soundCamera.position = camera.position;
    soundCamera.velocity = camera.velocity;
    soundCamera.direction = camera.forward;
}

void GameStatePlaying::updateObjects(double) {
    if (!session)
        return;
    GameObjectSystem& objects = session->getGameObjects();
    objects.unplacedObjects().updateObjects();
    objects.worldObjects().updateObjects();
    objects.heldObjects().updateObjects();
}

void GameStatePlaying::advanceWorldClock(double dt) {
    const double step = dt * timeRate;
    timeOfDay += step;
    timeOfYear += step;
    if (timeOfDay >= dayLength)
        timeOfDay -= dayLength;
    if (timeOfYear >= yearLength)
        timeOfYear -= yearLength;
}

void GameStatePlaying::updateAmbience() {
    Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (ambience && terrain)
        ambience->update(*terrain, camera.position, timeOfDay, now());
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
    Common::UDPPlayerUpdatePacket update;
    update.playerId = client.getClientId();
    if (player && playerSpawned) {
        const glm::dvec3 at = player->getPosition(true);
        update.position = {at.x, at.y, at.z};
    } else {
        update.position = {camera.position.x, camera.position.y - WalkCamera::kEyeHeight, camera.position.z};
    }
    update.moveDirection = {camera.velocity.x, camera.velocity.y, camera.velocity.z};
    update.lookPitch = camera.pitch;
    update.lookYaw = camera.yaw;
    update.stateFlags = spectating ? RemotePlayers::kStatusSpectating : 0;
    update.animationState.push_back(0);
    sendQuietly([&] { client.sendPlayerUpdate(update); });
    nextPlayerUpdate = t + 0.1;
}

int GameStatePlaying::Render() {
    Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (!worldView || !terrain || !frame.isWorldReady()) {
        renderUIFrame();
        return 0;
    }
    // Remote players without a body of their own show as wisps: a small
    // star of lines where they stand.
    IDebugLines& lines = worldView->debugLines();
    for (const auto& [id, entry] : remotePlayers.entries()) {
        if (!entry.character)
            continue;
        const Common::Vector3d p = entry.character->getPosition();
        const glm::dvec3 c(p.x, p.y + 1.0, p.z);
        for (const glm::dvec3& axis : {glm::dvec3(0.5, 0, 0), glm::dvec3(0, 0.5, 0), glm::dvec3(0, 0, 0.5)})
            lines.addLine(c - axis, c + axis);
    }
    worldView->render(*session, camera);
    ScreenFrame::bind();
    if (ui)
        ui->Render();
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
    if (!session->saveHostedWorld(WorldClock::toSavedClock(timeOfDay, dayLength)))
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityError, L"The world could not be saved.\n");
}

// ---------------------------------------------------------------- actions

void GameStatePlaying::bindActions(InputSystem& in) {
    logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"-- Creating InputSystem...\n");
    const auto& table = playingActions();
    for (int i = 0; i < kPlayingActionCount; ++i) {
        const PlayingAction& action = table[size_t(i)];
        in.bind(
            action.name, [this, i](bool pressed) { onAction(i + 1, pressed); }, action.interval);
    }
    // The console's own key (the console closes itself with it too).
    in.bind(
        L"Toggle Console", [this](bool pressed) { toggleConsole(pressed); }, InputSystem::kOncePerPress);
    in.mouseMove = [this](float dx, float dy) { onMouseMove(dx, dy); };
}

void GameStatePlaying::onMouseMove(float dx, float dy) {
    if (!frame.isWorldEntered())
        return;
    if (player && playerSpawned)
        player->rotateView(dx, dy);
    else
        camera.mouseLook(dx, dy);
}

void GameStatePlaying::setControlTool(int32_t tool) {
    const GameConfig* config = globals->gameConfig;
    // The stand-in for the hot bar holds a material.
    const EditingTools::Held held = EditingTools::Held::Material;
    if (config && config->gameMode != 0) {
        controlTool = EditingTools::survivalTool(held);
        return;
    }
    if (EditingTools::mayChoose(tool, held))
        controlTool = tool;
}

void GameStatePlaying::onAction(int index, bool pressed) {
    const GameConfig* config = globals->gameConfig;
    const bool creative = !config || config->gameMode == 0;
    // The movement keys also act on release (they stop the walk).
    Player* body = playerSpawned ? player : nullptr;
    switch (index) {
        case 1:
            walker.setKey(WalkCamera::Forward, pressed);
            if (body)
                body->moveForwardKey(pressed);
            return;
        case 2:
            walker.setKey(WalkCamera::Backward, pressed);
            if (body)
                body->moveBackwardKey(pressed);
            return;
        case 3:
            walker.setKey(WalkCamera::Left, pressed);
            if (body)
                body->moveLeft(pressed);
            return;
        case 4:
            walker.setKey(WalkCamera::Right, pressed);
            if (body)
                body->moveRight(pressed);
            return;
        case 7:
            if (body)
                body->jumpKey(pressed);
            return;
        case 8:
            if (body)
                body->crouchKey(pressed);
            return;
        case 22:  // Show Players: drawn exactly while the key is held.
            showScoreboard = pressed;
            hud.setScoreboardShown(pressed);
            return;
        default:
            break;
    }
    if (!pressed)
        return;
    using namespace EditingTools;
    switch (index) {
        case 21:  // Reload Assets: a failed reload keeps what was loaded.
            logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"** Reload Assets Requested.\n");
            try {
                // Script content reloads into the new interpreter only; when
                // that did not start, the old scripts and their content stay.
                const bool scriptsStarted = !globals->scriptingEngine || globals->scriptingEngine->reload();
                if (ContentManager* content = globals->contentManager; content && scriptsStarted)
                    content->reloadFolder(content->getRoot());
            } catch (const std::exception& e) {
                logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityError, "Reloading assets failed: %s\n",
                                                e.what());
            }
            break;
        case 24:
            logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"** Reloading Objects File.\n");
            if (session)
                session->getGameObjects().reloadGameObjects();
            break;
        case 25:
            if (input) {
                if (input->mouseCaptured)
                    input->releaseMouse();
                else
                    input->captureMouse();
            }
            break;
        case 33:
        case 34:
            if (!creative) {
                if (hud.isBuilt() && !(player && player->isWisp)) {
                    if (index == 33)
                        hud.backpack->equipNext();
                    else
                        hud.backpack->equipPrevious();
                }
            } else if (hud.isBuilt() && hud.hotBar->selectedItem()) {
                if (index == 33)
                    hud.hotBar->selectNext();
                else
                    hud.hotBar->selectPrevious();
                refreshHotbarItem();
            } else if (session) {
                // An empty hot bar: the wheel runs through the materials.
                const int count = session->getMaterials().getMaterialCount();
                if (count > 1) {
                    // Material 0 is air: the cycle runs over 1 .. count - 1.
                    int m = placementMaterial + (index == 33 ? 1 : -1);
                    if (m < 1)
                        m = count - 1;
                    if (m >= count)
                        m = 1;
                    placementMaterial = m;
                }
            }
            break;
        case 35:
        case 36:
            if (creative) {
                blockSizeIndex =
                    index == 35 ? nextBlockSizeIndex(blockSizeIndex) : previousBlockSizeIndex(blockSizeIndex);
                blockSize[0] = blockSize[1] = blockSize[2] = kBlockSizes[blockSizeIndex];
            }
            break;
        case 37:
            if (creative)
                controlTool = nextTool(controlTool, Held::Material);
            break;
        case 38:
            if (creative)
                controlTool = previousTool(controlTool, Held::Material);
            break;
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
        case 54:
            setControlTool(index - 49);
            break;
        case 55:
            saveWorldNow();
            break;
        case 56:
            switchGameStateToOne(true);
            break;
        case 57:
            switchGameStateToTwo(true);
            break;
        case 58:
            switchGameStateToThree(true);
            break;
        case 46:
        case 47:
            if (hud.isBuilt()) {
                if (index == 46)
                    hud.hotBar->nextPage(true);
                else
                    hud.hotBar->previousPage(true);
            }
            break;
        case 69:
            showUI = !showUI;
            hud.setHudShown(showUI);
            break;
        case 70:
            toggleInventory(pressed);
            break;
        case 71:
            if (hud.chatWindow) {
                hud.chatWindow->show();
                hud.chatWindow->open();
            }
            break;
        case 72: {
            const std::wstring reply = chatCommands.repeatLast();
            if (!reply.empty())
                pushChatLine(reply);
            break;
        }
        case 73:
            if (session) {
                const auto& spawn = session->getSpawnPosition();
                if (body)
                    body->setPosition(glm::dvec3(spawn.x, spawn.y + 32.0, spawn.z));
                else
                    camera.position = {spawn.x, spawn.y + 32.0, spawn.z};
            }
            break;
        case 75:
            if (session && session->getTerrain())
                session->getTerrain()->toggleGeneration(true);
            break;
        case 78:
            if (WorldTimer* clock = globals->worldTimer)
                clock->togglePause(pressed);
            if (timeRate != 0.0) {
                storedRate = timeRate;
                timeRate = 0.0;
            } else {
                timeRate = storedRate;
            }
            break;
        case 79:
            if (worldView)
                worldView->reloadSky(pressed);
            break;
        case 80:
            if (worldView)
                worldView->reloadParticles(pressed);
            break;
        case 81:
            putAwayHandItem(pressed);
            break;
        case 82:  // Primary Action
            if (player && (player->isWisp || player->health <= 0.0f))
                break;
            if (controlTool == eToolTerrain || !creative)
                removeAimedBlock();
            break;
        case 83:  // Secondary Action
            if (player && (player->isWisp || player->health <= 0.0f))
                break;
            if (!creative)
                placeFromHand();
            else if (controlTool == eToolTerrain)
                placeAimedBlock(placementMaterial);
            break;
        case 87:  // Use: craft what lies around
            if (body && !body->isWisp)
                crafting.start(now());
            break;
        case 88:
            if (body) {
                body->modifyHealth(-1.0f, body);
                body->modifyHealth(1.0f, body);
            }
            break;
        case 89:
            if (body)
                body->modifyStamina(-10.0f, true, 1.0);
            break;
        default:
            // slot: the player's body, HUD, crafting, cameras and placement
            // objects act on the remaining actions.
            break;
    }
}

namespace {

// Writes one material into a box of voxels at a world voxel position
// through the terrain's edit path (sent to the server like any edit).
bool editBlock(Terrain& terrain, const glm::dvec3& at, const int32_t size[3], int32_t material) {
    constexpr double kCell = 32.0;
    const double cx = std::floor(at.x / kCell), cy = std::floor(at.y / kCell), cz = std::floor(at.z / kCell);
    if (cx < 0.0 || cy < 0.0 || cz < 0.0)
        return false;
    const double size3[3] = {double(size[0]), double(size[1]), double(size[2])};
    const double origin[3] = {std::floor(at.x) - cx * kCell, std::floor(at.y) - cy * kCell,
                              std::floor(at.z) - cz * kCell};
    const double base[3] = {cx, cy, cz};
    VoxelChunk* chunk = terrain.getVoxelChunk(size3, origin, base);
    if (!chunk)
        return false;
    for (int x = 0; x < size[0]; ++x)
        for (int y = 0; y < size[1]; ++y)
            for (int z = 0; z < size[2]; ++z) {
                VoxelWrapper& v = chunk->getVoxel(x, y, z);
                v.setMaterial(material);
                v.setDeltas(127, 127, 127);
                v.setIsModified(true);
            }
    return terrain.applyFullVoxelChunk(chunk);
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
    return editBlock(*session->getTerrain(), physics.removalPosition, blockSize, 0);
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
    if (IScriptHost* scripts = globals->scriptingEngine)
        return scripts->callFunction("placeBlock", {int(material), 0});
    return editBlock(*session->getTerrain(), physics.placementPosition, blockSize, material);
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
        case eGenericPacketHealthChange:
        case eGenericPacketHit:
            // slot: the characters' actions and health.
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
    if (SoundSystem* sounds = globals->soundSystem)
        if (Sound* sound = sounds->getStereoSound(L"Spawn"))
            sound->playStereo(false);
}

double GameStatePlaying::getClockTime() const {
    return dayLength > 0.0 ? timeOfDay / dayLength * 2400.0 : 0.0;
}

void GameStatePlaying::setClockTime(double clock) {
    if (std::isfinite(clock))
        timeOfDay = std::fmod(std::max(0.0, clock), 2400.0) / 2400.0 * dayLength;
}

void GameStatePlaying::setTimeRate(double rate) {
    if (std::isfinite(rate))
        timeRate = rate;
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
        blockSize[0] = blockSize[1] = blockSize[2] = 1;
        blockSizeIndex = 0;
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
    player->clearHeldItem(false);
    IInventoryItem* item = hud.handSlot->item();
    auto* object = dynamic_cast<GameObject*>(item);
    if (!object) {
        player->setHeldItem(L"");
        hud.handSlot->setCount(0);
        setControlTool(controlTool);
        return;
    }
    const int sameInBackpack = hud.backpack->countItems(object->name);
    switch (object->objectType) {
        case eObjectTypePlaceable:
        case eObjectTypeCrafter:
            player->setHeldItem(object->name);
            hud.handSlot->setCount(sameInBackpack);
            controlTool = EditingTools::eToolMove;
            break;
        case eObjectTypeEquipable: {
            auto* equipable = static_cast<EquipableObject*>(object);
            const auto& slots = equipable->equipmentSlots;
            if (std::find(slots.begin(), slots.end(), L"Tool") != slots.end()) {
                player->attachHeldItem(equipable);
                hud.handSlot->setCount(0);
            } else {
                hud.handSlot->setCount(sameInBackpack);
            }
            break;
        }
        case eObjectTypePlaceableMaterial:
            player->setHeldItem(L"");
            hud.handSlot->setCount(sameInBackpack);
            break;
        default:
            break;
    }
}

void GameStatePlaying::refreshHotbarItem() {
    if (!player || !hud.isBuilt())
        return;
    player->clearHeldItem(false);
    auto* object = dynamic_cast<GameObject*>(hud.hotBar->selectedItem());
    if (!object) {
        player->setHeldItem(L"");
        return;
    }
    if (auto* material = dynamic_cast<PlaceableMaterial*>(object)) {
        player->setHeldItem(L"");
        placementMaterial = material->getMaterialIndex();
        controlTool = EditingTools::eToolTerrain;
        return;
    }
    if (object->objectType == eObjectTypePlaceable || object->objectType == eObjectTypeCrafter) {
        player->setHeldItem(object->name);
        controlTool = EditingTools::eToolMove;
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

void GameStatePlaying::dropInventoryOnDeath() {
    if (!player || !session)
        return;
    std::vector<int32_t> ids;
    player->collectInventoryIds(ids);
    const glm::dvec3 at = player->getPosition(true) + glm::dvec3(0.0, 2.0, 0.0);
    Client::Vessan& client = session->getClient();
    for (int32_t id : ids) {
        const std::wstring name = client.getPortabilityName(id);
        if (name.empty())
            continue;
        GameObject* object = dropAt(name, at);
        // Without a body the rest could not be thrown either.
        if (object && !dynamic_cast<GameObjectWithPhysics*>(object))
            break;
    }
}
