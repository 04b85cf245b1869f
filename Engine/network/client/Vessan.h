#pragma once
#include "core/System.h"
#include "network/common/CellChangeMaps.h"
#include "network/client/ClientSettings.h"
#include "network/client/INetworkNames.h"
#include "network/client/NetworkEventQueue.h"
#include "network/common/MessageHeader.h"
#include "network/common/TerrainNetwork.h"
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Pallidor::Common {
struct AddedGameObject;
struct GenericPacket;
struct UDPPlayerUpdatePacket;
struct VoxelChunkPacket;
struct WorldDataPackage;
}

namespace Pallidor::Client {

class Connection;

// The game's network client: one connection to a server (the in-process host
// or a remote one), one network thread that runs every socket completion,
// and one send operation per outgoing message. Sends are synchronous on the
// caller's thread and throw boost::system::system_error ("write",
// "send_to") when the socket fails. Everything read from the server is
// checked before it reaches the game: body lengths, counts, indices, ids and
// the command lines other players relay. What the game must act on leaves
// the network thread as typed events (events()), drained by the main thread.
class Vessan : public System, public TerrainNetwork, public INetworkNames {
public:
    using tcp = boost::asio::ip::tcp;
    using udp = boost::asio::ip::udp;

    static constexpr int32_t kModeSinglePlayer = 2;  // the in-process host's world
    static constexpr int32_t kModeMultiplayer = 3;   // joining a server

    Vessan();
    ~Vessan() override;
    Vessan(const Vessan&) = delete;
    Vessan& operator=(const Vessan&) = delete;

    // ---- set-up (main thread, before connect)
    void setMode(int32_t mode) { this->mode.store(mode); }
    int32_t getMode() const { return mode.load(); }
    void setHost(const std::string& address) { host = address; }
    const std::string& getHost() const { return host; }
    void setSettings(const ClientSettings& settings);
    ClientSettings getSettings() const;
    // The events of the network thread, in arrival order (main thread drains).
    NetworkEventQueue& events() { return eventQueue; }
    // The main thread's flag that its world exists: state changes and object
    // requests that come before it are dropped, not queued.
    void setWorldReady(bool ready) { worldReady.store(ready); }
    bool isWorldReady() const { return worldReady.load(); }

    // ---- session
    void startNetworkThreads();
    // Resolves both endpoints (IPv4, numeric ports, also on a machine with
    // only loopback) and starts the TCP connect. Failures are logged.
    void connect(const std::string& host, const std::string& tcpPort, const std::string& udpPort);
    // Arm the TCP read loop and the UDP receive loop (the lobby calls both
    // once connected, then sendHandshake). Each starts once; later calls do
    // nothing.
    void readHeader();
    void MakeReadyForUDP();
    // Cancels and closes the sockets and stops the network thread.
    void disconnect();

    // ---- sends (TCP sends are serialized by the send mutex)
    void sendHandshake();
    void sendSinglePlayerWorldData();
    void sendMultiplayerWorldData();
    void sendSurvivalRestart();
    // Sets the pending flag before the request leaves, so a quick reply
    // cannot be overtaken by it.
    void sendCellChangeRequest(const std::vector<uint64_t>& cellKeys) override;
    void sendAddGameObject(const Common::AddedGameObject& object) override;
    void sendRemoveGameObject(const Common::AddedGameObject& object) override;
    void sendVoxelChunk(const Common::VoxelChunkPacket& chunk) override;
    void sendPlayerStatusChange(Common::GenericPacket packet);
    void sendGenericPacket(const Common::GenericPacket& packet);
    void sendChatMessage(const std::wstring& text);
    void sendCommand(const std::wstring& text);
    // One datagram; an update too large for the receivers' 512-byte buffer
    // is not sent (logged).
    void sendPlayerUpdate(const Common::UDPPlayerUpdatePacket& update);

    // ---- received records
    bool getBlockChanges(uint64_t cellKey, Common::BlockChangeSet& out) const override;
    bool getAddedGameObjects(uint64_t cellKey, Common::AddedObjectSet& out) const override;
    void clearCellChanges(uint64_t cellKey) override;
    int32_t getPortabilityId(const std::wstring& name) const override;
    std::wstring getPortabilityName(int32_t typeId) const override;
    std::wstring getPlayerName(int32_t playerId) const;
    Common::PlayerStatusMap getPlayerList() const;

    // ---- flags
    bool isConnected() const;
    bool hasConnectFailed() const;
    bool hasChangesReceived() const override { return changesReceived.load(); }
    bool isCellRequestPending() const override { return requestPending.load(); }
    // The terrain worker, when it has built a batch.
    void clearCellRequestFlags() override;
    bool hasIoFailed() const { return ioFailed.load(); }
    bool isReadPending() const { return readPending.load(); }
    // The server ended the link or reported this client's id disconnected.
    bool isConnectionClosed() const { return connectionClosed.load(); }
    // The server sent this client its own disconnect notice: a kick or a ban.
    bool wasRemovedByServer() const { return removedByServer.load(); }
    // The server answered the handshake with another protocol version: no
    // world follows on this link.
    bool wasVersionRefused() const { return versionRefused.load(); }
    int32_t getClientId() const { return clientId.load(); }
    std::shared_ptr<Connection> getConnection() const;
    // The local end of the TCP connection (the in-process host registers it).
    std::optional<tcp::endpoint> getLocalTcpEndpoint() const;

    // Bytes received over the last whole second; the playing state ticks it.
    void updateTraffic(double elapsedSeconds);
    int32_t getBytesPerSecond() const { return bytesPerSecond.load(); }

    // A relayed command line the client may run: the server's own (sender
    // 9999), or one of the few that cannot harm the player.
    static bool mayRunRelayedCommand(const Common::GenericPacket& packet);
    // Sizes, origin, key and every index of a received chunk in range.
    static bool isUsableVoxelChunk(const Common::VoxelChunkPacket& chunk);

private:
    void runIOService();
    void onNetworkThread(std::function<void()> fn);
    void runOnNetworkThread(const std::function<void()>& fn);
    bool isNetworkThread() const;

    void armHeaderRead();
    void handleReadHeader(const boost::system::error_code& error);
    void handleReadBody(const boost::system::error_code& error);
    void stopReading();
    void armUdpReceive();
    void handleReadUDPPacket(const boost::system::error_code& error, size_t bytes);

    void dispatch(int32_t type, std::string_view body);
    void handleHandshake(std::string_view body);
    void handleWorldData(int32_t type, std::string_view body);
    void handleClientSaveData(std::string_view body);
    void handleStateChanges(std::string_view body);
    void handlePortabilityMap(std::string_view body);
    void handleCellChanges(std::string_view body);
    void handleObject(int32_t type, std::string_view body);
    // The id of message 13 or 14 and the player's name (none: malformed).
    std::optional<std::pair<int32_t, std::wstring>> noticedPlayer(int32_t type, std::string_view body);
    void handleClientConnect(std::string_view body);
    void handleClientDisconnect(std::string_view body);
    void handlePlayerList(std::string_view body);
    void handleVoxelChunk(std::string_view body);
    void handleGeneric(std::string_view body);

    void sendMessage(int32_t type, const std::string& body);
    Common::WorldDataPackage multiplayerPackage() const;
    std::string_view bodyView() const { return std::string_view(body.data(), body.size()); }

    // guarded by changeMutex
    Common::CellBlockChanges blockChanges;
    Common::CellAddedObjects addedObjects;
    Common::PortabilityMap portabilityMap;
    // guarded by playerListMutex
    Common::PlayerStatusMap playerList;

    std::atomic<bool> changesReceived{false};
    std::atomic<bool> requestPending{false};
    std::atomic<bool> ioFailed{false};
    std::atomic<bool> readPending{false};
    std::atomic<bool> connectionClosed{false};
    std::atomic<bool> removedByServer{false};
    std::atomic<bool> versionRefused{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> udpLoopStarted{false};
    std::atomic<int32_t> mode{0};
    std::string host;
    std::atomic<int32_t> clientId{0};

    mutable std::mutex changeMutex;
    mutable std::mutex playerListMutex;
    std::mutex sendMutex;
    mutable std::mutex settingsMutex;
    ClientSettings settings;
    NetworkEventQueue eventQueue;
    std::atomic<bool> worldReady{false};
    std::mutex readStateMutex;
    std::condition_variable readStateChanged;

    boost::asio::io_context ioService;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    tcp::resolver tcpResolver;
    udp::resolver udpResolver;
    mutable std::mutex connectionMutex;
    std::shared_ptr<Connection> connection;
    udp::endpoint serverUdpEndpoint;
    udp::endpoint udpSender;

    std::array<unsigned char, Common::MessageHeader::kSize> headerBytes{};
    Common::MessageHeader header;
    std::vector<char> body;
    std::vector<char> udpBuffer;

    std::thread networkThread;
    std::atomic<bool> threadRunning{false};
    std::atomic<std::thread::id> networkThreadId{};

    std::atomic<int32_t> bytesThisSecond{0};
    std::atomic<int32_t> bytesPerSecond{0};
    double trafficAccumulator = 0.0;
};

}
