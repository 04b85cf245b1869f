#pragma once
#include "app/session/NullRemoteCharacters.h"
#include "app/session/RemotePlayers.h"
#include "app/session/SeatFrame.h"
#include "app/session/WorldEvents.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IWorldHooks.h"
#include "gameplay/PhysicsWorld.h"
#include "network/client/NetworkEvent.h"
#include "network/server/ServerSettings.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct EngineGlobals;
class GameConfig;
class BaseCamera;
class Character;
class GameObject;
class RemoteCharacterFactory;
class SessionDevices;
class Player;
class TerrainEditHooks;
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
class PlayingSession : public IWorldHooks {
public:
    enum class Mode {
        SinglePlayer,  // the in-process host, for this player alone
        Hosted,        // the in-process host, open to other players
        Join,          // a remote server
    };
    // The hardware the world draws and sounds through, handed in once.
    using Devices = SessionDevices;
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
    };
    struct Settings {
        Mode mode = Mode::SinglePlayer;
        Providers providers;
        // The providers left unset come from these (none: the null twins,
        // a headless world); they outlive the session.
        Devices* devices = nullptr;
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

    // A world of the mode as the player's configuration sets it up (none:
    // the defaults): the name, and for a world on the in-process host its
    // port, game mode and player limit.
    static Settings settingsFor(Mode mode, const GameConfig* config);

    PlayingSession(EngineGlobals& globals, Settings settings);
    // Tears down in the reverse order of start; nothing it started runs on.
    ~PlayingSession() override;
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

    // The head both frames share: the link's news and the host's turn,
    // then, while a session runs, a pending world start and the terrain.
    // False while none runs.
    bool advance(double dt);

    // ---- the seat's joints
    // The world's whole frame from the seat's data: the link and the
    // network's events, the host, a pending world start, the terrain around
    // the eye, physics aimed from it, the objects, the ambience, the other
    // players and the local player's update. What happened for the seat
    // waits in takeEvents.
    void step(double dt, const SeatFrame& seat);
    // Draws the world from the camera; false without a view or a terrain
    // (nothing drawn).
    bool draw(BaseCamera& camera);
    // What happened since the last call (drained once a frame).
    WorldEvents takeEvents();
    // The seat's data for what follows outside step (the playing frame's
    // own order, a packet handed in).
    void setSeat(const SeatFrame& seat) { this->seat = seat; }

    // The same frame in the playing frame's order, one piece at a time.
    void updatePhysics(double dt, const SeatFrame& seat);
    void updateObjects();
    void updateAmbience();
    // The ambience layers and every object's ambient sound stop.
    void stopAmbience();
    // The other players move on by dead reckoning.
    void extrapolateRemotePlayers();
    // The network's inbox into the world: players gone, chat, the other
    // players' updates and states, the generic packets.
    void receive();
    // The traffic count, and the local player's update every 0.1 s.
    void sendPlayerUpdate(double dt);
    // The frame while the menu is in front: the link and the host; chat and
    // packets are handled, the other players' moves dropped.
    void stepBehindMenu(double dt, const SeatFrame& seat);

    // ---- what the seat sends through the client
    // False without a client or when the send threw (logged: a broken
    // link, which the session notices itself).
    bool send(const std::function<void(Pallidor::Client::Vessan&)>& what);
    // A health change of the local player, for the server to apply.
    void sendSelfDamage(double healthChange);
    // The name the server knows this player by.
    std::wstring ownPlayerName() const;

    // ---- the world's players
    // One packet of the generic kinds the server relays.
    void handleGenericPacket(const Pallidor::Common::GenericPacket& packet);
    // What a packet of the seat's kinds (chat, relayed command, match end
    // and start, operator change) tells, into the events; false for the
    // world's kinds. Needs no session: a seat without one reads them too.
    static bool tell(const Pallidor::Common::GenericPacket& packet, const SeatFrame& seat,
                     const RemotePlayers::NameLookup& nameOf, WorldEvents& events);
    // A relayed health change: the victim's health becomes the server's
    // figure; a death counts as a kill for the attacker, and the local
    // player's kill drops the victim's items.
    void onPlayerDamaged(const Pallidor::Common::GenericPacket& packet);
    // The body of a network id: the local player's for the own id, else a
    // remote player's; null when neither is known.
    Character* characterOf(int32_t networkId) const;
    // The other players' bodies go, with their pending updates.
    void forgetRemotePlayers();
    RemotePlayers& getRemotePlayers() { return remotePlayers; }
    // The match is over in front of the player: nothing is aimed at or
    // built any more.
    void endMatch();

    // ---- the local player
    // A body from the object template, named as the player is configured;
    // null (logged, what was made removed) when the definitions hold no
    // player of that name.
    Player* makeLocalPlayer(const wchar_t* templateName);
    // The body stands at the spawn, looking where the player last looked.
    void spawnLocalPlayer(Player& player);
    // Every object's ambient sound starts (the world is entered).
    void startAmbientSounds();
    // The cells the terrain has put in, and whether its first load is done.
    void loadingState(int& cellsPlaced, bool& firstLoadComplete) const;

    // ---- edits and objects
    // The terrain material at an aimed hit (-1 without a terrain).
    int materialAt(const glm::dvec3& hit, const glm::vec3& normal) const;
    // The last world data's rules go into the configuration (game mode,
    // players required); whether this player is an operator.
    bool applyWorldRules(GameConfig* config) const;
    // Digs the block the view aims at, or places the material there,
    // through the scripts' removeBlock and placeBlock (else the terrain's
    // box of the placement grid). False when nothing is aimed at, the
    // material is no terrain material, the block would stand in the
    // player's body, or the script failed.
    bool removeAimedBlock();
    bool placeAimedBlock(int32_t material);
    // An object of the name where the view aims when that is near, else a
    // few steps ahead dropped onto the ground; null when none was made.
    GameObject* spawnNear(const std::wstring& name, const BaseCamera& view);

    // ---- IWorldHooks: what the objects ask of the world
    int32_t ownNetworkId() const override;
    int32_t networkIdOf(const GameObject* character) const override;
    int32_t typeIdOf(const std::wstring& objectName) const override;
    bool sendGenericPacket(const Pallidor::Common::GenericPacket& packet) override;
    bool terrainHasPlayerCell() const override;
    uint8_t materialBelow(const glm::dvec3& point) const override;
    // At the aiming hit.
    void spawnDrops(GameObject* object) override;

    // ---- drops
    // The items a dying character held, thrown up 2 units above it: the
    // local player's inventory, or what a remote player's last update listed.
    void dropInventoryOf(Character* victim);
    // An object of the name at the point, thrown up with a random spin.
    GameObject* dropAt(const std::wstring& name, const glm::dvec3& point);
    // Survival: the drops of a removed object or block at the point, from
    // the shared generator (creative gives none).
    void spawnDrops(GameObject* object, const glm::dvec3& at);

    // A creative world on the in-process host is saved (a joined world by
    // its server, a survival world by the host's own schedule); a failed
    // write is logged.
    void saveWorldNow();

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
    // Asks the server for the next match's world; until its world and player
    // data answer, the ended match's data no longer counts as arrived.
    bool requestSurvivalRestart();
    // The player's data for the world to come is here: the session is active
    // and no restart is still waiting for its answer.
    bool hasCurrentPlayerData() const { return sessionActive && !restartAwaited; }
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
    PhysicsWorld::AimInputs aimFrom(const SeatFrame& seat) const;
    bool survival() const;
    std::mt19937& random();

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
    bool restartAwaited = false;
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
    WorldEvents events;
    SeatFrame seat;
    double nextPlayerUpdate = 0.0;
    NullRemoteCharacterFactory wispBodies;
    // The other players' characters, over this session's objects.
    std::unique_ptr<RemoteCharacterFactory> characterBodies;
    RemotePlayers remotePlayers{wispBodies};
    // The world's side of an applied voxel edit: dust, and this client's
    // drops and removal sound.
    std::unique_ptr<TerrainEditHooks> editHooks;
    Pallidor::Common::WorldDataPackage worldData;
    bool worldDataReceived = false;
};
