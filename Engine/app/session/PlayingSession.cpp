#include "app/session/PlayingSession.h"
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

[[noreturn]] void fail(const std::string& what) {
    logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityCritical, "World session: %s\n", what.c_str());
    throw std::runtime_error("World session: " + what);
}

// Sets an entry this session owns; one already set belongs to someone else.
template <class T>
void publish(const char* entry, T*& slot, T* value) {
    if (slot && slot != value)
        fail(std::string("EngineGlobals::") + entry + " is already published by another owner");
    slot = value;
}

// The given provider, or the null one this session then owns.
template <class I, class N>
I& providerOrNull(I* given, std::unique_ptr<N>& fallback, const char* what) {
    if (given)
        return *given;
    fallback = std::make_unique<N>();
    logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "World session: no %s; nothing uses them\n",
                                    what);
    return *fallback;
}

template <class T>
void unpublish(T*& slot, const T* value) {
    if (slot == value)
        slot = nullptr;
}

}  // namespace

PlayingSession::PlayingSession(EngineGlobals& globalsIn, Settings settingsIn)
    : globals(globalsIn), settings(std::move(settingsIn)) {}

PlayingSession::~PlayingSession() {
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
        // A single-player or hosted world is saved as it ends.
        serverCore->shutdown(true);
        serverCore.reset();
    }
    if (worldTimer) {
        unpublish(globals.worldTimer, worldTimer.get());
        worldTimer.reset();
    }
    if (gameObjects) {
        unpublish(globals.gameObjectSystem, gameObjects.get());
        gameObjects.reset();
    }
    if (physicsWorld) {
        unpublish(globals.physicsWorld, physicsWorld.get());
        physicsWorld.reset();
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
    started = true;
    if (!globals.gameConfig)
        fail("no game configuration in EngineGlobals (asset folders, view distance)");
    if (!globals.random)
        fail("no shared random generator in EngineGlobals (the world seed reseeds it)");
    if (globals.terrain)
        fail("EngineGlobals::terrain is already published by another owner");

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

    worldTimer = std::make_unique<WorldTimer>();
    worldTimer->load();
    publish("worldTimer", globals.worldTimer, worldTimer.get());
    billboards = std::make_unique<BillboardSystem>();
    billboards->load();

    gameObjects = std::make_unique<GameObjectSystem>(services, physicsWorld.get());
    publish("gameObjectSystem", globals.gameObjectSystem, gameObjects.get());
    gameObjects->loadGameObjects();

    if (settings.mode != Mode::Join)
        startHost();
    startClient();
}

void PlayingSession::startHost() {
    Server::ServerSettings server = settings.server;
    int tcpPort = settings.tcpPort;
    if (settings.mode == Mode::SinglePlayer) {
        // Nobody else joins: free loopback ports, so a server or another
        // client on this machine holding the game port is no hindrance.
        server.listenAddress = "127.0.0.1";
        tcpPort = 0;
        server.udpPort = 0;
    }
    // The host numbers the object types from the content this client reads,
    // wherever the program was started from.
    if (!server.assetResolver)
        if (const GameConfig* config = EngineGlobals::getInstance()->gameConfig)
            server.assetResolver = [config](const std::wstring& relative) { return config->getAssetPath(relative); };
    serverCore = std::make_unique<Server::VessanCore>(tcpPort, server);
    serverCore->getSessionManager().singlePlayer = settings.mode == Mode::SinglePlayer;
    // One network thread; a hosted world re-arms its acceptor for others.
    if (!serverCore->start(settings.mode == Mode::Hosted, settings.maxPlayers, 1))
        fail("the in-process host could not listen on port " + std::to_string(tcpPort));
    serverCore->startAccept();
}

void PlayingSession::startClient() {
    client = std::make_unique<Client::Vessan>();
    services.network = client.get();
    Client::ClientSettings c;
    c.playerName = settings.playerName;
    c.gameMode = settings.gameMode;
    c.minPlayers = std::max(1, settings.minPlayers);
    c.worldSeed = settings.seed;
    c.saveFile = settings.worldName;
    if (serverCore) {
        // The host serves worlds inside its save folder only: the world's
        // folder by its full path.
        std::wstring folder = serverCore->getSettings().saveFolder;
        if (!folder.empty() && folder.back() != L'/')
            folder += L'/';
        c.saveFile = folder + settings.worldName;
    }
    c.generatorName = settings.generatorName;
    c.generatorVersion = settings.generatorVersion;
    c.worldSize = settings.worldSize;
    client->setSettings(c);
    client->setMode(settings.mode == Mode::Join ? Client::Vessan::kModeMultiplayer : Client::Vessan::kModeSinglePlayer);
    client->setHost(settings.address);
    client->startNetworkThreads();
    std::string tcpPort, udpPort;
    if (serverCore) {
        tcpPort = std::to_string(serverCore->getTcpPort());
        udpPort = std::to_string(serverCore->getUdpPort());
        client->connect("127.0.0.1", tcpPort, udpPort);
    } else {
        tcpPort = std::to_string(settings.tcpPort);
        udpPort = std::to_string(settings.udpPort ? settings.udpPort : settings.tcpPort + 1);
        client->connect(settings.address, tcpPort, udpPort);
    }
    if (!client->getConnection())
        link = Link::Failed;  // resolving failed (logged by the client)
}

// Once connected: the host names its own client, then the read loops and
// the handshake start. The world data follows on the network thread.
void PlayingSession::finishConnect() {
    if (client->hasConnectFailed()) {
        link = Link::Failed;
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError,
                                        "World session: the connection to %s failed.\n", settings.address.c_str());
        return;
    }
    if (!client->isConnected())
        return;
    if (serverCore) {
        auto local = client->getLocalTcpEndpoint();
        if (!local) {
            link = Link::Failed;
            logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError,
                                            "World session: the host's own connection has no local end.\n");
            return;
        }
        serverCore->registerHostConnection(*local);
    }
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

void PlayingSession::update(double dt) {
    if (!started || !client)
        return;
    pollNetwork(dt);
    updateHost(dt);
    if (!sessionActive)
        return;
    if (takeSeedPending())
        startWorld();
    updateTerrain();
    updatePhysics(dt);
}

void PlayingSession::pollNetwork(double dt) {
    if (!started || !client)
        return;
    clock += dt;
    if (worldTimer)
        worldTimer->advance(dt);
    if (link == Link::Connecting)
        finishConnect();
    client->events().drain([this](Client::NetworkEvent& event) { handle(event); });
    if (client->isConnectionClosed())
        connectionLost = true;
    tellLoss();
}

void PlayingSession::tellLoss() {
    // A link that never carried a session failed to start: its caller says so.
    if (!connectionLost || lossTold || !sessionActive)
        return;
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

void PlayingSession::updateTerrain() {
    if (!terrain || !client)
        return;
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
    if (worldTimer)
        world.setTimeOfDay(worldTimer->getTime());
    const bool saved = world.save();
    return serverCore->getPlayerStore().saveAll() && saved;
}

void PlayingSession::handle(Client::NetworkEvent& event) {
    std::visit(
        [this](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Client::WorldDataEvent>) {
                onWorldData(e.world);
            } else if constexpr (std::is_same_v<T, Client::ClientSaveDataEvent>) {
                spawn = e.save;
                sessionActive = true;
            } else if constexpr (std::is_same_v<T, Client::ObjectAddRequestEvent> ||
                                 std::is_same_v<T, Client::ObjectRemoveRequestEvent>) {
                constexpr bool add = std::is_same_v<T, Client::ObjectAddRequestEvent>;
                if (client->getPortabilityName(e.object.typeId).empty()) {
                    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning, "%s",
                                                    add ? "Client recieved an unkown game object add request.\n"
                                                        : "Client received an unknown game object remove request.\n");
                } else if (terrain) {
                    if (add)
                        terrain->queueObjectAdd(e.object);
                    else
                        terrain->queueObjectRemove(e.object);
                }
            } else if constexpr (std::is_same_v<T, Client::VoxelChunkEvent>) {
                if (terrain)
                    terrain->queueReceivedVoxelChunk(e.chunk);
            } else if constexpr (std::is_same_v<T, Client::PlayerDisconnectedEvent>) {
                if (e.playerId != 0 && e.playerId == client->getClientId()) {
                    connectionLost = true;
                } else {
                    // "Unknown" is the name of an id the list never held.
                    const std::wstring name = client->getPlayerName(e.playerId);
                    if (name != L"Unknown")
                        received.chatLines.push_back(name + L" has disconnected!");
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
    if (!world.generatorName.empty()) {
        generatorName = world.generatorName;
        generatorVersion = world.generatorVersion;
    }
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
    if (client)
        client->setWorldReady(false);
    // The old world's objects go with its cells: a new world starts empty.
    terrain->unloadAllCells();
    physicsWorld->clearAim();
    unpublish(globals.terrain, terrain.get());
    services.terrain = nullptr;
    terrain.reset();
}

void PlayingSession::startWorld() {
    seedPending = false;
    stopWorld();
    // The builder threads read the noise tables: seeded only while none runs.
    seedGradientNoise(worldSeed);
    logger()->printChannelPriorityA(eDebugChannelGeneration, ePriorityInfo, "World Seeded with: %u\n", worldSeed);
    globals.random->seed(worldSeed);

    auto generator = std::make_unique<TerrainGenerator>(materials.get(), globals.gameConfig, worldRadius);
    generator->load(generatorName, generatorVersion);
    double x = spawn.position.x, y = spawn.position.y, z = spawn.position.z;
    if (y == 0.0)
        y = generator->getSurfaceHeight(x, z) + 3.5;
    logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo,
                                    "Spawning Player at Location: (%.2f, %.2f, %.2f)\n", x, y, z);
    spawn.position = {x, y, z};

    Terrain::Services services;
    services.network = client.get();
    services.objects = gameObjects.get();
    services.physics = physicsWorld.get();
    services.config = globals.gameConfig;
    services.uploader = settings.providers.meshUploader;
    services.editHooks = settings.providers.editHooks;
    Terrain::Settings world;
    world.seed = worldSeed;
    world.spawnCentreX = worldCentre.x;
    world.spawnCentreZ = worldCentre.z;
    world.makeFoliage = [kinds = billboards.get()] { return std::make_unique<BillboardPackage>(kinds); };
    terrain = std::make_unique<Terrain>(std::move(generator), services, world);
    publish("terrain", globals.terrain, terrain.get());
    this->services.terrain = terrain.get();
    terrain->setCameraPosition(x, y, z);
    terrain->updatePlayerCell();
    int workers = settings.workerCount;
    if (workers <= 0)
        workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    terrain->startWorker(workers);
}
