/*
 * Runs one world from the connection to the save at its end. Start builds materials, physics,
 * clock and objects, opens an in-process host unless the player joins another, and connects a
 * client. Network events are drained each frame: world data and object requests act at once, while
 * chat, packets and player updates wait in `received` for step or stepBehindMenu. World data
 * leaves a seed pending, and the first advance after the save data has come builds the terrain
 * from it. What the caller should learn collects in `events` until takeEvents.
 */
#include "app/session/PlayingSession.h"
#include "app/session/AmbiencePlayer.h"
#include "app/session/ObjectDrops.h"
#include "app/session/RemoteCharacterFactory.h"
#include "app/session/SessionDevices.h"
#include "app/session/TerrainEditHooks.h"
#include "app/session/WorldView.h"
#include "gameplay/Character.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/Player.h"
#include "network/common/CellKey.h"
#include "network/common/MessageType.h"
#include "render/IDebugLines.h"
#include "world/terrain/Cell.h"
#include "render/BaseCamera.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/geometric.hpp>
#include <cmath>
#include "environment/BillboardPackage.h"
#include "environment/BillboardSystem.h"
#include "environment/WorldTimer.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/IScriptHost.h"
#include "core/StringUtils.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/MaterialSystem.h"
#include "gameplay/NullLoadingProgress.h"
#include "gameplay/PhysicsWorld.h"
#include "network/client/Vessan.h"
#include "render/NullCameraView.h"
#include "render/NullDebugLines.h"
#include "render/NullModelRenderers.h"
#include "render/NullTextureArrayFactory.h"
#include "sound/NullSoundService.h"
#include "network/server/SessionManager.h"
#include "network/server/VessanCore.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Terrain.h"
#include <algorithm>
#include <stdexcept>
#include <thread>
#include <type_traits>

using namespace Pallidor;

namespace {

DebugOutput* logger() {
    return DebugOutput::getInstance();
}

// Logged before the throw, so the reason is on record even if the exception is caught quietly.
[[noreturn]] void fail(const std::string& what) {
    logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityCritical, "World session: %s\n", what.c_str());
    throw std::runtime_error("World session: " + what);
}

// Sets an entry this session owns; one already set belongs to someone else.
template <class T>
void publish(const char* entry, T*& slot, T* value) {
    // Publishing the same pointer again passes; a different one ends the start before the other
    // owner's entry is overwritten.
    if (slot && slot != value)
        fail(std::string("EngineGlobals::") + entry + " is already published by another owner");
    slot = value;
}

// The given provider, or the null one this session then owns.
template <class I, class N>
I& providerOrNull(I* given, std::unique_ptr<N>& fallback, const char* what) {
    // The returned reference lasts as long as the provider or `fallback`, so `fallback` has to be
    // a member that outlives what is built on it.
    if (given)
        return *given;
    fallback = std::make_unique<N>();
    logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "World session: no %s; nothing uses them\n",
                                    what);
    return *fallback;
}

// Clears the entry if it still holds our pointer; one that somebody else has set since then stays.
template <class T>
void unpublish(T*& slot, const T* value) {
    if (slot == value)
        slot = nullptr;
}

}  // namespace

// Without a configuration the defaults stand. A joining player takes just the name from it: the
// ports and the game mode read further down describe a world hosted here, and a joined world's
// mode comes with its world data.
PlayingSession::Settings PlayingSession::settingsFor(Mode mode, const GameConfig* config) {
    Settings settings;
    settings.mode = mode;
    if (!config)
        return settings;
    settings.playerName = config->playerName;
    if (mode == Mode::Join)
        return settings;
    settings.tcpPort = config->tcpPort;
    settings.gameMode = config->gameMode;
    settings.maxPlayers = config->maxPlayers;
    return settings;
}

PlayingSession::PlayingSession(EngineGlobals& globalsIn, Settings settingsIn)
    : globals(globalsIn), settings(std::move(settingsIn)) {}

PlayingSession::~PlayingSession() {
    // The other players' bodies and the terrain's draw before the world.
    remotePlayers.clear();
    // The list still refers to the character factory, so it is given the wisp factory before that
    // one is freed.
    remotePlayers.setFactory(wispBodies);
    characterBodies.reset();
    if (settings.devices && settings.devices->view())
        settings.devices->view()->forgetTerrain();
    // The world first (its worker reads the client, its cells hold bodies of
    // the physics world), then the link, the host, and what the world used.
    stopWorld();
    if (client) {
        client->setWorldReady(false);
        client->disconnect();
    }
    services.network = nullptr;
    client.reset();
    if (serverCore) {
        // A single-player or hosted world is saved as it ends, at the sky's
        // time: the host's own clock knows no "/timescale" and has run on
        // since the last save.
        if (worldTimer)
            serverCore->getSessionManager().setTime(worldTimer->getTime());
        serverCore->shutdown(true);
        serverCore.reset();
    }
    // Kept until the host has shut down, because the last save takes its time from this clock.
    if (worldTimer) {
        unpublish(globals.worldTimer, worldTimer.get());
        worldTimer.reset();
    }
    // Each part is tested by itself: a start that threw partway leaves the later ones null, and
    // this destructor still runs. An entry in the globals is withdrawn before the object behind it
    // is freed, so nobody finds a dead pointer there.
    if (gameObjects) {
        unpublish(globals.gameObjectSystem, gameObjects.get());
        gameObjects.reset();
        services.objects = nullptr;
    }
    if (physicsWorld) {
        unpublish(globals.physicsWorld, physicsWorld.get());
        physicsWorld.reset();
        services.physics = nullptr;
    }
    if (materials) {
        unpublish(globals.materialSystem, materials.get());
        materials.reset();
    }
}

// ---------------------------------------------------------------- start

void PlayingSession::start() {
    if (started)
        fail("started twice");
    // Set before the checks, so a session whose start failed cannot be started a second time.
    started = true;
    // These checks stand before anything is built or published: a failure here leaves the globals
    // as they were.
    if (!globals.gameConfig)
        fail("no game configuration in EngineGlobals (asset folders, view distance)");
    if (!globals.random)
        fail("no shared random generator in EngineGlobals (the world seed reseeds it)");
    if (globals.terrain)
        fail("EngineGlobals::terrain is already published by another owner");

    // The devices fill in the providers before the first one is read below.
    if (settings.devices)
        settings.devices->provide(settings.providers);
    const Providers& given = settings.providers;
    ITextureArrayFactory& textureArrays = providerOrNull(given.textureArrays, nullTextureArrays, "texture arrays");
    IDebugLines& debugLines = providerOrNull(given.debugLines, nullDebugLines, "debug lines");
    services.modelRenderers = &providerOrNull(given.modelRenderers, nullModelRenderers, "model renderers");
    services.sound = &providerOrNull(given.sound, nullSound, "sound");
    services.loading = &providerOrNull(given.loading, nullLoading, "loading screen");
    services.camera = &providerOrNull(given.camera, nullCamera, "camera");
    services.models = given.models;
    services.lights = given.lights;
    services.gameSounds = given.gameSounds;
    services.hud = given.hud;
    services.playing = given.playing;
    services.player = given.player;
    services.particles = given.particles;
    services.world = this;
    // Object definitions name their scripts; without a script host they name none.
    if (globals.scriptingEngine)
        services.scripts = globals.scriptingEngine->content();

    materials = std::make_unique<MaterialSystem>(textureArrays);
    publish("materialSystem", globals.materialSystem, materials.get());
    materials->load();
    if (materials->getMaterialCount() == 0)
        fail("no terrain materials could be read (Data/materials.txt)");

    physicsWorld = std::make_unique<PhysicsWorld>(debugLines);
    publish("physicsWorld", globals.physicsWorld, physicsWorld.get());
    // Entered before the object system is built from `services`; the network entry follows later,
    // in startClient.
    services.physics = physicsWorld.get();

    worldTimer = std::make_unique<WorldTimer>();
    worldTimer->load();
    publish("worldTimer", globals.worldTimer, worldTimer.get());
    billboards = std::make_unique<BillboardSystem>();
    billboards->load();

    // The system needs the other services at construction, while its own entry can be filled only
    // once it exists. Both are in place before the definitions are loaded.
    gameObjects = std::make_unique<GameObjectSystem>(services);
    services.objects = gameObjects.get();
    publish("gameObjectSystem", globals.gameObjectSystem, gameObjects.get());
    gameObjects->loadGameObjects();
    // The hooks fetch what they need at the moment of an edit, through this session, so they must
    // not be used after it is gone.
    TerrainEditHooks::World edits;
    edits.objects = [this] { return gameObjects.get(); };
    edits.particles = [this] { return this->settings.providers.particles; };
    edits.hitPosition = [this] { return physicsWorld->hitPoint; };
    edits.spawnDrops = [this](GameObject* source, const glm::dvec3& at) { spawnDrops(source, at); };
    editHooks = std::make_unique<TerrainEditHooks>(std::move(edits));
    characterBodies = std::make_unique<RemoteCharacterFactory>(*gameObjects);
    remotePlayers.setFactory(*characterBodies);

    // The host comes first because startClient reads the ports it really listens on. A joining
    // player has no host, and `serverCore` stays null; later code tells the two cases apart by
    // that.
    if (settings.mode != Mode::Join)
        startHost();
    startClient();
}

void PlayingSession::startHost() {
    // A copy: the changes below hold for this host and leave the session's settings as they were
    // given.
    Server::ServerSettings server = settings.server;
    int tcpPort = settings.tcpPort;
    // This client sets the world up on its connection, which opens after the
    // acceptor: a player quicker than that waits for the world's settings.
    server.waitsForHostSetup = true;
    if (settings.mode == Mode::SinglePlayer) {
        // Nobody else joins: free loopback ports, so a server or another
        // client on this machine holding the game port is no hindrance.
        server.listenAddress = "127.0.0.1";
        // Port 0 asks the system for a free one. The number it picked is read back from the host
        // in startClient.
        tcpPort = 0;
        server.udpPort = 0;
    }
    // The host numbers the object types from the content this client reads,
    // wherever the program was started from.
    if (!server.assetResolver)
        if (const GameConfig* config = EngineGlobals::getInstance()->gameConfig)
            server.assetResolver = [config](const std::wstring& relative) { return config->getAssetPath(relative); };
    serverCore = std::make_unique<Server::VessanCore>(tcpPort, server);
    // Set before the host starts, so the first connection already finds it.
    serverCore->getSessionManager().singlePlayer = settings.mode == Mode::SinglePlayer;
    // One network thread; a hosted world re-arms its acceptor for others.
    if (!serverCore->start(settings.mode == Mode::Hosted, settings.maxPlayers, 1))
        fail("the in-process host could not listen on port " + std::to_string(tcpPort));
    serverCore->startAccept();
}

void PlayingSession::startClient() {
    // Name, rules, world and address are all set before the network threads start, so those
    // threads do not meet half-filled settings.
    client = std::make_unique<Client::Vessan>();
    services.network = client.get();
    Client::ClientSettings c;
    c.playerName = settings.playerName;
    c.gameMode = settings.gameMode;
    // A setting of 0 or less counts as one player.
    c.minPlayers = std::max(1, settings.minPlayers);
    c.worldSeed = settings.seed;
    c.saveFile = settings.worldName;
    if (serverCore) {
        // The host serves worlds inside its save folder only: the world's
        // folder by its full path.
        std::wstring folder = serverCore->getSettings().saveFolder;
        // The slash is added only where it is missing: "saves" and "saves/" both give
        // "saves/world" for a world named "world". An empty folder leaves the name alone, since a
        // slash in front would make it an absolute path.
        if (!folder.empty() && folder.back() != L'/')
            folder += L'/';
        c.saveFile = folder + settings.worldName;
    }
    c.generatorName = settings.generatorName;
    c.generatorVersion = settings.generatorVersion;
    c.worldSize = settings.worldSize;
    client->setSettings(c);
    // For its client a hosted world counts as single player too; the multiplayer mode is for
    // joining.
    client->setMode(settings.mode == Mode::Join ? Client::Vessan::kModeMultiplayer : Client::Vessan::kModeSinglePlayer);
    client->setHost(settings.address);
    client->startNetworkThreads();
    std::string tcpPort, udpPort;
    if (serverCore) {
        // The host's actual ports, not those of the settings: in single player those were replaced
        // by 0.
        tcpPort = std::to_string(serverCore->getTcpPort());
        udpPort = std::to_string(serverCore->getUdpPort());
        client->connect("127.0.0.1", tcpPort, udpPort);
    } else {
        tcpPort = std::to_string(settings.tcpPort);
        // A UDP port of 0 means the one after the TCP port, so TCP 5000 gives UDP 5001.
        udpPort = std::to_string(settings.udpPort ? settings.udpPort : settings.tcpPort + 1);
        client->connect(settings.address, tcpPort, udpPort);
    }
    if (!client->getConnection())
        link = Link::Failed;  // resolving failed (logged by the client)
}

// Once connected: the host names its own client, then the read loops and
// the handshake start. The world data follows on the network thread.
void PlayingSession::finishConnect() {
    // Called from pollNetwork in each frame while the link is Connecting. A failure or success
    // changes the link and ends those calls; a connection still under way returns below and is
    // asked again next frame.
    if (client->hasConnectFailed()) {
        link = Link::Failed;
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError,
                                        "World session: the connection to %s failed.\n", settings.address.c_str());
        return;
    }
    if (!client->isConnected())
        return;
    if (serverCore) {
        // Our local end is what the host sees as the far end of this connection. It is registered
        // before the handshake goes out, so the host can tell its own client from the others when
        // that arrives.
        auto local = client->getLocalTcpEndpoint();
        if (!local) {
            link = Link::Failed;
            logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError,
                                            "World session: the host's own connection has no local end.\n");
            return;
        }
        serverCore->registerHostConnection(*local);
    }
    // Reading starts before the handshake is sent, so the answer finds a reader waiting.
    client->readHeader();
    client->MakeReadyForUDP();
    client->sendHandshake();
    link = Link::Open;
}

// ---------------------------------------------------------------- frame

bool PlayingSession::isConnected() const {
    return client && client->isConnected();
}

bool PlayingSession::isWorldReady() const {
    return terrain && terrain->isWorldReady();
}

// Physics runs only after a full advance; while the session is not yet active the physics world
// stands still.
void PlayingSession::update(double dt) {
    if (advance(dt))
        updatePhysics(dt);
}

// The part of a frame before physics. Network and host run even while the session is inactive,
// because the save data that activates it comes through them. A pending seed is used before the
// terrain's update, so a new world gets its first update in the same frame.
bool PlayingSession::advance(double dt) {
    if (!started || !client)
        return false;
    pollNetwork(dt);
    updateHost(dt);
    if (!sessionActive)
        return false;
    if (takeSeedPending())
        startWorld();
    updateTerrain();
    return true;
}

void PlayingSession::pollNetwork(double dt) {
    if (!started || !client)
        return;
    // Both clocks move on here and not in advance, so they also run while stepBehindMenu leaves
    // the terrain and physics alone.
    clock += dt;
    if (worldTimer)
        worldTimer->advance(dt);
    if (link == Link::Connecting)
        finishConnect();
    // The events are handled here, on the thread that runs the frame, so the handlers may touch
    // the terrain and the session's lists.
    client->events().drain([this](Client::NetworkEvent& event) { handle(event); });
    // Looked at after draining, so what arrived before the connection closed is still handled.
    if (client->isConnectionClosed())
        connectionLost = true;
    // No world follows a refused handshake: the session ends here, told once.
    if (client->wasVersionRefused() && !versionTold) {
        versionTold = true;
        connectionLost = true;
        globals.notices.post(L"The server runs another version of the game: it cannot be joined.");
    }
    tellLoss();
}

void PlayingSession::tellLoss() {
    // A link that never carried a session failed to start: its caller says so.
    if (!connectionLost || lossTold || !sessionActive)
        return;
    // pollNetwork comes by every frame and the loss stays set, so without this flag the notice
    // would be posted again and again.
    lossTold = true;
    // On the system channel: the client's log keeps it (the network
    // channels are left out of it).
    if (client && client->wasRemovedByServer()) {
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityWarning,
                                       L"Kicked from the server: it removed this player from the game.\n");
        globals.notices.post(L"You were kicked from the server.");
    } else {
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityWarning,
                                       L"The connection to the server was lost.\n");
        globals.notices.post(L"The connection to the server was lost.");
    }
}

// Reads and clears in one go, so one world data package starts one world. While the session is
// inactive the flag stays set: the spawn comes with the save data, and startWorld needs it.
bool PlayingSession::takeSeedPending() {
    if (!sessionActive || !seedPending)
        return false;
    seedPending = false;
    return true;
}

void PlayingSession::updateHost(double dt) {
    if (serverCore)
        serverCore->update(dt);
}

// Until the player has entered, the terrain keeps the camera position startWorld gave it, so the
// first cells load around the spawn point.
void PlayingSession::updateTerrain() {
    if (!terrain || !client)
        return;
    // The cells follow the eye once the player is in the world.
    if (seat.worldEntered)
        terrain->setCameraPosition(seat.cameraPosition.x, seat.cameraPosition.y, seat.cameraPosition.z);
    try {
        terrain->update();
    } catch (const std::exception& e) {
        // A send on a broken link (an announced object, an edit): the
        // session is over, the frame goes on.
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError,
                                        "World session: sending failed: %s\n", e.what());
        connectionLost = true;
        tellLoss();
    }
    // The flag the network thread reads to drop what comes too early.
    if (terrain->isWorldReady() != client->isWorldReady())
        client->setWorldReady(terrain->isWorldReady());
}

// Uses the aim stored last. The overload with a seat frame renews it first; update(dt) goes on
// with the one it finds.
void PlayingSession::updatePhysics(double dt) {
    // What was made or moved since the terrain's update finds bodies under it.
    if (terrain)
        terrain->provideBodies();
    if (physicsWorld)
        physicsWorld->update(dt, clock, aim);
}

bool PlayingSession::saveHostedWorld() {
    if (!serverCore)
        return false;
    WorldManager& world = serverCore->getWorld();
    if (worldTimer) {
        // Hides the member of the same name: this is the world's time of day, not the sum of frame
        // times.
        const float clock = worldTimer->getTime();
        world.setTimeOfDay(clock);
        // The host's own clock follows: its autosave and its save on
        // shutting down write that one.
        serverCore->getSessionManager().setTime(clock);
    }
    const bool saved = world.save();
    // saveAll stands first in the condition so that the players are saved even when the world's
    // save has failed; the other way round it would be skipped. The result is true only when both
    // worked.
    return serverCore->getPlayerStore().saveAll() && saved;
}

// Sorts an event by its type at compile time. The first chain acts at once, the second moves the
// content into `received` for later in the frame; no type appears in both, and one that matches
// neither is dropped.
void PlayingSession::handle(Client::NetworkEvent& event) {
    std::visit(
        [this](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Client::WorldDataEvent>) {
                onWorldData(e.world);
            } else if constexpr (std::is_same_v<T, Client::ClientSaveDataEvent>) {
                spawn = e.save;
                // From here on advance runs the world. World data that came earlier has left its
                // seed pending, and it is used now.
                sessionActive = true;
                restartAwaited = false;
            } else if constexpr (std::is_same_v<T, Client::ObjectAddRequestEvent> ||
                                 std::is_same_v<T, Client::ObjectRemoveRequestEvent>) {
                constexpr bool add = std::is_same_v<T, Client::ObjectAddRequestEvent>;
                // A type number without a name on this client has no definition to build from, so
                // the request ends here with a warning.
                if (client->getPortabilityName(e.object.typeId).empty()) {
                    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning, "%s",
                                                    add ? "Client recieved an unkown game object add request.\n"
                                                        : "Client received an unknown game object remove request.\n");
                } else if (terrain) {
                    // Queued for the terrain, not carried out here; while no terrain exists the
                    // request is dropped.
                    if (add)
                        terrain->queueObjectAdd(e.object);
                    else
                        terrain->queueObjectRemove(e.object);
                }
            } else if constexpr (std::is_same_v<T, Client::VoxelChunkEvent>) {
                if (terrain)
                    terrain->queueReceivedVoxelChunk(e.chunk);
            } else if constexpr (std::is_same_v<T, Client::PlayerDisconnectedEvent>) {
                // A notice with our own id means that this client was dropped. An id of 0 is not
                // taken for ours, even if our own should still be 0.
                if (e.playerId != 0 && e.playerId == client->getClientId()) {
                    connectionLost = true;
                } else {
                    // "Unknown" is the name of an id the list never held.
                    const std::wstring name = client->getPlayerName(e.playerId);
                    if (name != L"Unknown")
                        received.chatLines.push_back(name + L" has disconnected!");
                    // Passed on with or without a known name, so a body that stands for this id is
                    // removed either way.
                    received.disconnects.push_back(e.playerId);
                }
            } else if constexpr (std::is_same_v<T, Client::ConnectionLostEvent>) {
                connectionLost = true;
            }
            if constexpr (std::is_same_v<T, Client::ChatLineEvent>)
                received.chatLines.push_back(std::move(e.line));
            else if constexpr (std::is_same_v<T, Client::GenericPacketEvent>)
                received.genericPackets.push_back(std::move(e.packet));
            else if constexpr (std::is_same_v<T, Client::PlayerUpdateEvent>)
                received.playerUpdates.push_back(std::move(e.update));
            else if constexpr (std::is_same_v<T, Client::StateChangesEvent>)
                received.stateChanges.push_back(std::move(e.changes));
            else if constexpr (std::is_same_v<T, Client::PlayerListChangedEvent>)
                received.playerListChanged = true;
        },
        event);
}

void PlayingSession::onWorldData(const Common::WorldDataPackage& world) {
    worldData = world;
    worldDataReceived = true;
    // A seed of 0 keeps the current one and still restarts the world.
    if (world.seed != 0)
        worldSeed = static_cast<uint32_t>(world.seed);
    seedPending = true;
    if (worldTimer)
        worldTimer->setTime(world.timeOfDay);
    // Without a name the current generator stays, and the version sent along is ignored with it.
    if (!world.generatorName.empty()) {
        generatorName = world.generatorName;
        generatorVersion = world.generatorVersion;
    }
    // A negative size becomes 0.
    worldRadius = std::max(0, world.worldSize);
    worldCentre = world.worldCenter;
    // The server's rules hold from here on: the lobby shown before the world
    // starts offers a survival match's "Ready", not a creative "Enter World".
    if (GameConfig* config = globals.gameConfig) {
        config->gameMode = world.gameMode;
        config->minPlayers = world.minPlayers;
    }
}

// ---------------------------------------------------------------- world

void PlayingSession::stopWorld() {
    if (!terrain)
        return;
    // Told first, so the network thread stops passing on data for a world that is being taken
    // down.
    if (client)
        client->setWorldReady(false);
    // The old world's objects go with its cells: a new world starts empty.
    terrain->unloadAllCells();
    // Cleared after the cells are gone, since the aim may still point at an object that went with
    // them.
    physicsWorld->clearAim();
    // The global and the service entry are emptied before the terrain is freed, so no one reaches
    // it through them afterwards.
    unpublish(globals.terrain, terrain.get());
    services.terrain = nullptr;
    terrain.reset();
}

void PlayingSession::startWorld() {
    // takeSeedPending has cleared it already on the usual path; a world started another way must
    // not be started again by the next advance.
    seedPending = false;
    remotePlayers.clear();
    stopWorld();
    // The builder threads read the noise tables: seeded only while none runs.
    seedGradientNoise(worldSeed);
    logger()->printChannelPriorityA(eDebugChannelGeneration, ePriorityInfo, "World Seeded with: %u\n", worldSeed);
    // The shared generator begins again at the world's seed, so the same sequence of draws gives
    // the same drops and spins.
    globals.random->seed(worldSeed);

    auto generator = std::make_unique<TerrainGenerator>(materials.get(), globals.gameConfig, worldRadius);
    generator->load(generatorName, generatorVersion);
    double x = spawn.position.x, y = spawn.position.y, z = spawn.position.z;
    // A height of exactly 0 stands for "not known": the player is put 3.5 above the ground at that
    // place, so a surface at 60 gives 63.5. Another height is taken as it is.
    if (y == 0.0)
        y = generator->getSurfaceHeight(x, z) + 3.5;
    logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo,
                                    "Spawning Player at Location: (%.2f, %.2f, %.2f)\n", x, y, z);
    // Written back, because spawnLocalPlayer reads the position from here and must get the height
    // found above.
    spawn.position = {x, y, z};

    // Hides the member `services`, which is a different type; the member is reached through `this`
    // further down.
    Terrain::Services services;
    services.network = client.get();
    services.objects = gameObjects.get();
    services.physics = physicsWorld.get();
    services.config = globals.gameConfig;
    services.uploader = settings.providers.meshUploader;
    services.editHooks = editHooks.get();
    Terrain::Settings world;
    world.seed = worldSeed;
    world.spawnCentreX = worldCentre.x;
    world.spawnCentreZ = worldCentre.z;
    // The foliage maker keeps a plain pointer to the billboard kinds, so they have to live as long
    // as this terrain makes cells.
    world.makeFoliage = [kinds = billboards.get()] { return std::make_unique<BillboardPackage>(kinds); };
    terrain = std::make_unique<Terrain>(std::move(generator), services, world);
    publish("terrain", globals.terrain, terrain.get());
    this->services.terrain = terrain.get();
    // Position and player cell are settled before the workers start, so the building begins around
    // the spawn point and not around the origin.
    terrain->setCameraPosition(x, y, z);
    terrain->updatePlayerCell();
    int workers = settings.workerCount;
    // One thread is left for the rest of the program: 8 hardware threads give 7 workers. The
    // library may answer 0 when it does not know the number, and the maximum turns the resulting
    // -1 into 1.
    if (workers <= 0)
        workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    terrain->startWorker(workers);
}

// ---------------------------------------------------------------- the seat's joints

void PlayingSession::step(double dt, const SeatFrame& given) {
    // Stored before advance, because the terrain's update follows the camera in it.
    seat = given;
    if (!advance(dt))
        return;
    updatePhysics(dt, given);
    updateObjects();
    updateAmbience();
    // Remote bodies are moved on before receive applies what has just arrived, so a fresh update
    // has the last word in this frame.
    extrapolateRemotePlayers();
    receive();
    if (!connectionLost)
        sendPlayerUpdate(dt);
}

// Returns false when there is no view or no terrain, so the caller knows that no world was drawn.
bool PlayingSession::draw(BaseCamera& camera) {
    WorldView* view = settings.devices ? settings.devices->view() : nullptr;
    if (!view || !terrain)
        return false;
    // Remote players whose model is not drawn show as wisps: a small star
    // of lines where they stand.
    IDebugLines& lines = view->debugLines();
    for (const auto& [id, entry] : remotePlayers.entries()) {
        if (!entry.character || entry.character->drawsModel())
            continue;
        const Common::Vector3d p = entry.character->getPosition();
        // The star's centre is 1 above the player's position and its lines reach 0.5 to both
        // sides: for a position at height 10 the upright one runs from 10.5 to 11.5.
        const glm::dvec3 c(p.x, p.y + 1.0, p.z);
        for (const glm::dvec3& axis : {glm::dvec3(0.5, 0, 0), glm::dvec3(0, 0.5, 0), glm::dvec3(0, 0, 0.5)})
            lines.addLine(c - axis, c + axis);
    }
    view->setTerrainCursor(seat.placementGrid, seat.terrainCursor);
    view->render(*this, camera);
    return true;
}

WorldEvents PlayingSession::takeEvents() {
    WorldEvents out = std::move(events);
    // Moving empties the lists but leaves plain flags and counters such as `kills` as they were;
    // without the fresh value they would be reported a second time.
    events = WorldEvents();
    return out;
}

// Collects what the physics world needs for this frame's aim. The player's body and held things
// are filled in only when the seat has a body; otherwise they keep their defaults.
PhysicsWorld::AimInputs PlayingSession::aimFrom(const SeatFrame& from) const {
    PhysicsWorld::AimInputs aim;
    aim.cameraPosition = from.cameraPosition;
    aim.viewDirection = from.viewDirection;
    aim.placementGrid = from.placementGrid;
    if (Player* body = from.body()) {
        aim.ownBody = body->getGhost();
        aim.playerObject = body;
        aim.heldObject = body->heldObject;
        aim.heldItem = body->heldItem;
    }
    if (Terrain* world = terrain.get())
        aim.solidAt = [world](const glm::dvec3& at) {
            const int x = int(at.x), y = int(at.y), z = int(at.z);
            // Tested on the doubles, since int(-0.5) is 0 and a point just outside would pass for
            // the first voxel.
            if (at.x < 0.0 || at.y < 0.0 || at.z < 0.0)
                return false;
            // Cells are 32 voxels wide: x = 70 lies in cell 2 at voxel 6. A cell that is not found
            // counts as empty, like a voxel of material 0.
            const Cell* cell = world->findCell(makeCellKey(x / 32, y / 32, z / 32));
            return cell && cell->voxelAt(x % 32, y % 32, z % 32).material != 0;
        };
    return aim;
}

// The aim is made anew after advance, so its solid test asks the terrain of this frame, even one
// that startWorld has just built.
void PlayingSession::updatePhysics(double dt, const SeatFrame& from) {
    seat = from;
    aim = aimFrom(from);
    updatePhysics(dt);
}

void PlayingSession::updateObjects() {
    if (!gameObjects)
        return;
    gameObjects->unplacedObjects().updateObjects();
    gameObjects->worldObjects().updateObjects();
    gameObjects->heldObjects().updateObjects();
}

void PlayingSession::updateAmbience() {
    AmbiencePlayer* ambience = settings.devices ? settings.devices->ambience() : nullptr;
    if (ambience && terrain && worldTimer)
        ambience->update(*terrain, seat.cameraPosition, worldTimer->getSecondsIntoDay(), seat.now);
}

// Two sources have to be silenced: the ambience layers and the sounds that placed objects make
// themselves. startAmbientSounds begins the latter again.
void PlayingSession::stopAmbience() {
    if (AmbiencePlayer* ambience = settings.devices ? settings.devices->ambience() : nullptr)
        ambience->stop();
    if (gameObjects)
        for (GameObject* object : gameObjects->ambientSoundObjects().getObjects())
            object->stopAmbientSound();
}

void PlayingSession::extrapolateRemotePlayers() {
    // The same time that receive gives to apply, so the age of an update can be taken from the
    // two.
    remotePlayers.extrapolate(seat.now);
}

void PlayingSession::receive() {
    Inbox inbox = std::move(received);
    // The batch is taken out before it is handled, so what comes in meanwhile waits for the next
    // frame. The clear is still needed: a move leaves a plain flag as it was.
    received.clear();
    for (int32_t id : inbox.disconnects)
        remotePlayers.remove(id);
    for (std::wstring& line : inbox.chatLines)
        events.receivedChat.push_back(std::move(line));
    if (client) {
        const int32_t ownId = client->getClientId();
        Client::Vessan& names = *client;
        for (const Common::UDPPlayerUpdatePacket& update : inbox.playerUpdates) {
            // Our own update is skipped when it comes back, and before the player is in the world
            // no bodies are made for the others.
            if (update.playerId == ownId || !seat.worldEntered)
                continue;
            remotePlayers.apply(update, seat.now, [&names](int32_t id) { return names.getPlayerName(id); });
        }
    }
    for (const Common::GenericPacket& packet : inbox.genericPackets)
        handleGenericPacket(packet);
    // Of a packet's changes just the first is used: 3 followed by 5 sets state 3. An empty packet,
    // or a player without a body, changes nothing.
    for (const Common::StateChangesPacket& changes : inbox.stateChanges)
        if (RemotePlayers::Entry* entry = remotePlayers.find(changes.playerId))
            if (entry->character && !changes.changes.empty())
                entry->character->setPlayerState(changes.changes.front());
}

void PlayingSession::sendPlayerUpdate(double dt) {
    if (!client)
        return;
    // Runs in each frame, unlike the update below, which is held to its interval.
    client->updateTraffic(dt);
    if (!(seat.now > nextPlayerUpdate))
        return;
    Common::UDPPlayerUpdatePacket update = seat.update;
    // The seat's update carries no valid sender here, so the number the server gave this client is
    // written into the copy.
    update.playerId = client->getClientId();
    send([&update](Client::Vessan& link) { link.sendPlayerUpdate(update); });
    // Counted from the time of sending, not from when it was due: one sent at 5.13 makes the next
    // possible after 5.23. After a long frame there is thus no burst of missed updates.
    nextPlayerUpdate = seat.now + 0.1;
}

// A frame while a menu covers the world: connection and host go on, but terrain, physics and
// objects stand still, and a pending seed waits. Disconnects are left in `received`, so those
// bodies are removed by the next step.
void PlayingSession::stepBehindMenu(double dt, const SeatFrame& given) {
    seat = given;
    pollNetwork(dt);
    updateHost(dt);
    // Nobody sees the other players move: their updates and states go.
    received.playerUpdates.clear();
    received.stateChanges.clear();
    for (std::wstring& line : received.chatLines)
        events.receivedChat.push_back(std::move(line));
    received.chatLines.clear();
    // Moved out first, so the list being walked cannot change while its packets are handled.
    std::vector<Common::GenericPacket> packets = std::move(received.genericPackets);
    received.genericPackets.clear();
    for (const Common::GenericPacket& packet : packets)
        handleGenericPacket(packet);
    // Joined with the earlier value: a change the caller has not yet collected must not be lost in
    // a frame without one.
    events.playerListChanged = events.playerListChanged || received.playerListChanged;
    received.playerListChanged = false;
}

// ---------------------------------------------------------------- the world's players

bool PlayingSession::tell(const Common::GenericPacket& packet, const SeatFrame& seat,
                          const RemotePlayers::NameLookup& nameOf, WorldEvents& events) {
    using namespace Common;
    // Takes the packets that only have something to tell: what they bring goes into `events` and
    // nothing else is touched. False hands the packet back to handleGenericPacket, which acts on
    // the world.
    switch (packet.type) {
        case eGenericPacketChat:
            events.toldChat.push_back(L"<" + nameOf(packet.sourceId) + L"> " + packet.text);
            return true;
        case eGenericPacketCommand:
            events.relayedCommands.push_back(packet);
            return true;
        case eGenericPacketMatchEnd: {
            WorldEvents::MatchEnd end;
            // The survivor's line is written only for a player who is in the world with it in
            // front. Otherwise the end is still reported, with an empty line and `inWorld` false.
            // A source of -1 means that nobody survived.
            end.inWorld = seat.worldEntered && seat.inFront;
            if (end.inWorld) {
                end.line = packet.sourceId == -1 ? std::wstring(L"No one has survived!")
                                                 : nameOf(packet.sourceId) + L" has survived!";
                events.toldChat.push_back(end.line);
            }
            events.matchEnd = end;
            return true;
        }
        case eGenericPacketOp: {
            // The source number carries the decision: 0 takes the rights away, another number
            // grants them.
            const bool rights = packet.sourceId != 0;
            events.operatorRights = rights;
            events.toldChat.push_back(packet.text + (rights ? L" has given you ops." : L" has deop'ed you."));
            return true;
        }
        case eGenericPacketStartGame:
            events.matchStart = true;
            return true;
        default:
            return false;
    }
}

void PlayingSession::handleGenericPacket(const Common::GenericPacket& packet) {
    using namespace Common;
    auto nameOf = [this](int32_t id) { return client ? client->getPlayerName(id) : std::wstring(L"Unknown Player"); };
    if (tell(packet, seat, nameOf, events)) {
        // tell has just filled `matchEnd` for this packet, so it can be read here without a test.
        if (packet.type == eGenericPacketMatchEnd && events.matchEnd->inWorld)
            endMatch();
        return;
    }
    switch (packet.type) {
        case eGenericPacketAnimation:
            // characterOf finds the local player as well, so an action of our own that comes back
            // is left out below.
            if (seat.worldEntered)
                if (Character* actor = characterOf(packet.sourceId); actor && actor != seat.player)
                    actor->playAction(packet);
            break;
        case eGenericPacketHealthChange:
            if (seat.worldEntered)
                onPlayerDamaged(packet);
            break;
        case eGenericPacketHit:
            if (seat.worldEntered) {
                Character* victim = characterOf(packet.targetId);
                Character* attacker = characterOf(packet.sourceId);
                // Both need a character of the game and the attacker something in hand; where just
                // a marker stands for one of them, the hit has no effect here.
                if (victim && attacker && attacker->heldItem)
                    Character::applyEquipableHitEffects(victim, attacker->heldItem, attacker);
            }
            break;
        default:
            break;
    }
}

bool PlayingSession::requestSurvivalRestart() {
    if (!client)
        return false;
    // Stays set until the next save data arrives, which handle takes as the end of the wait.
    restartAwaited = true;
    return send([](Client::Vessan& link) { link.sendSurvivalRestart(); });
}

// Building stops but the terrain and its cells stay, so the world can still be drawn behind the
// result. They go with stopWorld.
void PlayingSession::endMatch() {
    if (physicsWorld)
        physicsWorld->clearAim();
    if (terrain)
        terrain->stopWorker();
}

// Finds the character behind a network number: the local player when the seat has a body,
// otherwise one of the remote players. Null covers an unknown number as well as a player shown by
// a marker, so callers have to test for it.
Character* PlayingSession::characterOf(int32_t networkId) const {
    if (client && seat.body() && networkId == client->getClientId())
        return seat.player;
    for (const auto& [id, entry] : remotePlayers.entries())
        if (id == networkId)
            return entry.character ? entry.character->gameCharacter() : nullptr;
    return nullptr;
}

void PlayingSession::onPlayerDamaged(const Common::GenericPacket& packet) {
    Character* victim = characterOf(packet.targetId);
    // A NaN answers false to nearly every comparison and would slip past limits on the health, so
    // values that are not finite end here.
    if (!victim || !std::isfinite(packet.result) || !std::isfinite(packet.value))
        return;
    Character* attacker = packet.sourceId == -1 ? nullptr : characterOf(packet.sourceId);
    // Only a true result goes on, and what follows counts a kill; a blow that just hurts ends
    // here.
    if (!victim->setHealth(float(packet.result), attacker, float(packet.value)))
        return;
    if (attacker && attacker == seat.player) {
        // The killer's client drops the victim's items (a victim's own
        // client drops them only for a death without attacker).
        ++events.kills;
        // Our own kills go into `events`, those of others onto their entry. The branch above
        // compares with the local player, so a victim's items are dropped by one client and not by
        // everybody who sees the death.
        dropInventoryOf(victim);
    } else if (RemotePlayers::Entry* killer = remotePlayers.find(packet.sourceId)) {
        ++killer->kills;
    }
}

void PlayingSession::forgetRemotePlayers() {
    // Waiting updates go too; otherwise the next receive would make the bodies again.
    received.playerUpdates.clear();
    remotePlayers.clear();
}

// ---------------------------------------------------------------- drops

bool PlayingSession::survival() const {
    // Every mode other than 0 counts as survival; without a configuration it is false.
    return globals.gameConfig && globals.gameConfig->gameMode != 0;
}

// Started only with one (start checks).
std::mt19937& PlayingSession::random() {
    return *globals.random;
}

void PlayingSession::dropInventoryOf(Character* victim) {
    if (!victim || !client)
        return;
    std::vector<int32_t> ids;
    if (victim == seat.player) {
        seat.player->collectInventoryIds(ids);
    } else {
        // A remote player's belongings are known here just as the numbers kept with its entry, and
        // the entry is found by comparing the body.
        for (const auto& [id, entry] : remotePlayers.entries())
            if (entry.character && entry.character->gameCharacter() == victim)
                ids.assign(entry.inventoryIds.begin(), entry.inventoryIds.end());
    }
    const glm::dvec3 at = victim->getPosition(true) + glm::dvec3(0.0, 2.0, 0.0);
    // Every item comes down, also after one without a body (that one is
    // put there unthrown): what a dead player held is never lost.
    for (int32_t id : ids) {
        // A number this client has no name for is passed over, as nothing could be made from it.
        const std::wstring name = client->getPortabilityName(id);
        if (!name.empty())
            dropAt(name, at);
    }
}

GameObject* PlayingSession::dropAt(const std::wstring& name, const glm::dvec3& point) {
    if (!gameObjects)
        return nullptr;
    GameObject* object = ObjectDrops::place(*gameObjects, name, point);
    // The cast of a null gives null, so when nothing was made the test below returns that null; an
    // object without a rigid body is returned where it was put.
    auto* body = dynamic_cast<GameObjectWithPhysics*>(object);
    if (!body || !body->rigidBody)
        return object;
    std::uniform_real_distribution<double> across(-2.0, 2.0), spin(-1.0, 1.0);
    std::mt19937& draws = random();
    // Drawn in statements of their own: the order in which arguments are evaluated is not fixed in
    // C++, and the same seed should give the same throw everywhere.
    const double x = across(draws), z = across(draws);
    body->rigidBody->setLinearVelocity(btVector3(x, 4.0, z));
    const double ax = spin(draws), ay = spin(draws), az = spin(draws);
    body->rigidBody->setAngularVelocity(btVector3(ax, ay, az));
    return object;
}

void PlayingSession::spawnDrops(GameObject* object, const glm::dvec3& at) {
    // Drops belong to survival; in mode 0 a removed object leaves nothing.
    if (!gameObjects || !survival() || !object)
        return;
    ObjectDrops::spawn(*gameObjects, random(), object, at);
}

void PlayingSession::saveWorldNow() {
    // A joined world is its server's to save, and survival is left out here; both return without a
    // notice.
    if (!serverCore || survival())
        return;
    if (!saveHostedWorld()) {
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityError, L"The world could not be saved.\n");
        globals.notices.post(L"The world could not be saved.");
    }
}

// ---------------------------------------------------------------- edits and objects

namespace {

bool fillAimedBox(Terrain& terrain, const glm::dvec3& at, const glm::ivec3& size, int32_t material) {
    const double where[3] = {at.x, at.y, at.z}, box[3] = {double(size[0]), double(size[1]), double(size[2])};
    return terrain.fillBox(where, box, material);
}

// Tells a real hit point from an empty one: all three values must be exactly 0 to count as empty,
// so (0, 5, 0) passes.
bool anyNonZero(const glm::dvec3& v) {
    return v.x != 0.0 || v.y != 0.0 || v.z != 0.0;
}

}  // namespace

bool PlayingSession::removeAimedBlock() {
    if (!terrain || !seat.worldEntered)
        return false;
    const PhysicsWorld& physics = *physicsWorld;
    if (!physics.hit || !anyNonZero(physics.hitPoint))
        return false;
    // With a script host the script decides and its answer is returned; the box is emptied
    // directly only when there is none.
    if (IScriptHost* scripts = globals.scriptingEngine)
        return scripts->callFunction("removeBlock", {0});
    // Material 0 is empty space, so filling with it removes the block.
    return fillAimedBox(*terrain, physics.removalPosition, seat.placementGrid, 0);
}

bool PlayingSession::placeAimedBlock(int32_t material) {
    if (!terrain || !seat.worldEntered)
        return false;
    const PhysicsWorld& physics = *physicsWorld;
    if (!physics.hit || !anyNonZero(physics.hitPoint))
        return false;
    // With 10 materials the numbers 1 to 9 can be placed; 0 is empty space. The sign is tested
    // first, because a negative number turned into size_t would become huge.
    if (material <= 0 || size_t(material) >= materials->getMaterialCount()) {
        logger()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                       L"Object %s has an invalid material specified!  Not Placing.\n",
                                       std::to_wstring(material).c_str());
        return false;
    }
    // Never a block inside the player's own body (the aim tells each frame).
    if (!physics.placementValid)
        return false;
    // As with removal, a script host takes over the placing; the checks above have then been made
    // already.
    if (IScriptHost* scripts = globals.scriptingEngine)
        return scripts->callFunction("placeBlock", {int(material), 0});
    return fillAimedBox(*terrain, physics.placementPosition, seat.placementGrid, material);
}

GameObject* PlayingSession::spawnNear(const std::wstring& name, const BaseCamera& view) {
    if (!gameObjects || !physicsWorld)
        return nullptr;
    // Where the player looks when that is near; else a few steps ahead,
    // dropped straight down onto whatever lies there.
    constexpr double kReach = 12.0, kAhead = 4.0, kDrop = 64.0;
    PhysicsWorld& physics = *physicsWorld;
    glm::dvec3 at = physics.hitPoint;
    if (!physics.hit || glm::distance(physics.hitPoint, view.position) > kReach) {
        glm::dvec3 ahead(view.getViewDirection());
        ahead.y = 0.0;
        // Looking straight up or down leaves no level direction, and normalising a zero length
        // would give NaN, so the z axis is used instead.
        ahead = glm::length(ahead) > 1e-6 ? glm::normalize(ahead) : glm::dvec3(0.0, 0.0, 1.0);
        at = view.position + ahead * kAhead;
        // The ray starts 2 above the eye and ends 64 below it: from an eye at height 50 it runs
        // from 52 to -14. Without ground on that way the point stays at eye height.
        const btVector3 from(at.x, at.y + 2.0, at.z), to(at.x, at.y - kDrop, at.z);
        btCollisionWorld::ClosestRayResultCallback ground(from, to);
        if (btDiscreteDynamicsWorld* world = physics.getDynamicsWorld())
            world->rayTest(from, to, ground);
        if (ground.hasHit())
            at = glm::dvec3(ground.m_hitPointWorld.x(), ground.m_hitPointWorld.y(), ground.m_hitPointWorld.z());
    }
    GameObject* object = ObjectDrops::place(*gameObjects, name, at);
    if (object)
        logger()->printChannelPriority(eDebugChannelGameObjects, ePriorityInfo, L"Spawned %s at (%.1f, %.1f, %.1f)\n",
                                       name.c_str(), at.x, at.y, at.z);
    return object;
}

// ---------------------------------------------------------------- IWorldHooks

int32_t PlayingSession::ownNetworkId() const {
    return client ? client->getClientId() : -1;
}

// The way back from characterOf: the local player is compared first, since it is not in the list
// of remote players.
int32_t PlayingSession::networkIdOf(const GameObject* character) const {
    if (character && character == seat.player)
        return ownNetworkId();
    return remotePlayers.findIdOfObject(character);
}

int32_t PlayingSession::typeIdOf(const std::wstring& objectName) const {
    return client ? client->getPortabilityId(objectName) : -1;
}

bool PlayingSession::sendGenericPacket(const Common::GenericPacket& packet) {
    return send([&packet](Client::Vessan& link) { link.sendGenericPacket(packet); });
}

// Turns an exception from a broken link into false, so a caller in the middle of a frame can go
// on. That the link is lost is noticed in pollNetwork.
bool PlayingSession::send(const std::function<void(Client::Vessan&)>& what) {
    if (!client)
        return false;
    try {
        what(*client);
        return true;
    } catch (const std::exception& e) {
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError, "Sending failed: %s\n", e.what());
        return false;
    }
}

void PlayingSession::sendSelfDamage(double healthChange) {
    Common::GenericPacket packet;
    packet.type = Common::eGenericPacketHealthChange;
    packet.sourceId = -1;
    packet.targetId = ownNetworkId();
    packet.value = healthChange;
    packet.result = 0.0;
    // The packet is asked for back: the health is not changed here but in onPlayerDamaged when it
    // arrives. The source of -1 makes that a wound without an attacker, which counts as nobody's
    // kill.
    packet.includeSender = true;
    sendGenericPacket(packet);
}

std::wstring PlayingSession::ownPlayerName() const {
    return client ? client->getPlayerName(client->getClientId()) : settings.playerName;
}

bool PlayingSession::terrainHasPlayerCell() const {
    return terrain && terrain->getPlayerCellPtr();
}

uint8_t PlayingSession::materialBelow(const glm::dvec3& point) const {
    const int material = materialAt(point, glm::vec3(0.0f, 1.0f, 0.0f));
    // Numbers that do not fit a byte give 0 and are not cut off: 300 would otherwise turn into
    // material 44. The -1 for "no terrain" ends as 0 too.
    return material > 0 && material < 256 ? uint8_t(material) : 0;
}

void PlayingSession::spawnDrops(GameObject* object) {
    if (physicsWorld)
        spawnDrops(object, physicsWorld->hitPoint);
}

// ---------------------------------------------------------------- the local player

Player* PlayingSession::makeLocalPlayer(const wchar_t* templateName) {
    GameObject* made = gameObjects->createGameObject(templateName, true);
    auto* player = dynamic_cast<Player*>(made);
    if (!player) {
        // Something was made but it is no player; it is taken out of the unplaced list so it does
        // not stay behind in the world.
        if (made)
            gameObjects->unplacedObjects().removeGameObject(made, true);
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityCritical,
                                       L"The object definitions hold no player \"%s\": the world cannot be played.\n",
                                       templateName);
        return nullptr;
    }
    if (const GameConfig* config = globals.gameConfig)
        player->displayName = config->playerName;
    return player;
}

void PlayingSession::spawnLocalPlayer(Player& player) {
    // startWorld must have run before, as it replaces an unknown height in `spawn` with one above
    // the ground.
    player.spawnPosition = glm::dvec3(spawn.position.x, spawn.position.y, spawn.position.z);
    player.spawn(player.spawnPosition);
    // Kept just short of a quarter turn (about 1.5708), so a saved look cannot point exactly up or
    // down.
    player.pitch = std::clamp(spawn.lookPitch, -1.5697963f, 1.5697963f);
    player.yaw = spawn.lookYaw;
}

void PlayingSession::startAmbientSounds() {
    for (GameObject* object : gameObjects->ambientSoundObjects().getObjects())
        object->startAmbientSound();
}

void PlayingSession::loadingState(int& cellsPlaced, bool& firstLoadComplete) const {
    // Without a terrain both values say that nothing is loaded, so a loading bar fed from them
    // stays at the start.
    cellsPlaced = terrain ? terrain->getInsertedCount() : 0;
    firstLoadComplete = terrain && terrain->isWorldReady();
}

int PlayingSession::materialAt(const glm::dvec3& hit, const glm::vec3& normal) const {
    // Callers have to expect -1, which says that there is no terrain to ask.
    if (!terrain)
        return -1;
    const double at[3] = {hit.x, hit.y, hit.z}, n[3] = {normal.x, normal.y, normal.z};
    return terrain->getMaterialAtHit(at, n);
}

// Writes the rules of the last world data into the given configuration and returns the operator
// right, which is answered even when the configuration is null.
bool PlayingSession::applyWorldRules(GameConfig* config) const {
    if (config) {
        config->gameMode = worldData.gameMode;
        config->minPlayers = worldData.minPlayers;
    }
    return worldData.isOperator;
}
