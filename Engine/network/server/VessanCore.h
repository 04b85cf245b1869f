#pragma once
#include "network/server/ISession.h"
#include "network/server/LogThrottle.h"
#include "network/server/ServerSettings.h"
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class WorldManager;
class ClientDataStore;
namespace Pallidor::Common {
struct ClientSaveData;
}
class PlayerSaver;

namespace Pallidor::Server {

class SessionManager;
class Session;

// The server of the game protocol: one world served to the players connected
// to it. Owns the I/O service and its network threads, the TCP acceptor on
// the game port, the UDP socket on the port above it, the world record, the
// player store and the session manager. The host drives it from its own
// thread: construct, start, startAccept, tick or update, shutdown.
class VessanCore {
public:
    using tcp = boost::asio::ip::tcp;
    using udp = boost::asio::ip::udp;
    // Monotonic seconds for tick(); tests inject their own.
    using Clock = std::function<double()>;

    static constexpr double kAutosaveInterval = 120.0;

    explicit VessanCore(int tcpPort, ServerSettings settings = {});
    ~VessanCore();
    VessanCore(const VessanCore&) = delete;
    VessanCore& operator=(const VessanCore&) = delete;

    // acceptingConnections false: a single-player world, served on the
    // loopback address to one client at a time. threadCount is held to 1..5.
    // False when the network could not be opened (logged).
    bool start(bool acceptingConnections, int maxPlayers, int threadCount);
    // Arms the accept loop; it then runs until shutdown.
    void startAccept();
    // The host's tick with the seconds since its last call: autosave outside
    // match mode every 120 s, then the clock and the match countdown.
    void update(double dt);
    // update() with the time the clock has moved since the last tick.
    void tick();
    void setClock(Clock clock);
    // Optional final world save; closes every session and socket and joins
    // the network threads. Safe to call twice.
    void shutdown(bool save);

    // The in-process host registers the local endpoint of its own client's
    // connection; only that session may set up or reset the world. A
    // dedicated server registers nothing, so it refuses both.
    void registerHostConnection(const tcp::endpoint& clientLocalEndpoint);
    // With waitsForHostSetup, until the host's client has set the world up:
    // keeps `resume` for then and returns true. Otherwise false, and
    // `resume` is dropped (the caller goes on at once).
    bool deferUntilWorldSetUp(std::function<void()> resume);
    // The host's client has set the world up: the joins kept wait no more.
    void worldSetUp();

    bool isListening() const;
    bool listensOnLoopbackOnly() const;
    int getTcpPort() const;
    int getUdpPort() const;
    int getThreadCount() const { return threadCount; }
    double getTotalTime() const { return totalTime; }

    WorldManager& getWorld() { return *world; }
    ClientDataStore& getPlayerStore() { return *playerStore; }
    SessionManager& getSessionManager() { return *manager; }
    const ServerSettings& getSettings() const { return settings; }
    // For lines a peer can make the server repeat.
    LogThrottle& getLogThrottle() { return logThrottle; }

    // For the sessions.
    bool isWorldHost(const tcp::endpoint& remote) const;
    bool isInsideSaveFolder(const std::wstring& folder) const;
    void sendDatagram(const SharedBytes& bytes, const udp::endpoint& to);
    // One datagram to every endpoint, in as few system calls as the kernel
    // takes (a relay to a hundred players is one call, not a hundred).
    void sendDatagramToAll(const SharedBytes& bytes, const std::vector<udp::endpoint>& to);
    // The files of the stored players changed since their last save, once the
    // store knows its world's folder (without one the files would land in the
    // file system's root). Runs on the caller's thread.
    void savePlayers();
    // That player's file, on the saver thread (a leave: the network thread
    // must not wait for the disk).
    void savePlayerLater(const std::wstring& playerName);
    // Returns once the saver thread has written what it was asked to.
    void flushPlayerSaves();
    // The stored player of record.playerName (ClientDataStore::loadPlayer),
    // read on the saver thread; done runs there with the result.
    void loadPlayerLater(const Pallidor::Common::ClientSaveData& record,
                         std::function<void(bool found, Pallidor::Common::ClientSaveData record)> done);

    // The completion of the first UDP socket's receive (public so that
    // receive errors a socket cannot be made to produce can be fed in).
    void handleReadUDPPacket(const boost::system::error_code& error, size_t bytes);
    // UDP sockets sharing the port, one per network thread.
    size_t getUdpLaneCount() const { return udpLanes.size(); }

private:
    void handleAccept(const boost::system::error_code& error, const std::shared_ptr<Session>& session);
    void acceptOne(const boost::system::error_code& error, const std::shared_ptr<Session>& session);
    void runIOService();
    // One UDP socket of the port with its strand and its one outstanding
    // receive. With several network threads each has a socket bound to the
    // same port; the kernel keeps every client's datagrams on one of them
    // (by address and port), so one player's updates are taken and relayed
    // in order, while different players' run on different threads.
    struct UdpLane {
        explicit UdpLane(boost::asio::io_context& io);
        boost::asio::strand<boost::asio::io_context::executor_type> strand;
        udp::socket socket;
        std::mutex sendMutex;
        udp::endpoint sender;
        std::array<char, 512> buffer{};
    };

    bool openUdpLanes(int udpPort);
    void makeReadyForUDP(UdpLane& lane);
    void handleLaneReceive(UdpLane& lane, const boost::system::error_code& error, size_t bytes);
    void takePlayerUpdate(UdpLane& lane, size_t bytes);
    void sendThrough(UdpLane& lane, const SharedBytes& bytes, const std::vector<udp::endpoint>& to);
    bool openAcceptor(const boost::asio::ip::address& address);
    // Room among the pending handshakes for the newcomer: false when it is
    // to be refused; may drop an older pending connection.
    bool makeRoomForPending(const std::shared_ptr<Session>& newcomer);
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    // Runs fn on that strand and waits for it (or runs it here when no
    // network thread runs).
    void runOnStrand(const Strand& on, const std::function<void()>& fn);

    ServerSettings settings;
    std::mutex setupMutex;
    bool awaitingSetup = false;
    std::vector<std::function<void()>> waitingForSetup;
    LogThrottle logThrottle;
    double nextSaveTime = 0.0;
    int maxPlayers = 20;
    bool acceptingConnections = false;
    int tcpPort = 0;
    int threadCount = 0;
    std::atomic<int> threadsRunning{0};
    std::atomic<bool> stopping{false};
    bool shutDown = false;
    int32_t sessionCounter = 0;
    double totalTime = 0.0;
    Clock clock;
    double lastTick = 0.0;

    boost::asio::io_context ioContext;
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    std::unique_ptr<WorldManager> world;
    std::unique_ptr<ClientDataStore> playerStore;
    std::unique_ptr<PlayerSaver> playerSaver;
    std::unique_ptr<SessionManager> manager;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    tcp::acceptor acceptor;
    boost::asio::steady_timer acceptRetry;
    // The first is made with the core; the others when the threads start.
    std::vector<std::unique_ptr<UdpLane>> udpLanes;
    std::vector<std::thread> threads;
    // Accepted connections without a handshake yet, oldest first (the
    // accept strand's).
    std::deque<std::weak_ptr<Session>> pendingSessions;
    std::mutex threadsMutex;
    std::condition_variable threadsDone;

    mutable std::mutex hostMutex;
    std::optional<tcp::endpoint> hostConnection;
};

}
