#include "network/server/VessanCore.h"
#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "core/GameConfig.h"
#include "network/common/ClientSaveData.h"
#include "network/common/MessageType.h"
#include "network/server/Session.h"
#include "network/server/SessionManager.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/PlayerSaver.h"
#include "world/saves/StaleTemporaries.h"
#include "core/StringUtils.h"
#include "world/saves/WorldManager.h"
#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cerrno>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pallidor::Server {

using namespace Pallidor::Common;
namespace asio = boost::asio;

namespace {
DebugOutput* logger() {
    return DebugOutput::getInstance();
}

void info(const wchar_t* text) {
    logger()->printChannelPriority(eDebugChannelNetworkServer, ePriorityInfo, L"%s", text);
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

WorldManager::AssetResolver resolverFor(const ServerSettings& settings) {
    if (settings.assetResolver)
        return settings.assetResolver;
    auto config = std::make_shared<GameConfig>();
    return [config](const std::wstring& relative) { return config->getAssetPath(relative); };
}

bool finite(const Vector3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}

VessanCore::VessanCore(int port, ServerSettings serverSettings)
    : settings(std::move(serverSettings)),
      tcpPort(port),
      clock(steadySeconds),
      strand(asio::make_strand(ioContext)),
      acceptor(strand),
      acceptRetry(strand) {
    awaitingSetup = settings.waitsForHostSetup;
    udpLanes.push_back(std::make_unique<UdpLane>(ioContext));
    world = std::make_unique<WorldManager>(resolverFor(settings));
    playerStore = std::make_unique<ClientDataStore>();
    playerSaver = std::make_unique<PlayerSaver>(*playerStore);
    manager = std::make_unique<SessionManager>(settings.timeFilePath);
    if (settings.saveFolder.empty()) {
        GameConfig config;
        settings.saveFolder = config.saveFolder;
    }
    lastTick = clock();

    info(L"Initializing Network...\n");
    info(L"   Creating IO Service\n");
    info(L"   Creating Work\n");
    work.emplace(asio::make_work_guard(ioContext));
    info(L"   Creating Acceptor\n");
    boost::system::error_code ec;
    auto address = asio::ip::make_address_v4(settings.listenAddress, ec);
    if (ec)
        address = asio::ip::address_v4::any();
    openAcceptor(address);
    sessionCounter = 0;
    acceptingConnections = false;
    manager->setWorld(world.get());
    manager->sendDatagramToAll = [this](const SharedBytes& bytes, const std::vector<udp::endpoint>& to) {
        sendDatagramToAll(bytes, to);
    };
}

VessanCore::~VessanCore() {
    shutdown(false);
    // The sessions hold sockets of the I/O service: they go first.
    manager.reset();
    playerSaver.reset();
}

bool VessanCore::openAcceptor(const asio::ip::address& address) {
    try {
        boost::system::error_code ignored;
        if (acceptor.is_open())
            acceptor.close(ignored);
        tcp::endpoint endpoint(address, static_cast<unsigned short>(tcpPort));
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        return true;
    } catch (const std::exception& e) {
        logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "Failed! with exception %s\n", e.what());
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
}

bool VessanCore::isListening() const {
    return acceptor.is_open();
}

bool VessanCore::listensOnLoopbackOnly() const {
    boost::system::error_code ec;
    auto endpoint = acceptor.local_endpoint(ec);
    return !ec && endpoint.address().is_loopback();
}

int VessanCore::getTcpPort() const {
    boost::system::error_code ec;
    auto endpoint = acceptor.local_endpoint(ec);
    return ec ? tcpPort : endpoint.port();
}

int VessanCore::getUdpPort() const {
    boost::system::error_code ec;
    auto endpoint = udpLanes.front()->socket.local_endpoint(ec);
    return ec ? -1 : endpoint.port();
}

bool VessanCore::start(bool accepting, int players, int threads_) {
    if (shutDown || threadCount > 0)
        return false;
    acceptingConnections = accepting;
    maxPlayers = players;
    threadCount = std::clamp(threads_, 1, 5);
    // What saves interrupted by a kill left behind, before anything is saved.
    StaleTemporaries::removeBelow(std::filesystem::path(toNarrow(settings.saveFolder)));

    // A single-player world is nobody else's business: loopback only.
    if (!accepting && acceptor.is_open()) {
        boost::system::error_code ec;
        auto bound = acceptor.local_endpoint(ec);
        if (!ec && !bound.address().is_loopback()) {
            tcpPort = bound.port();
            openAcceptor(asio::ip::address_v4::loopback());
        }
    }

    logger()->printChannelPriority(eDebugChannelNetworkServer, ePriorityInfo, L"   Starting network threads (%d)\n",
                                   threadCount);
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([this] { runIOService(); });

    int udpPort = settings.udpPort >= 0 ? settings.udpPort : static_cast<uint16_t>(getTcpPort() + 1);
    logger()->printChannelPriority(eDebugChannelNetworkServer, ePriorityInfo, L"   Opening UDP Socket... Port %d\n",
                                   udpPort);
    if (!openUdpLanes(udpPort))
        return false;
    for (auto& lane : udpLanes)
        makeReadyForUDP(*lane);
    return acceptor.is_open();
}

VessanCore::UdpLane::UdpLane(asio::io_context& io) : strand(asio::make_strand(io)), socket(strand) {}

bool VessanCore::openUdpLanes(int udpPort) {
    boost::system::error_code ec;
    auto address = acceptor.is_open() ? acceptor.local_endpoint(ec).address() : asio::ip::address_v4::any();
    if (ec)
        address = asio::ip::address_v4::any();
    udp::endpoint endpoint(address, static_cast<unsigned short>(udpPort));
    for (int i = 1; i < threadCount; ++i)
        udpLanes.push_back(std::make_unique<UdpLane>(ioContext));
    for (size_t i = 0; i < udpLanes.size(); ++i) {
        udp::socket& socket = udpLanes[i]->socket;
        try {
            socket.open(udp::v4());
            if (udpLanes.size() > 1) {
                int on = 1;
                if (::setsockopt(socket.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
                    throw boost::system::system_error(errno, boost::system::system_category(), "SO_REUSEPORT");
            }
            socket.bind(endpoint);
            // Any free port for the first: the others take the one it got.
            endpoint = socket.local_endpoint();
            // Relays never wait for a full send buffer: a lost update is
            // replaced by the next one.
            socket.non_blocking(true);
        } catch (const std::exception& e) {
            boost::system::error_code ignored;
            socket.close(ignored);
            if (i == 0) {
                logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityWarning, "Failed! with exception %s\n",
                                                e.what());
                udpLanes.resize(1);
                return false;
            }
            // The port is served all the same, by fewer sockets.
            logger()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityWarning,
                                            "UDP socket %d of the port not opened (%s); %d serve it.\n", int(i) + 1,
                                            e.what(), int(i));
            udpLanes.resize(i);
            break;
        }
    }
    return true;
}

void VessanCore::runIOService() {
    ++threadsRunning;
    int tid = static_cast<int>(::syscall(SYS_gettid));
    logger()->printChannelPriority(eDebugChannelNetworkServer, ePriorityInfo, L"   [%d] - Running IO Service.\n", tid);
    for (;;) {
        try {
            ioContext.run();
            break;
        } catch (const std::exception& e) {
            // A handler that throws must not take the thread with it.
            logger()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityInfo, "Failed! with exception %s\n",
                                            e.what());
        }
    }
    logger()->printChannelPriority(eDebugChannelNetworkServer, ePriorityInfo, L"   [%d] - Quitting IO Service.\n", tid);
    {
        std::lock_guard<std::mutex> guard(threadsMutex);
        --threadsRunning;
    }
    threadsDone.notify_all();
}

// ---------------------------------------------------------------- accepting

void VessanCore::startAccept() {
    if (stopping || !acceptor.is_open())
        return;
    while (threadCount > 0 && threadsRunning.load() < threadCount)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    try {
        auto session = std::make_shared<Session>(ioContext, *this, ++sessionCounter);
        asio::post(strand, [this, session] {
            if (!acceptor.is_open())
                return;
            acceptor.async_accept(session->socket(), [this, session](const boost::system::error_code& error) {
                handleAccept(error, session);
            });
        });
    } catch (const std::exception& e) {
        logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "Failed! with exception %s\n", e.what());
    }
}

void VessanCore::handleAccept(const boost::system::error_code& error, const std::shared_ptr<Session>& session) {
    try {
        acceptOne(error, session);
    } catch (const std::exception& e) {
        // Whatever went wrong with this connection, the loop goes on.
        logger()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityWarning, "Accept failed: %s\n", e.what());
        if (!stopping && acceptor.is_open())
            startAccept();
    }
}

void VessanCore::acceptOne(const boost::system::error_code& error, const std::shared_ptr<Session>& session) {
    if (stopping || error == asio::error::operation_aborted || !acceptor.is_open())
        return;
    if (error) {
        // Out of descriptors and the like: try again shortly rather than
        // stop accepting for the life of the server.
        logger()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityWarning, "Accept failed: %s\n",
                                        error.message().c_str());
        acceptRetry.expires_after(std::chrono::milliseconds(100));
        acceptRetry.async_wait([this](const boost::system::error_code& e) {
            if (!e)
                startAccept();
        });
        return;
    }
    session->captureRemoteEndpoint();
    size_t count = manager->getSessionCount();
    // Players count towards a full server; connections still shaking hands
    // have their own limits and must not keep a player out.
    size_t players = count - std::min(count, manager->getPendingCount());
    bool refuse = false;
    const char* why = "";
    if (!acceptingConnections && count >= 1) {
        refuse = true;
        why = "the world is single-player";
    } else if (acceptingConnections && players > static_cast<size_t>(std::max(maxPlayers, 0))) {
        refuse = true;
        why = "the server is full";
    } else if (!makeRoomForPending(session)) {
        refuse = true;
        why = "too many connections without a handshake";
    }
    if (refuse) {
        if (logThrottle.admit("Connection refused"))
            logger()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityInfo, "Connection refused: %s\n", why);
        boost::system::error_code ignored;
        session->socket().shutdown(tcp::socket::shutdown_both, ignored);
        session->socket().close(ignored);
    } else {
        // Small game messages go out at once, not held back to fill a segment.
        boost::system::error_code ignored;
        session->socket().set_option(tcp::no_delay(true), ignored);
        pendingSessions.push_back(session);
        manager->addSession(session);
    }
    startAccept();
}

bool VessanCore::makeRoomForPending(const std::shared_ptr<Session>& newcomer) {
    // Forget who has shaken hands or gone.
    std::erase_if(pendingSessions, [](const std::weak_ptr<Session>& weak) {
        auto pending = weak.lock();
        return !pending || !pending->isPendingHandshake();
    });
    const auto address = newcomer->getPeerAddress();
    size_t fromAddress = 0;
    for (const auto& weak : pendingSessions)
        if (auto pending = weak.lock(); pending && pending->getPeerAddress() == address)
            ++fromAddress;
    bool perAddressFull = fromAddress >= std::max<size_t>(settings.maxPendingPerAddress, 1);
    bool allFull = pendingSessions.size() >= std::max<size_t>(settings.maxPendingHandshakes, 1);
    if (!perAddressFull && !allFull)
        return true;

    // The oldest in the crowded group that has said nothing goes. When all
    // have spoken: a newcomer from a crowded address takes the place of its
    // address's oldest whatever its own timing (a real client sends its
    // handshake only on its next frame, and a peer that sends a byte on each
    // connection must not lock its address out); for the server-wide cap the
    // oldest goes only for a newcomer that has spoken too (its handshake is
    // likely complete), never for a silent one.
    auto inGroup = [&](const std::shared_ptr<Session>& pending) {
        return !perAddressFull || pending->getPeerAddress() == address;
    };
    auto victim = pendingSessions.end();
    for (auto it = pendingSessions.begin(); it != pendingSessions.end(); ++it)
        if (auto pending = it->lock(); pending && inGroup(pending) && !pending->spokenYet()) {
            victim = it;
            break;
        }
    if (victim == pendingSessions.end() && (perAddressFull || newcomer->hasSpoken()))
        for (auto it = pendingSessions.begin(); it != pendingSessions.end(); ++it)
            if (auto pending = it->lock(); pending && inGroup(pending)) {
                victim = it;
                break;
            }
    if (victim == pendingSessions.end())
        return false;
    if (auto pending = victim->lock())
        pending->dropPending();
    pendingSessions.erase(victim);
    return true;
}

// ---------------------------------------------------------------- UDP

void VessanCore::makeReadyForUDP(UdpLane& lane) {
    try {
        lane.socket.async_receive_from(
            asio::buffer(lane.buffer), lane.sender,
            asio::bind_executor(lane.strand, [this, &lane](const boost::system::error_code& error, size_t bytes) {
                handleLaneReceive(lane, error, bytes);
            }));
    } catch (const std::exception&) {
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityWarning,
                                       L"Server-side MakeReadyForUDP Data has failed!\n");
    }
}

void VessanCore::handleReadUDPPacket(const boost::system::error_code& error, size_t bytes) {
    handleLaneReceive(*udpLanes.front(), error, bytes);
}

void VessanCore::handleLaneReceive(UdpLane& lane, const boost::system::error_code& error, size_t bytes) {
    if (stopping || error == asio::error::operation_aborted)
        return;
    if (error && error != asio::error::message_size && bytes >= lane.buffer.size())
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityCritical,
                                       L"   Server-side UDP Socket is over capacity!\n");
    if (!lane.socket.is_open())
        return;
    // Any other error (an ICMP "port unreachable" from a client that left
    // shows up as one on the next receive) must not end reception for all.
    try {
        if (!error || error == asio::error::message_size)
            takePlayerUpdate(lane, std::min(bytes, lane.buffer.size()));
    } catch (const std::exception& e) {
        if (logThrottle.admit("Player update failed"))
            logger()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityWarning, "Player update failed: %s\n",
                                            e.what());
    }
    makeReadyForUDP(lane);
}

void VessanCore::takePlayerUpdate(UdpLane& lane, size_t bytes) {
    UDPPlayerUpdatePacket packet;
    try {
        // Exactly the bytes of this datagram, never what an earlier one left.
        BinaryArchive::fromBytes(std::string_view(lane.buffer.data(), bytes), packet);
    } catch (const std::exception&) {
        if (logThrottle.admit("UDP archive failed"))
            logger()->printChannelPriority(eDebugChannelSystem, ePriorityCritical,
                                           L"Getting data from the UDP archive has failed!\n");
        return;
    }
    const udp::endpoint from = lane.sender;
    auto session = std::dynamic_pointer_cast<Session>(manager->findSession(packet.playerId));
    if (!session || !manager->isAdmitted(packet.playerId) || !manager->hasPlayer(packet.playerId))
        return;
    if (from.address() != session->getPeerAddress())
        return;
    auto known = session->getUdpEndpoint();
    if (known && *known != from)
        return;  // another socket speaking for this player
    if (!session->takeDatagramAllowance())
        return;
    manager->storePlayerUpdate(packet, from, packet.playerId,
                               [this, &lane](const SharedBytes& relay, const std::vector<udp::endpoint>& to) {
                                   sendThrough(lane, relay, to);
                               });

    ClientSaveData save;
    save.playerName = manager->getPlayerName(packet.playerId);
    save.position = packet.position;
    save.lookPitch = packet.lookPitch;
    save.lookYaw = packet.lookYaw;
    if (save.playerName == L"Unknown")
        logger()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                       L"Player 'Unknown' inserted @ handleReadUDPPacket!\n");
    if (finite(save.position) && std::isfinite(save.lookPitch) && std::isfinite(save.lookYaw))
        playerStore->store(save);
}

void VessanCore::sendDatagram(const SharedBytes& bytes, const udp::endpoint& to) {
    UdpLane& lane = *udpLanes.front();
    std::lock_guard<std::mutex> guard(lane.sendMutex);
    if (!lane.socket.is_open())
        return;
    boost::system::error_code ignored;  // would_block or unreachable: the update is lost, as UDP may
    lane.socket.send_to(asio::buffer(*bytes), to, 0, ignored);
}

void VessanCore::sendDatagramToAll(const SharedBytes& bytes, const std::vector<udp::endpoint>& to) {
    sendThrough(*udpLanes.front(), bytes, to);
}

void VessanCore::sendThrough(UdpLane& lane, const SharedBytes& bytes, const std::vector<udp::endpoint>& to) {
    if (!bytes || to.empty())
        return;
    constexpr size_t kBatch = 64;
    iovec part{const_cast<char*>(bytes->data()), bytes->size()};
    std::array<mmsghdr, kBatch> headers{};
    std::lock_guard<std::mutex> guard(lane.sendMutex);
    if (!lane.socket.is_open())
        return;
    for (size_t first = 0; first < to.size(); first += kBatch) {
        size_t count = std::min(kBatch, to.size() - first);
        for (size_t i = 0; i < count; ++i) {
            msghdr& header = headers[i].msg_hdr;
            header = msghdr{};
            header.msg_name = const_cast<sockaddr*>(to[first + i].data());
            header.msg_namelen = static_cast<socklen_t>(to[first + i].size());
            header.msg_iov = &part;
            header.msg_iovlen = 1;
        }
        size_t sent = 0;
        while (sent < count) {
            int n =
                ::sendmmsg(lane.socket.native_handle(), headers.data() + sent, unsigned(count - sent), MSG_DONTWAIT);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Full buffer or an unreachable receiver: that one's update is
            // lost, as UDP may lose it; the others still get theirs.
            ++sent;
        }
    }
}

// ---------------------------------------------------------------- host side

void VessanCore::setClock(Clock c) {
    clock = std::move(c);
    lastTick = clock();
}

void VessanCore::tick() {
    double now = clock();
    double dt = now - lastTick;
    lastTick = now;
    update(dt);
}

void VessanCore::update(double dt) {
    if (!std::isfinite(dt) || dt < 0.0)
        dt = 0.0;
    totalTime += dt;
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(world->lock);
        mode = world->gameMode;
    }
    if (totalTime > nextSaveTime && mode == 0) {
        world->setTimeOfDay(manager->getTime());
        world->save();
        savePlayers();
        nextSaveTime = totalTime + kAutosaveInterval;
    }
    manager->updateTime(dt, totalTime);
    logThrottle.flush();
}

void VessanCore::savePlayers() {
    if (playerStore->getFolder().empty())
        return;
    playerStore->saveChanged();
}

void VessanCore::savePlayerLater(const std::wstring& playerName) {
    if (playerStore->getFolder().empty())
        return;
    playerSaver->saveLater(playerName);
}

void VessanCore::flushPlayerSaves() {
    playerSaver->flush();
}

void VessanCore::loadPlayerLater(const ClientSaveData& record, std::function<void(bool, ClientSaveData)> done) {
    playerSaver->loadLater(record, std::move(done));
}

void VessanCore::registerHostConnection(const tcp::endpoint& clientLocalEndpoint) {
    std::lock_guard<std::mutex> guard(hostMutex);
    hostConnection = clientLocalEndpoint;
}

bool VessanCore::deferUntilWorldSetUp(std::function<void()> resume) {
    std::lock_guard<std::mutex> guard(setupMutex);
    if (!awaitingSetup || stopping)
        return false;
    waitingForSetup.push_back(std::move(resume));
    return true;
}

void VessanCore::worldSetUp() {
    std::vector<std::function<void()>> resumes;
    {
        std::lock_guard<std::mutex> guard(setupMutex);
        awaitingSetup = false;
        resumes.swap(waitingForSetup);
    }
    for (auto& resume : resumes)
        resume();
}

bool VessanCore::isWorldHost(const tcp::endpoint& remote) const {
    std::lock_guard<std::mutex> guard(hostMutex);
    return hostConnection && *hostConnection == remote && remote.address().is_loopback();
}

bool VessanCore::isInsideSaveFolder(const std::wstring& folder) const {
    namespace fs = std::filesystem;
    if (settings.saveFolder.empty() || folder.empty())
        return false;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::path(settings.saveFolder), ec);
    if (ec)
        return false;
    fs::path target = fs::weakly_canonical(fs::path(folder), ec);
    if (ec)
        return false;
    auto r = root.begin(), t = target.begin();
    for (; r != root.end(); ++r, ++t) {
        if (r->empty())
            continue;  // trailing separator
        if (t == target.end() || *r != *t)
            return false;
    }
    // Strictly below the save folder, not the folder itself.
    for (; t != target.end(); ++t)
        if (!t->empty())
            return true;
    return false;
}

void VessanCore::runOnStrand(const Strand& on, const std::function<void()>& fn) {
    if (threadsRunning.load() == 0) {
        fn();
        return;
    }
    // Once the work guard is gone the threads may leave run() before they
    // reach the posted closing; then nothing else runs on the strand and the
    // closing is done here. (Handlers own copies: one left in the queue is
    // destroyed with the service, never run.)
    auto ran = std::make_shared<bool>(false);
    asio::post(on, [this, fn, ran] {
        fn();
        {
            std::lock_guard<std::mutex> guard(threadsMutex);
            *ran = true;
        }
        threadsDone.notify_all();
    });
    std::unique_lock<std::mutex> lock(threadsMutex);
    threadsDone.wait_for(lock, std::chrono::seconds(5), [&] { return *ran || threadsRunning.load() == 0; });
    // Not run and no thread left to run it, or the threads are stuck: close
    // from here rather than hang.
    if (!*ran) {
        lock.unlock();
        fn();
    }
}

void VessanCore::shutdown(bool save) {
    if (shutDown)
        return;
    shutDown = true;
    if (save) {
        world->setTimeOfDay(manager->getTime());
        world->save();
    }
    info(L"Shutting Down...\n");
    stopping = true;  // no new session from here on
    {
        // The joins still waiting hold their sessions: they are closed below.
        std::lock_guard<std::mutex> guard(setupMutex);
        waitingForSetup.clear();
    }
    info(L"   Closing all sessions\n");
    manager->closeAllSessions();
    // The leaves just queued, then whoever else changed since the last save.
    playerSaver->stop();
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(world->lock);
        mode = world->gameMode;
    }
    if (mode == 0)
        savePlayers();

    // The UDP socket and the acceptor are closed on the strand their
    // completions run on. The acceptor goes after the work guard; its
    // pending accept keeps a thread in run() until then, and runOnStrand
    // closes it from here when no thread is left.
    info(L"   Shutting down UDP Socket\n");
    for (auto& lane : udpLanes)
        runOnStrand(lane->strand, [&lane] {
            std::lock_guard<std::mutex> guard(lane->sendMutex);
            boost::system::error_code ignored;
            lane->socket.cancel(ignored);
            lane->socket.shutdown(udp::socket::shutdown_both, ignored);
            lane->socket.close(ignored);
        });
    info(L"   Shutting down Work\n");
    work.reset();
    info(L"   Shutting down Acceptor\n");
    runOnStrand(strand, [this] {
        boost::system::error_code ignored;
        acceptRetry.cancel();
        acceptor.close(ignored);
    });
    // Let the cancelled operations finish; stop whatever still runs after that.
    {
        std::unique_lock<std::mutex> lock(threadsMutex);
        threadsDone.wait_for(lock, std::chrono::seconds(2), [this] { return threadsRunning.load() == 0; });
    }
    info(L"   Shutting down Service\n");
    ioContext.stop();
    logThrottle.flush(true);
    info(L"   Joining all threads\n");
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
    threads.clear();
}

}
