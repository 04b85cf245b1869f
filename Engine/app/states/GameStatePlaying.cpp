/*
 * Owns a play session from start to shutdown and connects it to the cameras, HUD, input and sound.
 * startSession creates the session and the local player; Process then hands each frame to the
 * frame object, which calls back here for loading, entering the world, physics, camera and
 * network. Before most calls into the session a fresh SeatFrame is given to it, so it works with
 * the current eye and player. What the session reports comes back as WorldEvents and is shown in
 * one place. A wish to leave sets returnToMenu, which Process carries out at the start of the next
 * frame. The session can outlive a visit to the menu.
 */
#include "app/states/GameStatePlaying.h"
#include "app/states/LobbyStatus.h"
#include "app/session/AmbiencePlayer.h"
#include "app/states/EditingTools.h"
#include "app/states/GameCommands.h"
#include "app/states/GameStateLoading.h"
#include "app/states/GameStateMenu.h"
#include "app/states/PlayingActions.h"
#include "app/states/PlayerCameraTarget.h"
#include "app/states/PlayingDebugText.h"
#include "app/session/SessionDevices.h"
#include "app/states/WindowManager.h"
#include "app/session/WorldView.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "gameplay/GameObject.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "environment/WorldTimer.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/Player.h"
#include "network/client/Vessan.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "render/D3DGlobals.h"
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
#include "world/terrain/Terrain.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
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

}  // namespace

// Out of line: the session's type is complete here.
GameStatePlaying::GameStatePlaying(UIRenderer& uiRenderer) : GameStateWithUI(uiRenderer) {
    // Runs when the death sequence asks for it. The player is looked up at that moment, since the
    // world may have been left in between.
    death = DeathSequence([this] {
        if (player)
            player->becomeWisp();
    });
    PlayingInventory::Hooks& h = inventoryHost.hooks;
    // The hooks capture this object and read its members when called, so a changed player, camera
    // or input system is picked up without setting them again.
    h.inventoryOpen = [this] { return inventoryIsOpen; };
    h.toggleInventory = [this](bool pressed) { toggleInventory(pressed); };
    h.putAwayHandItem = [this](bool pressed) { putAwayHandItem(pressed); };
    // Survival takes the item from the hand slot, creative from the selected hot-bar slot.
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
    forgetWorldObjects();
    session.reset();
    hud.postProcessing.attach(nullptr);
    devices.reset();
    // The shared pointer is cleared only if it still points at this state's system; another
    // owner's must stay.
    if (globals->craftingSystem == craftingSystem.get())
        globals->craftingSystem = nullptr;
    // The cameras are members and vanish with this object, so the global pointer must not keep one
    // of them.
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
    // Game time, not real time: a frame of 0.02 s at a time scale of 0.5 counts as 0.01. Without a
    // timer nothing advances.
    return timer ? timer->getDelta() * double(timer->timeScale) : 0.0;
}

// Prefers the shared interpreter and otherwise makes one at first need. Host and configuration are
// set on every call, so commands act on this state even if the interpreter last served another
// host.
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
    // A minimised window can report a size of zero, which must not reach the render devices.
    if (devices && width > 0 && height > 0)
        devices->resize(float(width), float(height));
}

void GameStatePlaying::setWindowFocus() {
    if (!input)
        return;
    // A key let go while another window had the focus sends no release here and would otherwise
    // still count as held.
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

RemotePlayers& GameStatePlaying::getRemotePlayers() {
    // One shared empty list lets callers hold a reference without testing for a session. It lives
    // until the program ends, so it must stay empty.
    static NullRemoteCharacterFactory wisps;
    static RemotePlayers none{wisps};
    return session ? session->getRemotePlayers() : none;
}

WorldView* GameStatePlaying::view() const {
    return devices ? devices->view() : nullptr;
}

// ---------------------------------------------------------------- life cycle

void GameStatePlaying::Enter() {
    sendLobbyStatus(spectating ? LobbyStatus::kSpectating : LobbyStatus::kInGame);
    clearUIFocus();
    // The bindings go into a newly built input system on each entry, so key states and capture are
    // set up again below.
    setupInput([this](InputSystem& in) { bindActions(in); });
    GameStateWithUI::Enter();
    globals->camera = &cameras.active();
    if (!session) {
        // Started straight into the world: a single-player world named
        // after the player.
        PlayingSession::Settings settings =
            PlayingSession::settingsFor(PlayingSession::Mode::SinglePlayer, globals->gameConfig);
        // Settings prepared beforehand are used for one start only; they are copied before the
        // reset, which would destroy them.
        if (nextSession)
            settings = *nextSession;
        else if (const GameConfig* config = globals->gameConfig)
            settings.worldName = config->playerName;
        nextSession.reset();
        startSession(settings);
    }
    if (input) {
        input->resetKeyStates();
        input->captureMouse();
    }
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->startSoundThread();
    // True when coming back to a world that kept running behind the menu. A new world starts its
    // ambience in enterWorld.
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
    // The old session has to end before the new one starts, since both would use the same devices
    // object. No explicit save is needed here: the closing host writes the world.
    disconnect(false);
    const GameConfig* config = globals->gameConfig;
    PlayingSession::Settings settings = PlayingSession::settingsFor(
        hostForOthers ? PlayingSession::Mode::Hosted : PlayingSession::Mode::SinglePlayer, config);
    settings.worldName = worldName;
    if (config) {
        settings.minPlayers = config->minPlayers;
        saveGamePath = config->saveFolder + worldName;
    }
    startSession(settings);
}

void GameStatePlaying::joinGame(const std::string& address, int port) {
    // saveGamePath is left alone when joining, because the world belongs to the server.
    disconnect(false);
    PlayingSession::Settings settings = PlayingSession::settingsFor(PlayingSession::Mode::Join, globals->gameConfig);
    settings.address = address;
    settings.tcpPort = port;
    startSession(settings);
}

void GameStatePlaying::beginSession(const PlayingSession::Settings& settings) {
    // Unlike hostLocalGame and joinGame, this asks for a save before the old session goes.
    disconnect(true);
    if (settings.mode != PlayingSession::Mode::Join)
        if (const GameConfig* config = globals->gameConfig)
            saveGamePath = config->saveFolder + settings.worldName;
    startSession(settings);
}

// Ends the session in a fixed order: first the frame and the death sequence stop treating the
// world as entered, then the world is saved while its objects still exist, then the references to
// those objects are dropped, and last the session is destroyed. Without a session only the flags
// are reset, so it may be called twice.
void GameStatePlaying::disconnect(bool save) {
    enteredWorld = false;
    frame.leaveWorld();
    if (session)
        session->forgetRemotePlayers();
    death.stop();
    if (!session)
        return;
    if (save)
        saveWorldNow();
    forgetWorldObjects();
    session.reset();  // the host saves the world as it shuts down
}

// Drops every pointer into the world's objects and must run while the session still exists. The
// HUD is emptied before the player pointer is cleared, because closing the inventory still hands
// the player on.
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
    // The session got the player's pointer in an earlier seat; this replaces it with one that
    // holds none.
    if (session)
        session->setSeat(seatFrame());
    inventoryHost.attach(nullptr, nullptr);
    craftingWorld.attach(nullptr, nullptr, nullptr);
    hud.replaceCreativeInventory();
}

// Asks the session for the local player and points the cameras, inventory and crafting at it. The
// player exists from here on but has no place in the world: playerSpawned stays false until
// enterWorld. Returns false, with nothing attached, when no player could be made.
bool GameStatePlaying::createPlayer() {
    GameObjectSystem& objects = session->getGameObjects();
    player = session->makeLocalPlayer(kPlayerTemplate);
    if (!player)
        return false;
    player->firstPersonCamera = &cameras.firstPerson;
    player->thirdPersonCamera = &cameras.thirdPerson;
    // Refers to the player object itself, so each new player needs a new target.
    cameraTarget = std::make_unique<PlayerCameraTarget>(*player);
    // Comes after the player pointer is set, because useCamera also gives the camera to the
    // player.
    useCamera(PlayingCameras::Kind::FirstPerson);
    inventoryHost.attach(&objects, player);
    craftingWorld.attach(&objects, craftingSystem.get(), player);
    hud.replaceCreativeInventory();
    session->setSeat(seatFrame());
    return true;
}

void GameStatePlaying::tickBehindMenu(double dt) {
    if (!session)
        return;
    session->stepBehindMenu(dt, seatFrame());
    drainWorldEvents(false);
    // Tested last: disconnect destroys the session that the lines above use.
    if (session->isConnectionLost())
        disconnect(false);
}

// Starts a session and its player. The function returns nothing; after a failed start the session
// is null, and callers such as GameStateMenu::startWorld test for that.
void GameStatePlaying::startSession(const PlayingSession::Settings& given) {
    SessionDevices::Given hardware = SessionDevices::ofThisMachine(*globals);
    hardware.loading = globals->loadingState;
    // The devices are kept from one session to the next and only told about the present hardware,
    // so their address stays the same.
    if (!devices)
        devices = std::make_unique<SessionDevices>(hardware);
    else
        devices->describe(hardware);
    PlayingSession::Settings settings = given;
    settings.devices = devices.get();
    // The objects and the aim see from the camera the player walks with.
    settings.providers.camera = &cameras;
    settings.providers.hud = &hud;
    settings.providers.playing = &hooks;
    settings.providers.player = &hooks;
    session = std::make_unique<PlayingSession>(*globals, settings);
    try {
        session->start();
    } catch (const std::exception& e) {
        tellStartFailed(*globals, e.what());
        // A session that threw halfway through its start is destroyed at once, so the rest of the
        // class sees either a started session or none.
        session.reset();
        return;
    }
    if (WorldView* worldView = view())
        hud.postProcessing.attach(&worldView->getRenderer());
    // The recipes are loaded once, with the first session that starts, because loading needs a
    // session's game objects. Later sessions reuse them.
    if (!craftingSystem) {
        craftingSystem = std::make_unique<CraftingSystem>();
        craftingSystem->load(session->getGameObjects());
    }
    globals->craftingSystem = craftingSystem.get();
    if (!createPlayer()) {
        disconnect(false);
        // The state is not changed right here, because this code can run inside Enter. The flag
        // lets Process do it on its next call.
        returnToMenu = true;
    }
}

void GameStatePlaying::InitialEnter() {
    if (Text* text = globals->text)
        text->selectFont(L"FreeSans", 10);
    editing.blockSize[0] = editing.blockSize[1] = editing.blockSize[2] = 1;
    editing.blockSizeIndex = 0;
    // The HUD is built once. Chat lines that arrived before that are kept in chatHistory and shown
    // now, oldest first.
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
        // The flag is cleared first so that one request makes one switch. Returning here keeps the
        // frame's steps from running on a world that may already be gone.
        returnToMenu = false;
        if (globals->changeState)
            globals->changeState(1);
        return 0;
    }
    const double dt = frameDelta();
    // Calls back into this object for the single steps, from the interface to the network. The
    // fades below are advanced afterwards, so one started during this frame already gets its time.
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
    // Messages are pumped on every frame, also before the world is ready, so the data a joining
    // player waits for can arrive.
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

// Clears what the last match left behind and has the session build the world. It needs a session
// and uses it unchecked. It can run again in the same session, so counters, messages, fades and
// the player's state are all set back here.
void GameStatePlaying::startWorld() {
    stopAmbience();
    session->forgetRemotePlayers();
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
    // Sent after the player's reset, so the session starts the world with a player marked as not
    // yet spawned.
    session->setSeat(seatFrame());
    try {
        session->startWorldNow();
    } catch (const std::exception& e) {
        // A world this content cannot build is not played at all.
        tellStartFailed(*globals, e.what());
        disconnect(false);
        returnToMenu = true;
        return;
    }
    // Rules and operator rights are taken over only when world data is present; otherwise the
    // rights keep their value.
    if (session->hasWorldData())
        operatorRights = session->applyWorldRules(globals->gameConfig);
    // Until a "World Center" object is placed the survival range is
    // measured from the world's own centre.
    const Common::Vector3d& centre = session->getWorldCentre();
    worldCentre = glm::dvec3(centre.x, centre.y, centre.z);
    // The eye at the spawn, looking where the player last looked.
    const auto& spawn = session->getSpawnPosition();
    // The body is not in the world yet, so the cameras stop following it and the eye is placed by
    // hand, raised by the eye height: a spawn at y = 64 puts it at 64 + kEyeHeight.
    cameras.follow(nullptr);
    useCamera(PlayingCameras::Kind::FirstPerson);
    const Common::ClientSaveData& saved = session->getSpawnRecord();
    cameras.placeEye({spawn.x, spawn.y + WalkCamera::kEyeHeight, spawn.z}, saved.lookPitch, saved.lookYaw);
    loadingProgress = 0.0;
}

void GameStatePlaying::updateTerrain() {
    if (!session)
        return;
    session->setSeat(seatFrame());
    session->updateTerrain();
}

void GameStatePlaying::loadingState(int& cellsPlaced, bool& firstLoadComplete) {
    // Both results are set first, so a caller without a session reads "nothing placed, not
    // complete" and not old values.
    cellsPlaced = 0;
    firstLoadComplete = false;
    if (session)
        session->loadingState(cellsPlaced, firstLoadComplete);
}

void GameStatePlaying::showLoading(double progress) {
    loadingProgress = progress;
    hud.showLoading(progress);
    // Gives the processor away between loading frames. A hundred such calls add at least one
    // second to the loading time, so it should not be called for every small step.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Puts the player into the finished world. The body is spawned before playerSpawned is set,
// because from then on the camera, input and seat rely on it. The game mode and HUD follow, and
// then the world is saved for the first time.
void GameStatePlaying::enterWorld() {
    session->forgetRemotePlayers();
    enteredWorld = true;
    logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"Entered the world at (%.2f, %.2f, %.2f)\n",
                                   cameras.active().position.x, cameras.active().position.y,
                                   cameras.active().position.z);
    if (player) {
        session->spawnLocalPlayer(*player);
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
    session->startAmbientSounds();
    sendLobbyStatus(spectating ? LobbyStatus::kSpectating : LobbyStatus::kInGame);
    // Comes after the spawn, since a spectator also needs a body to turn into a wisp.
    if (spectating && player)
        player->becomeWisp();
}

void GameStatePlaying::updatePhysics(double dt) {
    session->updatePhysics(dt, seatFrame());
}

// Moves the eye for this frame and copies it for the sound. A spawned player is followed;
// otherwise the walker moves the first-person camera by itself over the terrain.
void GameStatePlaying::updateCamera(double dt) {
    const Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (player && playerSpawned) {
        // The eye near the top of the body, looking where the player looks.
        cameras.follow(cameraTarget.get());
    } else {
        // No body (a world without its player): the eye walks on its own.
        cameras.follow(nullptr);
        WalkCamera::Ground ground;
        // Without terrain the function stays empty, so the walker gets no ground height at all.
        if (terrain)
            ground = [terrain](double x, double z) { return terrain->getGenerator().getSurfaceHeight(x, z); };
        walker.step(cameras.firstPerson, dt, ground);
    }
    // The eye is kept up to date whichever camera is current: the free
    // camera snaps to it and the third-person camera is seen around it.
    BaseCamera& view = cameras.active();
    // When first person is the active camera, the update below already covers it; this test avoids
    // updating it twice.
    if (&view != &cameras.firstPerson)
        cameras.firstPerson.update();
    view.update();
    // updateSound listens from this copy, so it hears the position of the last camera update.
    soundCamera.position = view.position;
    soundCamera.velocity = view.velocity;
    soundCamera.direction = view.forward;
}

void GameStatePlaying::updateWorld(double) {
    if (session)
        session->updateObjects();
    updateAmbience();
}

void GameStatePlaying::updateAmbience() {
    if (!session)
        return;
    session->setSeat(seatFrame());
    session->updateAmbience();
}

void GameStatePlaying::stopAmbience() {
    // The devices outlive the session, so a sound still playing after its end is stopped through
    // them.
    if (session)
        session->stopAmbience();
    else if (AmbiencePlayer* ambience = devices ? devices->ambience() : nullptr)
        ambience->stop();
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

// Returns true only if an object was added. It acts only with an object in hand and a tool between
// move and scale.
bool GameStatePlaying::placeHeldObject() {
    using namespace EditingTools;
    if (!session || !player || !player->heldObject || editing.controlTool < eToolMove ||
        editing.controlTool > eToolScale)
        return false;
    // primaryAction's result is not used here, so the count of world objects decides: 12 before
    // and 13 after means placed, 12 after means refused.
    const size_t before = session->getGameObjects().worldObjects().size();
    hands.primaryAction();
    return session->getGameObjects().worldObjects().size() > before;
}

double GameStatePlaying::autoSaveMinutes() {
    const GameConfig* config = globals->gameConfig;
    // Five minutes when there is no configuration.
    return config ? double(config->autoSaveTime) : 5.0;
}

// Runs the host's step before receiving, so what the local host produces can be picked up in the
// same frame. The collected events are shown last, after every session call of this exchange is
// done.
void GameStatePlaying::exchangeWithWorld(double dt) {
    if (!session)
        return;
    session->updateHost(dt);
    session->setSeat(seatFrame());
    session->extrapolateRemotePlayers();
    session->receive();
    drainWorldEvents(true);
}

// Takes a snapshot of the eye, player and placement grid for the session. It holds a plain player
// pointer, so a new one must be set whenever the player appears, resets or goes. The network
// update is filled in only on request; sendPlayerUpdate is the caller that asks for it.
SeatFrame GameStatePlaying::seatFrame(bool withUpdate) const {
    SeatFrame seat;
    const BaseCamera& eye = cameras.active();
    seat.cameraPosition = eye.position;
    seat.viewDirection = eye.getViewDirection();
    seat.placementGrid = glm::ivec3(editing.blockSize[0], editing.blockSize[1], editing.blockSize[2]);
    seat.now = now();
    seat.player = player;
    seat.playerSpawned = playerSpawned;
    seat.worldEntered = frame.isWorldEntered();
    seat.inFront = globals->currentState == this;
    if (withUpdate)
        seat.update = makePlayerUpdate();
    return seat;
}

void GameStatePlaying::drainWorldEvents(bool inWorld) {
    showWorldEvents(session->takeEvents(), inWorld);
}

// Turns the session's events into chat lines, sounds, rights, kills and match state. The same
// events mean different things depending on whether the player is in the world, in the lobby or
// elsewhere.
void GameStatePlaying::showWorldEvents(const WorldEvents& events, bool inWorld) {
    GameStateMenu* menu = globals->menuState;
    // With the menu in front the players talk in the lobby: its chat shows
    // what they say and who comes and goes.
    const bool inLobby = menu && globals->currentState == menu;
    auto show = [&](const std::wstring& line, bool sounded) {
        if (sounded)
            playSoundByName(L"ChatReceive", 1.0f);
        pushChatLine(line);
        if (inLobby)
            menu->showLobbyChatLine(line);
    };
    // Received chat sounds in the world and in the lobby; the told lines below sound in the lobby
    // only. With the world in front, a told line is therefore added silently.
    for (const std::wstring& line : events.receivedChat)
        show(line, inWorld || inLobby);
    for (const std::wstring& line : events.toldChat)
        show(line, inLobby);
    // The relayed commands are checked by executeRelayed; a refused one is only logged and the
    // remaining ones still run.
    for (const Common::GenericPacket& packet : events.relayedCommands)
        if (!commands().executeRelayed(packet))
            logger()->printChannelPriority(eDebugChannelNetworkClient, ePriorityWarning,
                                           L"Refused a command relayed from player %d: %s\n", int(packet.sourceId),
                                           packet.text.c_str());
    // The value is optional: absent means unchanged, while a present false takes the rights away.
    if (events.operatorRights)
        operatorRights = *events.operatorRights;
    killCount += events.kills;
    if (events.matchEnd) {
        matchEnded = true;
        // Someone in the world gets the result text and the match-over fade. Someone waiting in
        // the menu gets a locked ready button instead.
        if (events.matchEnd->inWorld) {
            centerMessage = events.matchEnd->line;
            if (player)
                player->setFlags(1);
            hud.setStatusText(centerMessage);
            matchOver.start();
            logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"The Match Is Over\n");
        } else if (menu && globals->currentState == menu) {
            menu->lockLobbyReadyButton();
        }
    }
    // The lobby enters the match.
    if (events.matchStart && menu && globals->currentState != this)
        menu->requestMatchStart();
    if (events.playerListChanged && !inWorld && menu)
        menu->playerListChanged.store(true);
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
    // The world is saved before it is dropped, and only then does the state change, so the menu
    // finds no session to resume.
    disconnect(true);
    if (globals->changeState)
        globals->changeState(1);
}

void GameStatePlaying::sendPlayerUpdate(double dt) {
    if (!session)
        return;
    session->setSeat(seatFrame(true));
    session->sendPlayerUpdate(dt);
}

Common::UDPPlayerUpdatePacket GameStatePlaying::makePlayerUpdate() const {
    if (!session)
        return {};
    // The first-person camera is sent even when another one is active, so the free camera's flight
    // is not reported as the player's. Before the spawn no player is passed and the eye alone
    // describes the position.
    Common::UDPPlayerUpdatePacket update =
        SeatFrame::updateOf(playerSpawned ? player : nullptr, cameras.firstPerson, WalkCamera::kEyeHeight, spectating);
    update.playerId = session->ownNetworkId();
    return update;
}

// Draws the world first and the interface, debug text and player list after it, so they lie on
// top. Until the terrain is there and the world is ready, only the interface is drawn.
int GameStatePlaying::Render() {
    Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (!view() || !terrain || !frame.isWorldReady()) {
        renderUIFrame();
        // Nothing to draw over: the console's debug lines still go out.
        if (terrain)
            drawDebugText(false);
        return 0;
    }
    SeatFrame seat = seatFrame();
    // The only place that fills in the terrain cursor, so the seats made elsewhere leave it at its
    // default.
    seat.terrainCursor = shouldShowTerrainCursor();
    session->setSeat(seat);
    session->draw(cameras.active());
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
    if (session)
        session->saveWorldNow();
}

// ---------------------------------------------------------------- actions

void GameStatePlaying::bindActions(InputSystem& in) {
    logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"-- Creating InputSystem...\n");
    const auto& table = playingActions();
    for (int i = 0; i < kPlayingActionCount; ++i) {
        const PlayingAction& action = table[size_t(i)];
        // An action without a handler is still bound, to a function that does nothing, so its name
        // and interval are known to the input system.
        if (!action.handler) {
            in.bind(
                action.name, [](bool) {}, action.interval);
            continue;
        }
        in.bind(
            action.name,
            [this, &action](bool pressed) {
                // Most handlers care about the press; the release gets through only for actions
                // marked as wanting it.
                if (!pressed && !action.hearsRelease)
                    return;
                // Built for each key event, so the handler sees the present player, session and
                // view and not those from the time of binding.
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

// Sends the movement to one receiver: the free camera if it is active, else the held object if the
// placement accepts it, else the player's view. Without a spawned body the eye itself turns.
// Nothing moves before the world is entered.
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

// Reads the hand slot in survival and the selected hot-bar slot in creative. Without a built HUD
// the answer is "nothing", so the tool rules below still work.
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
        // In survival the requested tool is ignored and the held item decides. In creative the
        // request counts, but only if it fits the held item.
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
        // The object in hand is visible only while one of the three placing tools is chosen; any
        // other tool hides it.
        PlacementObject::show(player->heldObject, placing);
    }
}

void GameStatePlaying::updatePlacementObject() {
    if (!player || !playerSpawned || !session || !frame.isWorldEntered())
        return;
    constexpr int kCtrlKey = 17, kSnapKey = 84;
    const PlacementObject::View view =
        PlacementObject::viewOf(cameras.active(), session->getPhysicsWorld(), input && input->isDown(kCtrlKey),
                                input && input->isDown(kSnapKey));
    // Runs after the frame's camera and input steps, so the preview stands where the player looks
    // now.
    placement.update(player->heldObject, editing.controlTool, view);
}

// Gives the hand actions their access to this state as callbacks. They capture this object, so the
// host must not outlive it.
HandActions::Host GameStatePlaying::handsHost() {
    HandActions::Host h;
    // The world is put together on each call, and its parts can be null: no session means no
    // objects or physics, an unspawned player counts as none, and an unbuilt HUD is left out.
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
        // -1 stands for no material when there is no session.
        return session ? session->materialAt(hit, normal) : -1;
    };
    h.spawnDrops = [this](GameObject* object, const glm::dvec3& at) { spawnDrops(object, at); };
    h.sendHealthChange = [this](double change) { sendSelfDamage(change); };
    h.uiSound = [this](const std::wstring& name) { playSoundByName(name, 1.0f); };
    h.setWorldCentre = [this](const glm::dvec3& at) { worldCentre = at; };
    return h;
}

PlayingActionScope GameStatePlaying::actionScope() {
    const GameConfig* config = globals->gameConfig;
    // The scope holds references and plain pointers into this object, so it is meant for one
    // action and must not be kept.
    PlayingActionScope scope{*globals, *this, hud, cameras, walker, hands, placement, editing, debugShown};
    scope.player = player;
    // "player" exists from session start, "body" only from the spawn, so a handler that moves
    // something in the world needs the second.
    scope.body = playerSpawned ? player : nullptr;
    scope.session = session.get();
    scope.view = view();
    scope.input = input;
    // Without a configuration the mode counts as creative, the same answer that survival() gives.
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

// Makes the camera current for the cameras object, the globals and the player together. The free
// camera is not given to the player, who keeps the last first- or third-person camera meanwhile.
void GameStatePlaying::useCamera(PlayingCameras::Kind kind) {
    cameras.use(kind);
    BaseCamera& view = cameras.active();
    globals->camera = &view;
    if (player && kind != PlayingCameras::Kind::Free)
        player->setCamera(&view);
}

// Refreshes the frame rate and log at the chosen interval and, if asked, draws the lines. With
// draw false it still serves the log, which Render uses before the world can be drawn.
void GameStatePlaying::drawDebugText(bool draw) {
    if (!debugShown.onScreen && !debugShown.inLog)
        return;
    if (!session || !session->getTerrain())
        return;
    PlayingDebugText::Snapshot s = PlayingDebugText::snapshot(*session, cameras.active(), view(),
                                                              devices ? devices->ambience() : nullptr, worldCentre);
    // Set before the rate is measured below, so the lines show the last measured value: it changes
    // once per interval and stays readable.
    s.fps = framesPerSecond;
    const std::vector<std::wstring> lines = PlayingDebugText::lines(s);

    const double t = now();
    if (t > nextDebugTextUpdate) {
        const double step = frameDelta();
        // A step of 0.02 s gives 50 frames per second; a step of zero, as with a stopped clock,
        // gives 0 and no division.
        framesPerSecond = step > 0.0 ? float(1.0 / step) : 0.0f;
        nextDebugTextUpdate = t + debugShown.interval;
        if (debugShown.inLog)
            for (size_t i = 0; i < 4 && i < lines.size(); ++i)
                logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"%s\n", lines[i].c_str());
    }
    if (!draw || !debugShown.onScreen || !ui)
        return;
    uiRenderer.beginFrame(ui->projection, ui->windowWidth, ui->windowHeight);
    PlayingDebugText::draw(uiRenderer, lines);
    uiRenderer.endFrame();
}

void GameStatePlaying::drawPlayerList() {
    if (!showScoreboard || !ui)
        return;
    const std::vector<PlayingHud::PlayerRow> rows =
        PlayingHud::rowsOf(player, ownPlayerName(), spectating, killCount, getRemotePlayers());
    uiRenderer.beginFrame(ui->projection, ui->windowWidth, ui->windowHeight);
    hud.drawPlayerList(uiRenderer, rows);
    uiRenderer.endFrame();
}

bool GameStatePlaying::removeAimedBlock() {
    // The aim is taken from the seat, so it is set again right before the block is removed; the
    // last one may predate this frame's mouse movement.
    if (!session)
        return false;
    session->setSeat(seatFrame());
    return session->removeAimedBlock();
}

bool GameStatePlaying::placeAimedBlock(int32_t material) {
    if (!session)
        return false;
    session->setSeat(seatFrame());
    return session->placeAimedBlock(material);
}

std::wstring GameStatePlaying::runCommandLine(const std::wstring& line) {
    return chatCommands.execute(line, true);
}

void GameStatePlaying::deathSequence() {
    logger()->printChannelPriority(eDebugChannelPlayer, ePriorityInfo, L"You have been killed!\n");
    // Only starts the sequence. Process advances it and fades the text, and the callback from the
    // constructor turns the player into a wisp.
    death.start();
}

// ---------------------------------------------------------------- network events

void GameStatePlaying::handleGenericPacket(const Common::GenericPacket& packet) {
    // Without a session there are no names to look up, so every sender becomes "Unknown Player",
    // but chat and match events are still shown.
    if (!session) {
        // No world: only what the packet tells the seat.
        WorldEvents told;
        PlayingSession::tell(
            packet, seatFrame(), [](int32_t) { return std::wstring(L"Unknown Player"); }, told);
        showWorldEvents(told, frame.isWorldEntered());
        return;
    }
    session->setSeat(seatFrame());
    session->handleGenericPacket(packet);
    drainWorldEvents(frame.isWorldEntered());
}

// ---------------------------------------------------------------- ICommandHost

void GameStatePlaying::forwardCommand(const std::wstring& line) {
    if (session)
        session->send([&line](Client::Vessan& client) { client.sendCommand(line); });
}

void GameStatePlaying::sendChat(const std::wstring& line) {
    // Dropped without notice when there is no session; there is then nobody to hear it.
    if (session)
        session->send([&line](Client::Vessan& client) { client.sendChatMessage(line); });
}

std::wstring GameStatePlaying::ownPlayerName() const {
    if (session)
        return session->ownPlayerName();
    return globals->gameConfig ? globals->gameConfig->playerName : L"Player";
}

void GameStatePlaying::pushChatLine(const std::wstring& line) {
    chatHistory.push_back(line);
    // The oldest lines go first once the limit is passed. The history is filled even before the
    // HUD exists, so InitialEnter can show it later.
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
    if (WorldTimer* clock = globals->worldTimer)
        clock->setClock(value);
}

double GameStatePlaying::getTimeRate() const {
    const WorldTimer* clock = globals->worldTimer;
    return clock ? double(clock->speed) : 0.0;
}

void GameStatePlaying::setTimeRate(double rate) {
    if (WorldTimer* clock = globals->worldTimer)
        clock->setRate(rate);
}

void GameStatePlaying::applyGameModeHUD() {
    GameConfig* config = globals->gameConfig;
    if (player)
        player->setHeldItem(L"");
    // Any mode other than 0 becomes 1, so a stored 3 turns into 1 while 0 stays creative. The held
    // item was taken away before this, as it belongs to the old mode.
    if (config && config->gameMode != 0)
        config->gameMode = 1;
    setGameMode(config ? config->gameMode : 0);
}

void GameStatePlaying::setFov(float degrees) {
    if (WindowManager* windows = globals->windowManager)
        windows->setFov(degrees);
}

void GameStatePlaying::sendLobbyStatus(int state) {
    // Enter calls this even before the first session exists; then nothing is sent, and enterWorld
    // reports the status again.
    if (!session || !session->getClient().isConnected())
        return;
    // The name the session joined with: the server refuses any other.
    const std::wstring& name = session->getSettings().playerName;
    session->send([&](Client::Vessan& client) { client.sendPlayerStatusChange(LobbyStatus::packet(state, name)); });
}

// The match is over: the other players' bodies go, the player comes back
// whole and the lobby takes over until the next match starts the world anew.
void GameStatePlaying::finishMatch() {
    // Unlike disconnect, this keeps the session and its connection, so the next match can start in
    // it. Only the frame leaves the world and the player is set back.
    if (session)
        session->forgetRemotePlayers();
    frame.leaveWorld();
    if (player)
        player->reset();
    if (input)
        input->releaseMouse();
    returnToMenu = true;
}

void GameStatePlaying::sendSelfDamage(double healthChange) {
    if (session)
        session->sendSelfDamage(healthChange);
}

bool GameStatePlaying::spawnObject(const std::wstring& name) {
    return session && session->spawnNear(name, cameras.active());
}

bool GameStatePlaying::hostsForOthers() const {
    return session && session->getSettings().mode == PlayingSession::Mode::Hosted;
}

void GameStatePlaying::setSoundVolume(float volume, bool stereo) {
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->setVolume(volume, stereo);
}

// Looks for a positional sound first and for a stereo one only if there is none. A name known to
// both is therefore played as positional, and the return value tells which was used.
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
    // The error code keeps a missing or locked file from throwing; the values in memory are reset
    // either way.
    std::filesystem::remove(std::filesystem::path(config->configPath), ec);
    // Reset in place: the world and the windows hold this object.
    GameConfig fresh{GameConfig::DefaultsOnly{}};
    // The fresh object holds defaults only, so the paths found for this run are carried over;
    // without them files and saves could not be located.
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
    // Larger blocks are a creative tool, so any other mode goes back to a block of 1 by 1 by 1.
    if (mode != 0) {
        editing.blockSize[0] = editing.blockSize[1] = editing.blockSize[2] = 1;
        editing.blockSizeIndex = 0;
    }
}

void GameStatePlaying::toggleInventory(bool pressed) {
    if (!pressed || !hud.isBuilt())
        return;
    // A wisp or a dead player can neither open nor close the inventory; the state stays as it is.
    if (player && (player->isWisp || player->health <= 0.0f))
        return;
    inventoryIsOpen = !inventoryIsOpen;
    held.showInventory(inventoryIsOpen, player, survival());
    if (input && !inventoryIsOpen)
        input->captureMouse();
    // Keys held at the moment of the switch would otherwise go on acting, for example as walking
    // under the open window.
    if (input)
        input->resetKeyStates();
}

void GameStatePlaying::toggleConsole(bool pressed) {
    if (!pressed || !hud.isBuilt())
        return;
    consoleOpen = !consoleOpen;
    // Closing gives the mouse back to the world; opening leaves that to the HUD's own window.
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
    // When there is no room for the item it stays in the hand and the player hears why.
    if (!held.putAway(player))
        playSoundByName(L"InventoryFull", 1.0f);
}

void GameStatePlaying::refreshEquippedItem() {
    held.fromHand(player, survival());
}

void GameStatePlaying::refreshHotbarItem() {
    held.fromHotbar(player);
}

bool GameStatePlaying::placeFromHand() {
    return held.placeFromHand(player, survival());
}

void GameStatePlaying::spawnDrops(GameObject* object, const glm::dvec3& at) {
    if (session)
        session->spawnDrops(object, at);
}

void GameStatePlaying::dropInventoryOnDeath() {
    dropInventoryOnDeath(player);
}

Character* GameStatePlaying::characterOf(int32_t networkId) const {
    if (!session)
        return nullptr;
    // The seat is set first because the session finds the local player through it as well as the
    // remote ones.
    session->setSeat(seatFrame());
    return session->characterOf(networkId);
}

void GameStatePlaying::onPlayerDamaged(const Common::GenericPacket& packet) {
    if (!session)
        return;
    session->setSeat(seatFrame());
    session->onPlayerDamaged(packet);
    // Damage can produce events such as a kill; they are shown at once and do not wait for the
    // next exchange.
    drainWorldEvents(frame.isWorldEntered());
}

void GameStatePlaying::dropInventoryOnDeath(Character* victim) {
    if (!session)
        return;
    session->setSeat(seatFrame());
    session->dropInventoryOf(victim);
}
