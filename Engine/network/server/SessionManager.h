#pragma once
#include "network/server/ISession.h"
#include "network/server/ServerClock.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "network/common/AddedGameObject.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/GenericPacket.h"
#include "network/common/PlayerStatusPacket.h"
#include "network/common/StateChangesPacket.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"

class WorldManager;

namespace Pallidor::Server {

// The server's registry and referee: open sessions, the player list, the
// operator and ban lists, the game clock and the survival match cycle.
// One mutex guards all of it; sends only queue, so they may run under it,
// while the player callbacks always run with it released.
class SessionManager {
public:
    using NameCallback = std::function<void(std::wstring)>;
    using PlayerMap = Common::PlayerStatusMap;
    using SessionPtr = std::shared_ptr<ISession>;
    static constexpr int32_t kConsoleId = 9999;

    enum eAdmission { eAdmitted, eAdmitBanned, eAdmitDuplicate, eAdmitWrongVersion };

    // Reads the time file; an empty path resolves "Data/timedata.txt"
    // through the asset folders.
    explicit SessionManager(const std::wstring& timeFilePath = L"");
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    void setWorld(WorldManager* world);
    // Calendar seconds for a new match seed (tests inject their own).
    void setWallClock(std::function<int64_t()> clock);
    // The calendar time in seconds, from the clock set above.
    int64_t wallSeconds() const;

    // Sessions.
    void addSession(const SessionPtr& session);
    void removeSession(const SessionPtr& session);
    void closeAllSessions();
    size_t getSessionCount() const;
    // Sessions whose handshake has not been accepted yet.
    size_t getPendingCount() const;
    bool hasSessionId(int32_t id) const;
    SessionPtr findSession(int32_t id) const;

    // The handshake verdict for a session's name, taken and recorded under one
    // lock so two clients cannot both claim a name. Admitted names are
    // reserved until the session is removed.
    eAdmission admit(int32_t sessionId, const std::wstring& name, bool versionMatches);
    bool isAdmitted(int32_t sessionId) const;

    // Players.
    void addPlayer(int32_t id, const std::wstring& name);
    bool hasPlayer(int32_t id) const;
    std::wstring getPlayerName(int32_t id) const;
    void updatePlayerStatus(const Common::GenericPacket& packet, const ISession& sender);
    bool isDuplicateName(const std::wstring& name) const;
    PlayerMap getPlayers() const;

    // Operator and ban lists (exact comparison).
    void addOp(const std::wstring& name);
    void removeOp(const std::wstring& name);
    bool isOp(const std::wstring& name) const;
    void addBan(const std::wstring& name);
    void removeBan(const std::wstring& name);
    bool isBanned(const std::wstring& name) const;
    std::vector<std::wstring> getOps() const;
    std::vector<std::wstring> getBans() const;

    // Relays to every admitted session but the sender.
    void broadcastAddGameObject(const Common::AddedGameObject& object, const ISession* sender);
    void broadcastRemoveGameObject(const Common::AddedGameObject& object, const ISession* sender);
    void broadcastVoxelChunk(const Common::VoxelChunkPacket& chunk, const ISession* sender);
    void broadcastStateChanges(const Common::StateChangesPacket& packet, const ISession* sender);
    void broadcastPlayerList();

    // A generic packet from a session, or from the console (sender null).
    void handleGenericPacket(Common::GenericPacket packet, const ISession* sender);
    using DatagramFanOut = std::function<void(const SharedBytes&, const std::vector<boost::asio::ip::udp::endpoint>&)>;
    // A player update from the UDP socket, already matched to its session,
    // relayed through fanOut (or sendDatagramToAll when empty).
    void storePlayerUpdate(const Common::UDPPlayerUpdatePacket& update,
                           const boost::asio::ip::udp::endpoint& senderEndpoint, int32_t senderId,
                           const DatagramFanOut& fanOut = {});

    // Clock and match.
    float getTime() const;
    void setTime(float value);
    void updateTime(double dt, double totalTime);
    void startMatch();
    void checkMatchEnd();

    // Whether the host forbids other players (single-player match rules).
    std::atomic<bool> singlePlayer{false};
    // Sends one datagram to many endpoints at once; without it each session
    // sends its own. Installed by the core before the network starts.
    DatagramFanOut sendDatagramToAll;
    // Installed by the host before the network starts.
    NameCallback onPlayerAdded;
    NameCallback onPlayerRemoved;

    // Observers for hosts and tests.
    double getCountdown() const;
    bool isMatchInProgress() const;
    bool isRestartRequested() const;
    bool isResetRequested() const;

private:
    using Lock = std::unique_lock<std::mutex>;

    Common::PlayerStatusPacket& player(int32_t id);
    void sendToAdmitted(int32_t type, const SharedBytes& body, const ISession* except);
    void broadcastPlayerListLocked();
    void relayGenericLocked(const Common::GenericPacket& packet, const ISession* sender);
    bool processCommandLocked(Common::GenericPacket& packet, const ISession* sender);
    void applyHealthChangeLocked(Common::GenericPacket& packet);
    void checkMatchEndLocked();
    void startMatchLocked();
    SessionPtr findByNameLocked(const std::wstring& name) const;
    bool isOpLocked(const std::wstring& name) const;
    int gameMode() const;
    int playersRequired() const;

    mutable std::mutex mutex;
    PlayerMap players;
    std::vector<std::wstring> bans;
    std::vector<std::wstring> ops;
    bool matchInProgress = false;
    std::map<int32_t, SessionPtr> sessions;
    std::map<int32_t, std::wstring> admittedNames;
    WorldManager* world = nullptr;
    ServerClock clock;
    bool restartRequested = false;
    bool resetRequested = false;
    double countdown = 0.0;
    std::function<int64_t()> wallClock;
};

}
