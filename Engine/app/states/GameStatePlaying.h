#pragma once
#include "app/states/ChatCommandLine.h"
#include "app/session/CraftingFlow.h"
#include "app/states/DeathSequence.h"
#include "app/states/EditingTools.h"
#include "app/states/HandActions.h"
#include "app/states/HeldItem.h"
#include "app/states/GameStateWithUI.h"
#include "app/states/ICommandHost.h"
#include "app/states/IPlayingFrameSteps.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlayingActions.h"
#include "app/states/PlayingCameras.h"
#include "app/states/PlayingFrame.h"
#include "app/states/PlayingHooks.h"
#include "app/states/PlayingHud.h"
#include "app/states/PlayingInventory.h"
#include "app/states/PlacementObject.h"
#include "app/session/PlayingSession.h"
#include "app/session/RemotePlayers.h"
#include "app/session/SessionCraftingWorld.h"
#include "app/states/WalkCamera.h"
#include "render/BaseCamera.h"
#include "sound/SoundSystem.h"
#include <deque>
#include <optional>
#include <memory>
#include <string>

class Character;
class PlayerCameraTarget;
class CraftingSystem;
class GameCommands;
class Player;
class SessionDevices;
class WorldView;
namespace Pallidor::Common {
struct GenericPacket;
}

// The in-world state: the player's seat in a world its session
// (PlayingSession) owns, a single-player or hosted world on the in-process
// host, or a remote server. Each frame runs in PlayingFrame's order; the
// state gives the frame its steps, hands the session the seat's data
// (SeatFrame) and shows what the session tells (WorldEvents). It holds the
// cameras the player walks and looks with, the HUD, the console's host and
// the editing tool; the world, its players, clock and drops are the
// session's.
class GameStatePlaying : public GameStateWithUI, public IPlayingFrameSteps, public ICommandHost, public IPlayingSeat {
public:
    static constexpr size_t kChatHistoryLines = 200;
    // The object the player is made from; a world cannot start without it.
    static constexpr const wchar_t* kPlayerTemplate = L"Player Seedling Male";

    explicit GameStatePlaying(UIRenderer& uiRenderer);
    ~GameStatePlaying() override;

    int Render() override;
    int Process() override;
    int Initialize() override;
    void Release() override {}
    void Enter() override;
    void Leave() override;
    // Makes "FreeSans" 10 the current font for the HUD texts.
    void InitialEnter() override;
    void windowResize(int width, int height) override;
    // Back in focus the mouse looks around again.
    void setWindowFocus() override;
    std::wstring getName() const override { return L"Playing"; }

    // Captured relative mouse movement (mouse-look), from its own input system.
    virtual void onMouseMove(float dx, float dy);

    // ---- the session (the menu's dialogs and the lobby)
    // A new or saved world in this process: for this player alone, or open
    // to others. The world folder's name under the save folder.
    void hostLocalGame(const std::wstring& worldName, bool hostForOthers);
    // Joining the server at the address.
    void joinGame(const std::string& address, int port);
    // A session the menu's dialogs put together: a new or saved world on the
    // in-process host, or a server to join. What runs is closed first.
    void beginSession(const PlayingSession::Settings& settings);
    void setSpectating(bool value) { spectating = value; }
    bool isSpectating() const { return spectating; }
    // Ends the session (the in-process host saves the world when asked).
    void disconnect(bool save);
    // The menu's frame while this world runs behind it: the link, the
    // in-process host; what only the world uses is dropped.
    void tickBehindMenu(double dt);
    // The running world; null outside one (or when it could not start).
    PlayingSession* getSession() const { return session.get(); }
    // What the next Enter starts when no session runs.
    void setNextSession(const PlayingSession::Settings& settings) { nextSession = settings; }

    // ---- frame state
    bool hasEnteredWorld() const { return enteredWorld; }
    bool isWorldEntered() const { return frame.isWorldEntered(); }
    const std::wstring& getSaveGamePath() const { return saveGamePath; }
    // The current camera (first person, third person or free).
    BaseCamera& getCamera() { return cameras.active(); }
    PlayingCameras& getCameras() { return cameras; }
    bool isFreeCameraActive() const { return cameras.freeActive(); }
    WalkCamera& getWalker() { return walker; }
    // The running session's other players (none outside a world).
    RemotePlayers& getRemotePlayers();
    // The chat lines of the menu's lobby run through the same commands.
    IChatCommands* getChatCommands() { return &chatCommands; }
    int32_t getCurrentControlTool() const { return editing.controlTool; }
    void setControlTool(int32_t tool) override;
    const int32_t* getBlockSize() const { return editing.blockSize; }
    int32_t getKillCount() const { return killCount; }
    bool isMatchEnded() const { return matchEnded; }
    const std::deque<std::wstring>& getChatHistory() const { return chatHistory; }
    const std::wstring& getCenterMessage() const { return centerMessage; }
    double getLoadingProgress() const { return loadingProgress; }

    // ---- actions
    // A line typed into the chat window or the console; the reply.
    std::wstring runCommandLine(const std::wstring& line);
    // Digs the block the view aims at, or places the hot-bar material there,
    // through the scripts' removeBlock and placeBlock (the terrain's edit
    // path). False when nothing is aimed at or the script failed.
    bool removeAimedBlock() override;
    bool placeAimedBlock(int32_t material) override;
    // The material "Secondary Action" places in creative mode until the hot
    // bar chooses one.
    int32_t getPlacementMaterial() const { return editing.placementMaterial; }
    void setPlacementMaterial(int32_t material) { editing.placementMaterial = material; }
    // Creative: a copy of the object the player holds for placing (the
    // hot bar's placeable with the move, rotate or scale tool) put into the
    // world where the held one stands; false when none went in.
    bool placeHeldObject();
    const glm::dvec3& getLastPlacementPosition() const { return placement.lastPlacementPosition; }
    // One packet of the generic kinds the server relays: the world acts on
    // it, the seat shows what it tells.
    void handleGenericPacket(const Pallidor::Common::GenericPacket& packet);
    void saveWorldNow() override;
    void deathSequence();
    const DeathSequence& getDeath() const { return death; }
    const FadeTimeline& getMatchOver() const { return matchOver; }

    // ---- the HUD, the player's body, the inventory and crafting
    PlayingHud& getHud() { return hud; }
    CraftingFlow& getCrafting() { return crafting; }
    PlayingInventory& getInventoryHost() { return inventoryHost; }
    // The local player's body; null outside a world (or without its template).
    Player* getPlayer() const { return player; }
    bool isInventoryOpen() const { return inventoryIsOpen; }
    bool isConsoleOpen() const { return consoleOpen; }
    void toggleInventory(bool pressed) override;
    void toggleConsole(bool pressed);
    void putAwayHandItem(bool pressed) override;
    // The player's equipped and held item follow the hand slot (survival)
    // or the hot bar (creative).
    void refreshEquippedItem();
    void refreshHotbarItem() override;
    // The survival secondary action: the hand's material placed where the
    // view aims; one of it is used up only when the block was placed.
    bool placeFromHand();
    // The local player's items thrown around it.
    void dropInventoryOnDeath();
    // The items a dying character held, thrown up 2 units above it: the
    // local player's inventory, or what a remote player's last update listed.
    void dropInventoryOnDeath(Character* victim);
    // The body of a network id: the local player's for the own id, else a
    // remote player's; null when neither is known.
    Character* characterOf(int32_t networkId) const;
    // Survival: the drops of a removed object or block at the point, from
    // the shared generator (creative gives none).
    void spawnDrops(GameObject* object, const glm::dvec3& at);

    // ---- the editing tools and the player's hands
    HandActions& getHands() { return hands; }
    PlacementObject& getPlacement() { return placement; }
    // The held placement object follows the aim (once a frame).
    void updatePlacementObject();
    // Whether the equipped tool can dig the voxel material (scripts ask).
    bool canToolAffectMaterial(int material) { return hands.canToolAffectMaterial(material); }
    bool shouldShowTerrainCursor() { return hands.shouldShowTerrainCursor(); }

    // ---- ICommandHost
    bool isOperator() const override { return operatorRights; }
    void forwardCommand(const std::wstring& line) override;
    void sendChat(const std::wstring& line) override;
    std::wstring ownPlayerName() const override;
    void pushChatLine(const std::wstring& line) override;
    void addHelpLine(const std::wstring& line) override { pushChatLine(line); }
    void showCenterMessage(const std::wstring& text) override;
    double getClockTime() const override;
    void setClockTime(double clock) override;
    double getTimeRate() const override;
    void setTimeRate(double rate) override;
    void applyGameModeHUD() override;

    // ---- IPlayingSeat
    void useCamera(PlayingCameras::Kind kind) override;
    EditingTools::Held heldKind() const override;
    void showTool() override;
    void switchToState(int which) override;
    void setScoreboardShown(bool shown) override;
    void toggleUI() override;
    void repeatLastCommand() override;
    void startCrafting() override;

    void setFov(float degrees) override;
    void requestQuit() override { quitResult_ = 1; }
    void sendSelfDamage(double healthChange) override;
    bool hostsForOthers() const override;
    bool spawnObject(const std::wstring& name) override;
    void setSoundVolume(float volume, bool stereo) override;
    SoundKind playSoundByName(const std::wstring& name, float volume) override;
    GameConfig* resetUserConfig() override;

    // ---- IPlayingFrameSteps
    void processUI() override;
    bool isSessionActive() override;
    bool takeSeedPending() override;
    void startWorld() override;
    void updateTerrain() override;
    void loadingState(int& cellsPlaced, bool& firstLoadComplete) override;
    void showLoading(double progress) override;
    void enterWorld() override;
    void storeCameraOrientation() override { cameras.active().storeOrientation(); }
    void updatePhysics(double dt) override;
    void updateCamera(double dt) override;
    void updateWorld(double dt) override;
    void updateSound() override;
    void updateCrafting() override;
    void updateInput() override;
    void saveWorld() override { saveWorldNow(); }
    double autoSaveMinutes() override;
    void checkCameraOrientation() override { cameras.active().checkOrientationChanged(); }
    void exchangeWithWorld(double dt) override;
    void updateStatusBars() override;
    bool connectionClosed() override;
    void onConnectionClosed() override;
    void sendPlayerUpdate(double dt) override;
    // A relayed health change, applied by the session.
    void onPlayerDamaged(const Pallidor::Common::GenericPacket& packet);
    // What the next player update carries: the body's place, look, flags,
    // movement state, gear and the type ids of its inventory.
    Pallidor::Common::UDPPlayerUpdatePacket makePlayerUpdate() const;
    int quitResult() override { return quitResult_; }

private:
    void startSession(const PlayingSession::Settings& settings);
    // The local player's body from its template; false (logged) without it.
    bool createPlayer();
    // The HUD and the hooks let go of the objects of a world that ends.
    void forgetWorldObjects();
    bool survival() const;
    void setGameMode(int mode);
    void bindActions(InputSystem& in);
    // What an action row reaches this frame.
    PlayingActionScope actionScope();
    double now() const;
    double frameDelta() const;
    GameCommands& commands();
    // The three ambience layers and every object's ambient sound stop.
    void stopAmbience();
    void updateAmbience();
    // The debug text (F3, or the log) and the player list (Tab), drawn over
    // the interface (draw false: only the log's lines).
    void drawDebugText(bool draw);
    void drawPlayerList();
    // What the world is handed of the seat this frame (the update only
    // when it is to be sent).
    SeatFrame seatFrame(bool withUpdate = false) const;
    // The session's record of the frame, shown (inWorld: the world is in
    // front, received chat chimes).
    void drainWorldEvents(bool inWorld);
    void showWorldEvents(const WorldEvents& events, bool inWorld);
    WorldView* view() const;
    HandActions::Host handsHost();

    // What the sessions draw and sound through; it outlives each of them.
    std::unique_ptr<SessionDevices> devices;
    std::unique_ptr<PlayingSession> session;
    std::optional<PlayingSession::Settings> nextSession;
    // The camera as the sound listener hears it; the world's camera sets it.
    SoundCameraPose soundCamera;

    PlayingFrame frame;
    PlayingCameras cameras;
    std::unique_ptr<PlayerCameraTarget> cameraTarget;
    WalkCamera walker;
    std::unique_ptr<GameCommands> ownCommands;
    // Ends in the player's wisp form (set up by the constructor).
    DeathSequence death;
    // The winner's line fades in, stays and fades out; then back to the
    // lobby. The centre message shows 4 s and fades out over 3 s.
    FadeTimeline matchOver{1.0, 5.0, 2.0, [this] { finishMatch(); }};
    FadeTimeline centreFade{0.0, 4.0, 3.0};
    void finishMatch();
    // Tells the server the player's lobby state (LobbyStatus).
    void sendLobbyStatus(int state);

    PlayingInventory inventoryHost;
    PlayingHud hud{inventoryHost};
    ChatCommandLine chatCommands{[this]() -> GameCommands& { return commands(); }};
    PlayingHooks hooks{*this};
    PlacementObject placement;
    HandActions hands{handsHost(), placement};
    HeldItem held{hud, editing, placement, *this};
    std::unique_ptr<CraftingSystem> craftingSystem;
    SessionCraftingWorld craftingWorld;
    CraftingFlow crafting{craftingWorld};
    Player* player = nullptr;
    bool playerSpawned = false;
    // The player template was missing: the next frame goes back to the menu.
    bool returnToMenu = false;
    bool inventoryIsOpen = false;
    bool consoleOpen = false;
    bool showUI = true;
    bool showScoreboard = false;
    PlayingDebugText::Shown debugShown;
    double nextDebugTextUpdate = 0.0;
    float framesPerSecond = 0.0f;
    // Where the last "World Center" object was placed; the debug text's
    // survival range is measured from it.
    glm::dvec3 worldCentre{0.0};

    std::wstring saveGamePath;
    bool enteredWorld = false;
    bool operatorRights = false;
    bool spectating = false;
    bool matchEnded = false;
    int32_t killCount = 0;
    EditingTools::Choice editing;
    int quitResult_ = 0;
    double loadingProgress = 0.0;
    std::deque<std::wstring> chatHistory;
    std::wstring centerMessage;
};
