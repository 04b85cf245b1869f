#pragma once
#include "gameplay/GameplayServices.h"
#include "gameplay/PhysicsWorld.h"
#include "network/client/NetworkEvent.h"
#include "network/server/ServerSettings.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct EngineGlobals;
class GameObjectSystem;
class CellMeshUploader;
class ICameraView;
class IDebugLines;
class ILoadingProgress;
class IPlayerHud;
class IPlayerView;
class IPlayingHooks;
class IModelLoader;
class IModelRenderers;
class ISoundService;
class ITextureArrayFactory;
class NullCameraView;
class NullDebugLines;
class NullLoadingProgress;
class NullModelRenderers;
class NullSoundService;
class NullTextureArrayFactory;
class MaterialSystem;
class PhysicsWorld;
class Terrain;
class WorldTimer;
class BillboardSystem;
class VoxelEditHooks;
namespace Pallidor::Client {
class Vessan;
}
namespace Pallidor::Server {
class VessanCore;
}

// A running world: assembles, publishes in EngineGlobals, wires and tears
// down everything a world needs. A world is always played through a network
// session: for a single-player or hosted world the session runs the server
// core in this process and its client connects to it on the loopback
// address. It is the only writer of the EngineGlobals entries it sets
// (materialSystem, physicsWorld, gameObjectSystem, terrain) and clears them
// before it deletes what they name. Main thread only.
class PlayingSession {
public:
    enum class Mode {
        SinglePlayer,  // the in-process host, for this player alone
        Hosted,        // the in-process host, open to other players
        Join,          // a remote server
    };
    // The hardware-bound services the world draws and sounds through. The
    // client passes its GPU and sound ones; one left out is the null
    // provider (nothing drawn or heard), which a headless world runs on.
    struct Providers {
        ITextureArrayFactory* textureArrays = nullptr;
        IDebugLines* debugLines = nullptr;
        IModelRenderers* modelRenderers = nullptr;
        ISoundService* sound = nullptr;
        ILoadingProgress* loading = nullptr;
        // Where the objects and the aiming ray see from.
        ICameraView* camera = nullptr;
        // The models object definitions name (none: objects make no model).
        IModelLoader* models = nullptr;
        // The cells' GPU meshes (none: the cells keep no mesh of their own).
        CellMeshUploader* meshUploader = nullptr;
        // The renderer's point lights and the sound system as objects use
        // them (none: objects shine no light and play no sound of their own).
        // Both must outlive the session.
        IPointLights* lights = nullptr;
        IGameSounds* gameSounds = nullptr;
        // The playing state's HUD, its hooks and its local player (none: the
        // objects do without them).
        IPlayerHud* hud = nullptr;
        IPlayingHooks* playing = nullptr;
        IPlayerView* player = nullptr;
        // The objects' emitters and attractors (none: objects show no effects).
        IParticleEffects* particles = nullptr;
        // The playing state's handlers of applied voxel edits (none: no dust,
        // no drops).
        VoxelEditHooks* editHooks = nullptr;
    };
    struct Settings {
        Mode mode = Mode::SinglePlayer;
        Providers providers;
        std::wstring playerName = L"Player";
        // The hosted world: its save folder's name, seed (0: the host
        // chooses), generator and size.
        std::wstring worldName = L"World";
        int32_t seed = 0;
        std::wstring generatorName = L"Creative";
        int32_t generatorVersion = 1;
        int32_t worldSize = 0;
        int32_t gameMode = 0;
        int maxPlayers = 10;
        // The hosted survival world's players required to start a match.
        int minPlayers = 1;
        // The host's game port (0: any free one); joining: the server's.
        int tcpPort = 6600;
        std::string address = "127.0.0.1";
        int udpPort = 0;  // joining: 0 means tcpPort + 1
        Pallidor::Server::ServerSettings server;
        // The terrain's builder threads besides the main one (0: the
        // processor count minus one).
        int workerCount = 0;
    };

    PlayingSession(EngineGlobals& globals, Settings settings);
    // Tears down in the reverse order of start; nothing it started runs on.
    ~PlayingSession();
    PlayingSession(const PlayingSession&) = delete;
    PlayingSession& operator=(const PlayingSession&) = delete;

    // Creates the material system, physics world, game-object system, the
    // host (unless joining) and the client, and starts connecting. Throws
    // std::runtime_error naming the missing wire (no game configuration, an
    // entry another owner already published, no materials, a host that
    // cannot listen).
    void start();
    // The frame's step: connection and handshake, the network events in
    // order, the world (re)start on new world data, the terrain, physics and
    // the in-process host. dt in seconds.
    void update(double dt);

    // The same step in the playing frame's order, one part at a time: the
    // connection and the events from the network thread (every frame, also
    // while loading), a pending world start, the terrain, physics and the
    // in-process host.
    void pollNetwork(double dt);
    // True once after new world data: the world is to be built again.
    bool takeSeedPending();
    void startWorldNow() { startWorld(); }
    void updateTerrain();
    void updatePhysics(double dt);
    void updateHost(double dt);

    // What the network thread handed over for the playing state, in arrival
    // order, until the state drains it (main thread).
    struct Inbox {
        std::vector<std::wstring> chatLines;
        std::vector<int32_t> disconnects;
        std::vector<Pallidor::Common::UDPPlayerUpdatePacket> playerUpdates;
        std::vector<Pallidor::Common::GenericPacket> genericPackets;
        std::vector<Pallidor::Common::StateChangesPacket> stateChanges;
        bool playerListChanged = false;
        void clear() { *this = Inbox(); }
    };
    Inbox& inbox() { return received; }
    // The last world data: clock, game mode, operator flag, players required.
    const Pallidor::Common::WorldDataPackage& getWorldData() const { return worldData; }
    bool hasWorldData() const { return worldDataReceived; }
    // The host's world is saved: the sky's clock first (0 to 2400), then the
    // record and every stored player. False without a host (a joined world
    // is saved by its server) or when a write failed.
    bool saveHostedWorld();

    // This frame's camera pose, placement grid and held objects, which the
    // physics world aims with (the playing state sets them before update).
    void setAimInputs(const PhysicsWorld::AimInputs& inputs) { aim = inputs; }

    bool isConnected() const;
    // The handshake's answer arrived (client save data).
    bool isSessionActive() const { return sessionActive; }
    // The terrain has inserted its first cells (the client's flag follows it).
    bool isWorldReady() const;
    // The link failed or the server reported this client gone.
    bool isConnectionLost() const { return connectionLost; }
    uint32_t getWorldSeed() const { return worldSeed; }
    const Pallidor::Common::Vector3d& getWorldCentre() const { return worldCentre; }
    // Where the player stands when the world starts.
    const Pallidor::Common::Vector3d& getSpawnPosition() const { return spawn.position; }
    const std::wstring& getGeneratorName() const { return generatorName; }
    // The player's saved position and look the host sent.
    const Pallidor::Common::ClientSaveData& getSpawnRecord() const { return spawn; }

    Terrain* getTerrain() const { return terrain.get(); }
    Pallidor::Client::Vessan& getClient() const { return *client; }
    Pallidor::Server::VessanCore* getServerCore() const { return serverCore.get(); }
    PhysicsWorld& getPhysicsWorld() const { return *physicsWorld; }
    GameObjectSystem& getGameObjects() const { return *gameObjects; }
    const MaterialSystem& getMaterials() const { return *materials; }
    const Settings& getSettings() const { return settings; }
    WorldTimer& getWorldTimer() const { return *worldTimer; }

private:
    void startHost();
    void startClient();
    void finishConnect();
    void handle(Pallidor::Client::NetworkEvent& event);
    void onWorldData(const Pallidor::Common::WorldDataPackage& world);
    // Once a session that was running loses its link: the log line and the
    // player's notice, a kick told apart from a lost connection.
    void tellLoss();
    void startWorld();
    void stopWorld();

    EngineGlobals& globals;
    Settings settings;
    bool started = false;

    std::unique_ptr<NullTextureArrayFactory> nullTextureArrays;
    std::unique_ptr<NullDebugLines> nullDebugLines;
    std::unique_ptr<NullModelRenderers> nullModelRenderers;
    std::unique_ptr<NullSoundService> nullSound;
    std::unique_ptr<NullLoadingProgress> nullLoading;
    std::unique_ptr<NullCameraView> nullCamera;
    // Handed to the game-object system, its lists and objects; filled as
    // the providers come into being (the network with the client, the
    // terrain with the world).
    GameplayServices services;

    std::unique_ptr<MaterialSystem> materials;
    std::unique_ptr<PhysicsWorld> physicsWorld;
    std::unique_ptr<GameObjectSystem> gameObjects;
    std::unique_ptr<Pallidor::Server::VessanCore> serverCore;
    std::unique_ptr<Pallidor::Client::Vessan> client;
    std::unique_ptr<Terrain> terrain;
    std::unique_ptr<WorldTimer> worldTimer;
    std::unique_ptr<BillboardSystem> billboards;  // read by the terrain's workers

    enum class Link { Connecting, Open, Failed };
    Link link = Link::Connecting;
    bool sessionActive = false;
    bool seedPending = false;
    bool connectionLost = false;
    bool lossTold = false;
    bool versionTold = false;
    uint32_t worldSeed = 0;
    std::wstring generatorName = L"Creative";
    int32_t generatorVersion = 1;
    int32_t worldRadius = 0;
    Pallidor::Common::Vector3d worldCentre;
    Pallidor::Common::ClientSaveData spawn;
    double clock = 0.0;
    PhysicsWorld::AimInputs aim;
    Inbox received;
    Pallidor::Common::WorldDataPackage worldData;
    bool worldDataReceived = false;
};
