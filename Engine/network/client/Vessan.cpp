/*
 * Runs a client's session with a server over one TCP stream and one UDP socket. A network thread
 * drives the io service: it reads a header, then its body, dispatches the message and arms the
 * next header, while a separate loop receives datagrams. Handlers decode and check a message, then
 * store the result under a mutex for the lookup methods or push an event for the main thread.
 * Sends are blocking writes on the calling thread, kept whole by sendMutex. connect has to come
 * before readHeader and MakeReadyForUDP, which do nothing without a connection, and completions
 * run once startNetworkThreads has been called.
 */
#include "network/client/Vessan.h"
#include "network/common/CellKey.h"
#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "network/common/AddedGameObject.h"
#include "network/common/ClientSaveData.h"
#include "network/client/Connection.h"
#include "network/common/GenericPacket.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageType.h"
#include "network/common/StateChangesPacket.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cmath>
#include <cwctype>
#include <future>
#include <limits>
#include <unistd.h>

namespace Pallidor::Client {

using namespace Pallidor::Common;
namespace asio = boost::asio;

namespace {
DebugOutput* logger() {
    return DebugOutput::getInstance();
}

// The kernel's thread id, which system tools and debuggers show too, rather than the opaque
// std::thread::id.
int threadNumber() {
    return static_cast<int>(gettid());
}

// The text is passed as an argument to "%s", so a percent sign in it is not taken for a format
// directive.
void info(const char* text) {
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "%s", text);
}

// Unpacks the values in the order given and turns a failure into false. A length field in the
// message that asks for an absurd container ends as length_error or bad_alloc, hence those two
// besides the archive's own error. After false the values may be partly filled; callers decode
// into locals and drop them.
template <class... T>
bool decode(std::string_view bytes, T&... values) {
    try {
        BinaryArchive::fromBytes(bytes, values...);
        return true;
    } catch (const ArchiveError&) {
    } catch (const std::length_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// Only logs. The body has already been taken off the stream when a handler calls this, so the next
// header still starts where it should.
void malformed(int32_t type) {
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                    "Data is malformed! (message %d dropped)\n", static_cast<int>(type));
}

// The text as a decimal integer the way the C library reads one (blanks,
// a sign, digits, anything after ignored); 0 when it holds no number or the
// number does not fit.
template <class Char>
int32_t parseDecimal(std::basic_string_view<Char> text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    // Example: " -42abc" skips the blank, notes the sign, collects 42, stops at 'a' and gives -42.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // The limit is 2147483648, one above the largest int32, because "-2147483648" has to get
        // through the loop.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return 0;
    }
    // A lone sign or plain words end here. The result is the same 0 as for "0", so callers cannot
    // tell the two apart.
    if (!any)
        return 0;
    value = negative ? -value : value;
    // Settles the one value the loop lets through too generously: 2147483648 is refused without a
    // minus sign and accepted with one.
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return 0;
    return static_cast<int32_t>(value);
}

// NaN and infinity decode without an error, so handlers test for them separately before a position
// reaches the main thread.
bool finite3(const Vector3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

constexpr int32_t kMaxChunkVoxels = 65536;  // the sparse index is 16 bits
// The highest accepted value, not a count: 0 to 33 are valid, which makes 34 positions per axis.
constexpr uint8_t kMaxGridCoordinate = 33;  // a cell's grid with its border
// Decimal ids of messages 13 and 14: a sign and ten digits at most.
constexpr size_t kMaxIdDigits = 11;
}

// Both resolvers refer to ioService, so it has to be constructed before them; the declaration
// order in the class decides that, not the order written here.
Vessan::Vessan() : tcpResolver(ioService), udpResolver(ioService) {
    info("Creating IO Service\n");
    info("Creating Work\n");
    // Keeps ioService.run() from returning while nothing is pending. Without it a network thread
    // started before connect would end at once.
    work.emplace(asio::make_work_guard(ioService));
    info("Creating IP resolver\n");
}

// closing goes up first so that a completion still running does not arm another read. stop() then
// makes run() return without waiting for pending operations, and the join must finish before
// members go away, because the completions capture this.
Vessan::~Vessan() {
    closing = true;
    work.reset();
    ioService.stop();
    if (networkThread.joinable()) {
        if (isNetworkThread())
            networkThread.detach();  // cannot happen through the API; never join oneself
        else
            networkThread.join();
    }
}

// ---------------------------------------------------------------- set-up

void Vessan::setSettings(const ClientSettings& value) {
    // Settings are copied in and out under the lock: the network thread reads them for each header
    // while another thread may be replacing them.
    std::lock_guard<std::mutex> guard(settingsMutex);
    settings = value;
}

ClientSettings Vessan::getSettings() const {
    std::lock_guard<std::mutex> guard(settingsMutex);
    return settings;
}

// Returns a shared reference of the caller's own, so the Connection outlives the lock and stays
// alive for as long as the caller or a completion uses it.
std::shared_ptr<Connection> Vessan::getConnection() const {
    std::lock_guard<std::mutex> guard(connectionMutex);
    return connection;
}

// False as long as connect has not created a Connection. hasConnectFailed is false then as well,
// so its false answer does not mean that a link exists.
bool Vessan::isConnected() const {
    auto conn = getConnection();
    return conn && conn->isConnected();
}

bool Vessan::hasConnectFailed() const {
    auto conn = getConnection();
    return conn && conn->hasConnectFailed();
}

std::optional<Vessan::tcp::endpoint> Vessan::getLocalTcpEndpoint() const {
    auto conn = getConnection();
    if (!conn)
        return std::nullopt;
    // The error_code form is used because asking an unopened socket for its endpoint is an error;
    // here it becomes an empty result instead of an exception.
    boost::system::error_code error;
    tcp::endpoint local = conn->tcpSocket().local_endpoint(error);
    if (error)
        return std::nullopt;
    return local;
}

// ---------------------------------------------------------------- thread

void Vessan::startNetworkThreads() {
    // A thread that has finished but was not joined still counts as joinable, so a second call
    // does not start another one.
    if (networkThread.joinable())
        return;
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "Starting network threads(%d)\n", 1);
    // Set before the thread exists, so that a runOnNetworkThread call right after this one posts
    // its work instead of running it on the caller.
    threadRunning = true;
    networkThread = std::thread([this] { runIOService(); });
}

void Vessan::runIOService() {
    // Stored before run(), so isNetworkThread already answers correctly inside the first
    // completion.
    networkThreadId = std::this_thread::get_id();
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "[%d] - Running IO Service.\n",
                                    threadNumber());
    // An error that gets this far ends the loop for good. Exceptions from message handlers derived
    // from std::exception are caught in handleReadBody and do not reach this point.
    try {
        ioService.run();
    } catch (const boost::system::system_error& e) {
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                        "An error has occured %s at [%d] - Stopping IO Service.\n", e.what(),
                                        threadNumber());
    }
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "[%d] - Stopping IO Service.\n",
                                    threadNumber());
    // From now on nobody would execute a posted task, so runOnNetworkThread runs its function
    // directly on the caller.
    threadRunning = false;
}

bool Vessan::isNetworkThread() const {
    return networkThreadId.load() == std::this_thread::get_id();
}

// Does not wait for fn when it is posted. With no network thread running yet, the task stays
// queued in ioService until startNetworkThreads is called.
void Vessan::onNetworkThread(std::function<void()> fn) {
    if (isNetworkThread())
        fn();
    else
        asio::post(ioService, std::move(fn));
}

// The waiting counterpart of onNetworkThread. On the network thread itself fn runs directly, since
// waiting there would block the very thread that has to do the work.
void Vessan::runOnNetworkThread(const std::function<void()>& fn) {
    if (!threadRunning || isNetworkThread()) {
        fn();
        return;
    }
    // The promise is shared and fn is copied into the task because the task can outlive this call
    // when the wait below times out.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    asio::post(ioService, [fn, done] {
        try {
            fn();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // After a timeout the posted task is still queued and may run later, so fn can be executed
    // twice and has to tolerate that.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // The network thread is stuck in a completion; closing the sockets
        // from here at least wakes what blocks on them.
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                        "Network thread did not answer; acting from the caller.\n");
        fn();
        return;
    }
    // Rethrows on the caller whatever fn threw on the network thread.
    result.get();
}

// ---------------------------------------------------------------- session

void Vessan::connect(const std::string& address, const std::string& tcpPort, const std::string& udpPort) {
    if (getConnection()) {
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                        "Already connected or connecting; connect to %s ignored.\n", address.c_str());
        return;
    }
    // Failures are logged and not passed on. When resolving fails no Connection has been stored,
    // so the next connect call can try again.
    try {
        // No address_configured flag: a machine with only loopback must
        // still resolve "localhost". Ports are numbers, never service names.
        auto tcpResults = tcpResolver.resolve(tcp::v4(), address, tcpPort, tcp::resolver::numeric_service);
        auto udpResults = udpResolver.resolve(udp::v4(), address, udpPort, udp::resolver::numeric_service);
        if (tcpResults.empty() || udpResults.empty())
            throw boost::system::system_error(asio::error::host_not_found, "resolve");
        // This one endpoint serves as the target of sendPlayerUpdate and as the filter for
        // incoming datagrams, so it is set before the connection is published.
        serverUdpEndpoint = udpResults.begin()->endpoint();
        tcp::endpoint first = tcpResults.begin()->endpoint();
        std::string shown = first.address().to_string() + ":" + std::to_string(first.port());
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "Resolving: %s : Result: %s\n",
                                        address.c_str(), shown.c_str());
        info("Creating Connection\n");
        auto conn = std::make_shared<Connection>(ioService);
        {
            // Published before the attempt starts, so isConnected and hasConnectFailed can report
            // on it. The lock covers the assignment alone, not the connecting.
            std::lock_guard<std::mutex> guard(connectionMutex);
            connection = conn;
        }
        conn->connect(tcpResults);
    } catch (const boost::system::system_error& e) {
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                        "Unable to connect to IP: %s with error %s \n", address.c_str(), e.what());
    }
}

// Shuts down in a fixed order: raise closing, cancel pending operations, wait for the read loop to
// stop, close the connection, release the work guard, join. A caller other than the network thread
// may block for several seconds.
void Vessan::disconnect() {
    info("Shutting down Work\n");
    info("Disconnecting Connection\n");
    auto conn = getConnection();
    if (!conn) {
        // Without a connection there is no socket to close; dropping the guard lets run() return
        // when its queue is empty, and the destructor joins the thread.
        work.reset();
        return;
    }
    if (isNetworkThread()) {
        // A hook cannot wait for the thread it runs on.
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                        "disconnect called on the network thread; ignored.\n");
        return;
    }
    // Has to precede the cancel: the aborted read then finds closing set, and stopReading does not
    // report a lost connection that was closed on purpose.
    closing = true;
    // Socket work runs where the completions run, so nothing re-arms a read
    // on a socket being closed. The work guard stays until then.
    runOnNetworkThread([conn] { conn->cancel(); });
    if (threadRunning) {
        // Waits for stopReading to record the end of the loop. The deadline is fixed before the
        // loop, so repeated wake-ups cannot stretch the wait beyond five seconds. If no read was
        // ever started, readPending is false and there is no wait.
        std::unique_lock<std::mutex> lock(readStateMutex);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ioFailed && readPending) {
            info("Waiting to cancel IO for disconnect...\n");
            if (readStateChanged.wait_until(lock, deadline) == std::cv_status::timeout)
                break;
        }
    }
    runOnNetworkThread([conn] { conn->disconnect(); });
    // join returns when run() does, which requires that the guard is gone and no operation is left
    // pending.
    work.reset();
    if (networkThread.joinable())
        networkThread.join();
}

// ---------------------------------------------------------------- reading

void Vessan::readHeader() {
    // Starts the loop; after that handleReadBody keeps it going by itself. The exchange stands
    // last in the test below, so a call refused for another reason does not claim the flag and
    // block a later one.
    auto conn = getConnection();
    // One read loop only (two would share the header buffer), and none
    // again once it stopped: the stream cannot be framed past a failure.
    if (!conn || closing || ioFailed || readPending.exchange(true))
        return;
    onNetworkThread([this] { armHeaderRead(); });
}

void Vessan::armHeaderRead() {
    auto conn = getConnection();
    if (closing || !conn) {
        // Goes through stopReading rather than just returning, because disconnect may be waiting
        // for readPending to drop.
        stopReading();
        return;
    }
    readPending = true;
    // async_read completes when the whole header has arrived or an error occurs, so a header split
    // over several segments needs no handling here. The captured conn keeps the socket alive until
    // the completion has run.
    asio::async_read(conn->tcpSocket(), asio::buffer(headerBytes),
                     [this, conn](const boost::system::error_code& error, size_t) { handleReadHeader(error); });
}

void Vessan::stopReading() {
    {
        // The flags change under the mutex that disconnect holds while testing them; otherwise the
        // notification could fall between its test and its wait and be missed.
        std::lock_guard<std::mutex> guard(readStateMutex);
        ioFailed = true;
        readPending = false;
        connectionClosed = true;
    }
    readStateChanged.notify_all();
    // An end that this side asked for is not news to the main thread; a failure or a server
    // closing the stream is.
    if (!closing)
        eventQueue.push(ConnectionLostEvent{});
}

void Vessan::handleReadHeader(const boost::system::error_code& error) {
    if (error) {
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                        "Something went wrong reading a header...Error: %d  Disconnecting Client.\n",
                                        error.value());
        stopReading();
        return;
    }
    header = MessageHeader::decode(headerBytes.data());
    bytesThisSecond += int32_t(MessageHeader::kSize);
    // Read anew for each message, so a changed limit applies from the next header on.
    size_t limit = getSettings().maxBodyBytes;
    // The sign is tested before the cast to size_t. With a limit of 1000, a length of 1000 is read
    // and 1001 stops the loop, before any memory is reserved for it.
    if (header.bodyLength < 0 || size_t(header.bodyLength) > limit) {
        // Nothing after such a header can be framed again.
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                        "Server announced a body of %d bytes for message %d; reading stopped.\n",
                                        static_cast<int>(header.bodyLength), static_cast<int>(header.type));
        stopReading();
        return;
    }
    // A length of 0 is valid: the read of an empty buffer completes at once and the handler is
    // given an empty body.
    body.resize(size_t(header.bodyLength));
    auto conn = getConnection();
    asio::async_read(conn->tcpSocket(), asio::buffer(body),
                     [this, conn](const boost::system::error_code& e, size_t) { handleReadBody(e); });
}

void Vessan::handleReadBody(const boost::system::error_code& error) {
    if (error) {
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "[%d] - Client Disconnecting",
                                        threadNumber());
        stopReading();
        return;
    }
    bytesThisSecond += int32_t(body.size());
    try {
        // The handler finishes before the next read is armed, so header and body are not
        // overwritten while it uses them.
        dispatch(header.type, bodyView());
    } catch (const std::exception& e) {
        // A failed answer (a ping on a broken socket) must not end the thread.
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                        "Message %d could not be handled: %s\n", static_cast<int>(header.type),
                                        e.what());
    }
    // Reached after a failed handler too. Since messages are handled one by one in arrival order,
    // a slow handler holds back those behind it.
    armHeaderRead();
}

void Vessan::MakeReadyForUDP() {
    // The exchange comes last here as well: a call made before connect does not use up the single
    // start.
    if (!getConnection() || closing || udpLoopStarted.exchange(true))
        return;  // one receive loop only: two would share the buffer
    onNetworkThread([this] { armUdpReceive(); });
}

void Vessan::armUdpReceive() {
    auto conn = getConnection();
    if (closing || !conn)
        return;
    // Sized before each receive, because the buffer's length is what limits the datagram.
    // udpBuffer and udpSender belong to the pending receive until its completion runs.
    udpBuffer.resize(kUdpDatagramBufferSize);
    conn->udpSocket().async_receive_from(
        asio::buffer(udpBuffer), udpSender,
        [this, conn](const boost::system::error_code& error, size_t bytes) { handleReadUDPPacket(error, bytes); });
}

void Vessan::handleReadUDPPacket(const boost::system::error_code& error, size_t bytes) {
    // message_size reports a datagram longer than the buffer; it goes on to be decoded like the
    // others, and the loop continues. After another error, such as the cancel during disconnect,
    // the receive is not armed again.
    if (error && error != asio::error::message_size) {
        if (bytes >= kUdpDatagramBufferSize)
            logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityCritical,
                                            "Client-side UDP Socket buffer over capacity!\n");
        return;
    }
    bytes = std::min(bytes, udpBuffer.size());
    bytesThisSecond += int32_t(bytes);
    // UDP accepts datagrams from anyone, so address and port must both match the server's. Others
    // count towards the traffic figure but are not decoded.
    if (udpSender == serverUdpEndpoint) {
        // Exactly this datagram's bytes: what an earlier, longer one left in
        // the buffer must not complete a short one.
        UDPPlayerUpdatePacket update;
        if (!decode(std::string_view(udpBuffer.data(), bytes), update)) {
            logger()->printChannelPriorityA(eDebugChannelSystem, ePriorityWarning,
                                            "Client-side UDP archive extraction failed!\n");
        } else if (finite3(update.position) && finite3(update.moveDirection) && std::isfinite(update.lookPitch) &&
                   std::isfinite(update.lookYaw)) {
            eventQueue.push(PlayerUpdateEvent{std::move(update)});
        }
    }
    // Reached for foreign, unreadable and non-finite datagrams alike, so a bad one costs no more
    // than itself.
    armUdpReceive();
}

// ---------------------------------------------------------------- dispatch

void Vessan::dispatch(int32_t type, std::string_view bytes) {
    // Runs on the network thread with a complete body. Ignoring an unknown type is harmless to the
    // stream, as its body has been read already.
    switch (type) {
        case eMessageTypeHandshake:
            return handleHandshake(bytes);
        case eMessageTypeSinglePlayerWorldData:
        case eMessageTypeMultiplayerWorldData:
            return handleWorldData(type, bytes);
        case eMessageTypeClientSaveData:
            return handleClientSaveData(bytes);
        case eMessageTypeStateChanges:
            return handleStateChanges(bytes);
        case eMessageTypePortabilityMap:
            return handlePortabilityMap(bytes);
        case eMessageTypeCellChanges:
            return handleCellChanges(bytes);
        case eMessageTypeAddGameObject:
        case eMessageTypeRemoveGameObject:
            return handleObject(type, bytes);
        case eMessageTypeClientConnect:
            return handleClientConnect(bytes);
        case eMessageTypeClientDisconnect:
            return handleClientDisconnect(bytes);
        case eMessageTypePlayerList:
            return handlePlayerList(bytes);
        case eMessageTypeVoxelChunk:
            return handleVoxelChunk(bytes);
        case eMessageTypeGeneric:
            return handleGeneric(bytes);
        default:
            return;  // not for a client: dropped
    }
}

void Vessan::handleHandshake(std::string_view bytes) {
    HandshakePacket packet;
    if (!decode(bytes, packet))
        return malformed(eMessageTypeHandshake);
    logger()->printChannelPriority(eDebugChannelNetworkClient, ePriorityInfo,
                                   L"Got Handshake Message (client id): %s\n", packet.playerName.c_str());
    // The server's reply carries the client's id as text in the name field: "17" makes clientId
    // 17, and text without a number makes it 0. It is set even when the version check below fails.
    clientId = parseDecimal(std::wstring_view(packet.playerName));
    if (packet.version != kProtocolVersion) {
        logger()->printChannelPriority(
            eDebugChannelSystem, ePriorityError,
            L"Client/Server versions do not match!  Client Version: %s, Server Version: %s\n", kProtocolVersion,
            packet.version.c_str());
        // The return keeps the world data from being sent, so the exchange does not continue with
        // a server of another version.
        versionRefused = true;
        return;
    }
    // Answers directly from the network thread. If the write fails, the exception ends up in
    // handleReadBody, which logs it and reads on.
    if (mode == kModeSinglePlayer)
        sendSinglePlayerWorldData();
    else if (mode == kModeMultiplayer)
        sendMultiplayerWorldData();
}

void Vessan::handleWorldData(int32_t type, std::string_view bytes) {
    WorldDataPackage package;
    if (!decode(bytes, package))
        return malformed(type);
    // Checked ahead of the event, so the main thread does not receive a NaN or infinite time or
    // centre from this handler.
    if (!std::isfinite(package.timeOfDay) || !finite3(package.worldCenter))
        return malformed(type);
    DebugOutput* log = logger();
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "%s",
                               type == eMessageTypeSinglePlayerWorldData
                                   ? "Single Player Player World Data Package Received\n"
                                   : "Multiplayer Player World Data Package Received.\n");
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "   Seed: %u\n",
                               static_cast<unsigned>(package.seed));
    // Truncated as an unsigned clock value; a negative time shows as 0.
    unsigned shownTime = package.timeOfDay > 0.0f && package.timeOfDay < 4.0e9f ? unsigned(package.timeOfDay) : 0u;
    // The bound of 4.0e9 used for shownTime lies below 4294967296, because converting a float
    // outside the unsigned range is undefined. A time of 812.7 shows as 812.
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "   Time: %u\n", shownTime);
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "   GameMode: %u\n",
                               static_cast<unsigned>(package.gameMode));
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "   WorldCenter: %f, %f, %f\n",
                               package.worldCenter.x, package.worldCenter.y, package.worldCenter.z);
    log->printChannelPriority(eDebugChannelGeneration, ePriorityInfo, L"Generator set to %s, version %d\n",
                              package.generatorName.c_str(), static_cast<int>(package.generatorVersion));
    eventQueue.push(WorldDataEvent{std::move(package)});
}

void Vessan::handleClientSaveData(std::string_view bytes) {
    ClientSaveData save;
    // The order matters: the fields are looked at only if decoding succeeded.
    if (!decode(bytes, save) || !finite3(save.position) || !std::isfinite(save.lookPitch) ||
        !std::isfinite(save.lookYaw))
        return malformed(eMessageTypeClientSaveData);
    info("Received Client Save Data.\n");
    eventQueue.push(ClientSaveDataEvent{std::move(save)});
}

void Vessan::handleStateChanges(std::string_view bytes) {
    StateChangesPacket packet;
    if (!decode(bytes, packet))
        return malformed(eMessageTypeStateChanges);
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "Received state changes! %d entries\n",
                                    static_cast<int>(packet.changes.size()));
    // Changes that arrive before the world is ready are dropped, not kept for later, although the
    // log line above still counts them.
    if (worldReady)
        eventQueue.push(StateChangesEvent{std::move(packet)});
}

void Vessan::handlePortabilityMap(std::string_view bytes) {
    PortabilityMap received;
    if (!decode(bytes, received))
        return malformed(eMessageTypePortabilityMap);
    // Taken before the swap, after which received holds the previous map.
    size_t size = received.size();
    {
        std::lock_guard<std::mutex> guard(changeMutex);
        // Swapping keeps the lock short; the old map is freed when received goes out of scope,
        // after the lock has been released.
        portabilityMap.swap(received);
    }
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                    "Received portability map!  %d entries.\n", static_cast<int>(size));
}

void Vessan::handleCellChanges(std::string_view bytes) {
    // Read whole before anything is replaced: a broken reply leaves the
    // stored records as they were.
    CellBlockChanges blocks;
    CellAddedObjects objects;
    if (!decode(bytes, blocks, objects)) {
        info("Data is malformed!\n");
        return;
    }
    size_t dropped = 0;
    // Removes single records and keeps their cell: a grid coordinate of 33 stays, 34 goes. A cell
    // that loses all its records keeps an empty entry, so a lookup still finds it.
    for (auto& [key, changes] : blocks)
        dropped += std::erase_if(changes, [](const BlockChange& c) {
            return c.x > kMaxGridCoordinate || c.y > kMaxGridCoordinate || c.z > kMaxGridCoordinate;
        });
    for (auto& [key, set] : objects)
        dropped += std::erase_if(set, [](const AddedGameObject& o) { return !o.isUsable(); });
    if (dropped)
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                        "Dropped %d cell records out of range.\n", static_cast<int>(dropped));
    {
        std::lock_guard<std::mutex> guard(changeMutex);
        // Replaces everything stored, without merging: cells from an earlier reply that are absent
        // from this one are gone afterwards.
        blockChanges.swap(blocks);
        addedObjects.swap(objects);
        // Set for an empty reply as well, so whoever asked learns that the answer has come.
        changesReceived = true;
        requestPending = false;
    }
}

void Vessan::handleObject(int32_t type, std::string_view bytes) {
    AddedGameObject object;
    if (!decode(bytes, object) || !object.isUsable())
        return malformed(type);
    bool add = type == eMessageTypeAddGameObject;
    info(add ? "Received Add Game Object.\n" : "Received Remove Game Object.\n");
    // As with state changes, a request that comes before the world is ready is dropped.
    if (!worldReady)
        return;
    if (add)
        eventQueue.push(ObjectAddRequestEvent{object});
    else
        eventQueue.push(ObjectRemoveRequestEvent{object});
}

std::optional<std::pair<int32_t, std::wstring>> Vessan::noticedPlayer(int32_t type, std::string_view bytes) {
    // The body is bare text, not an archive, so its length is the only thing to check.
    // "-2147483648" has exactly 11 characters and passes.
    if (bytes.size() > kMaxIdDigits) {
        malformed(type);
        return std::nullopt;
    }
    int32_t id = parseDecimal(bytes);
    // The returned pair holds a copy of the name made under the lock, so the caller can use it
    // while the list is being replaced.
    std::lock_guard<std::mutex> guard(playerListMutex);
    return std::make_pair(id, playerList[id].playerName);  // an unknown id gets a default entry
}

void Vessan::handleClientConnect(std::string_view bytes) {
    auto player = noticedPlayer(eMessageTypeClientConnect, bytes);
    if (!player)
        return;
    auto& [id, name] = *player;
    logger()->printChannelPriority(eDebugChannelNetworkClient, ePriorityInfo,
                                   L"Got Client Connect Message %d: %s has connected.\n", static_cast<int>(id),
                                   name.c_str());
    // Built with the name known now; an id the player list has not named yet gives whatever name a
    // default entry holds.
    eventQueue.push(ChatLineEvent{name + L" has connected!"});
}

void Vessan::handleClientDisconnect(std::string_view bytes) {
    auto player = noticedPlayer(eMessageTypeClientDisconnect, bytes);
    if (!player)
        return;
    auto& [id, name] = *player;
    logger()->printChannelPriority(eDebugChannelNetworkClient, ePriorityInfo,
                                   L"Got Client Disconnect Message %d: %s has disconnected.\n", static_cast<int>(id),
                                   name.c_str());
    // 0 is excluded because parseDecimal returns it for unreadable text, both here and for the
    // handshake; two unreadable ids would otherwise match and look like our own removal.
    if (id != 0 && id == clientId) {
        // Before the closed flag: whoever sees the link closed can tell why.
        removedByServer = true;
        connectionClosed = true;
    }
    // The main thread looks the name up again when it handles the event.
    eventQueue.push(PlayerDisconnectedEvent{id});
}

void Vessan::handlePlayerList(std::string_view bytes) {
    PlayerStatusMap received;
    if (!decode(bytes, received))
        return malformed(eMessageTypePlayerList);
    size_t size = received.size();
    {
        std::lock_guard<std::mutex> guard(playerListMutex);
        // The list is replaced whole, which also discards default entries that noticedPlayer
        // added.
        playerList.swap(received);
    }
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                    "Received player name list!  %d entries.\n", static_cast<int>(size));
    // Carries no data: the list is fetched through getPlayerList. It is pushed after the swap, so
    // a reader reacting to it does not see the old list.
    eventQueue.push(PlayerListChangedEvent{});
}

bool Vessan::isUsableVoxelChunk(const VoxelChunkPacket& c) {
    auto inRange = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    // Each side is bounded before they are multiplied: at most 65536 * 65536 * 65536, or 2 to the
    // 48th, which fits the 64-bit volume.
    if (!inRange(c.sizeX, 1, kMaxChunkVoxels) || !inRange(c.sizeY, 1, kMaxChunkVoxels) ||
        !inRange(c.sizeZ, 1, kMaxChunkVoxels))
        return false;
    int64_t volume = int64_t(c.sizeX) * c.sizeY * c.sizeZ;
    // 256 x 256 x 1 makes 65536 and passes, 256 x 256 x 2 makes 131072 and does not. Entries are
    // sparse, so fewer than the volume is normal, but more cannot be right.
    if (volume > kMaxChunkVoxels || c.voxels.size() > size_t(volume))
        return false;
    if (!inRange(c.originX, 0, kMaxGridCoordinate) || !inRange(c.originY, 0, kMaxGridCoordinate) ||
        !inRange(c.originZ, 0, kMaxGridCoordinate))
        return false;
    if (!isValidCellKey(c.baseKey))
        return false;
    // Indices count from 0: in a 16 x 16 x 16 chunk, 4095 is the last one accepted.
    for (const VoxelChunkEntry& entry : c.voxels)
        if (entry.index >= volume)
            return false;
    return true;
}

void Vessan::handleVoxelChunk(std::string_view bytes) {
    VoxelChunkPacket chunk;
    if (!decode(bytes, chunk) || !isUsableVoxelChunk(chunk))
        return malformed(eMessageTypeVoxelChunk);
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "Received voxel chunk. %d entries\n",
                                    static_cast<int>(chunk.voxels.size()));
    eventQueue.push(VoxelChunkEvent{std::move(chunk)});
}

bool Vessan::mayRunRelayedCommand(const GenericPacket& packet) {
    // The server's own console may run any command; the list of allowed words below applies to
    // commands from other sources.
    if (packet.sourceId == kServerConsoleId)
        return true;
    // The command word exactly as the interpreter takes it: up to the first
    // blank or line feed, lower-cased. A line that starts otherwise (a blank,
    // no slash) is refused rather than guessed at.
    std::wstring word = packet.text.substr(0, packet.text.find_first_of(L" \n"));
    // "/TIME 1200" becomes "/time" and is allowed. " /time" yields an empty word and is refused.
    // Text without a blank or line feed is taken whole.
    for (wchar_t& c : word)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    // The whole word has to match, so "/timer" is not let in by "/time".
    return word == L"/time" || word == L"/timescale" || word == L"/announce";
}

void Vessan::handleGeneric(std::string_view bytes) {
    GenericPacket packet;
    if (!decode(bytes, packet))
        return malformed(eMessageTypeGeneric);
    // Answered here without entering the queue, so a busy main thread does not delay the reply.
    // The answer carries this client's id and no text.
    if (packet.type == eGenericPacketPing) {
        GenericPacket answer;
        answer.type = eGenericPacketPing;
        answer.sourceId = clientId;
        sendGenericPacket(answer);
        return;
    }
    // Only commands are filtered by their source; chat and other packet types go to the queue as
    // they are.
    if (packet.type == eGenericPacketCommand && !mayRunRelayedCommand(packet)) {
        logger()->printChannelPriority(eDebugChannelNetworkClient, ePriorityWarning,
                                       L"Refused a command relayed from player %d: %s\n",
                                       static_cast<int>(packet.sourceId), packet.text.c_str());
        return;
    }
    eventQueue.push(GenericPacketEvent{std::move(packet)});
}

// ---------------------------------------------------------------- lookups

bool Vessan::getBlockChanges(uint64_t cellKey, BlockChangeSet& out) const {
    // Copies the set out because the network thread may replace the map as soon as the lock is
    // released. When the cell is unknown, out keeps its previous contents.
    std::lock_guard<std::mutex> guard(changeMutex);
    auto it = blockChanges.find(cellKey);
    if (it == blockChanges.end())
        return false;
    out = it->second;
    return true;
}

bool Vessan::getAddedGameObjects(uint64_t cellKey, AddedObjectSet& out) const {
    std::lock_guard<std::mutex> guard(changeMutex);
    auto it = addedObjects.find(cellKey);
    if (it == addedObjects.end())
        return false;
    out = it->second;
    return true;
}

void Vessan::clearCellChanges(uint64_t cellKey) {
    std::lock_guard<std::mutex> guard(changeMutex);
    blockChanges.erase(cellKey);
    addedObjects.erase(cellKey);
    // The flag stands for records still waiting to be used, so it falls when the last cell has
    // been cleared from both maps. Clearing an unknown key is harmless.
    if (blockChanges.empty() && addedObjects.empty())
        changesReceived = false;
}

void Vessan::clearCellRequestFlags() {
    // Resets the two flags only; records already stored remain available to the lookups.
    changesReceived = false;
    requestPending = false;
}

// Returns -1 for an unknown name, which callers have to test before using the result as an id.
int32_t Vessan::getPortabilityId(const std::wstring& name) const {
    std::lock_guard<std::mutex> guard(changeMutex);
    auto it = portabilityMap.find(name);
    return it == portabilityMap.end() ? -1 : static_cast<int32_t>(it->second);
}

std::wstring Vessan::getPortabilityName(int32_t typeId) const {
    // The map is keyed by name, so this direction is a linear search. If two names share a number,
    // the first in the map's order wins; an unknown number gives an empty string.
    std::lock_guard<std::mutex> guard(changeMutex);
    for (const auto& [name, value] : portabilityMap)
        if (static_cast<int32_t>(value) == typeId)
            return name;
    return std::wstring();
}

std::wstring Vessan::getPlayerName(int32_t playerId) const {
    // The console is not looked up in the list, so it has a name even while the list is empty.
    if (playerId == kServerConsoleId)
        return L"SERVER";
    std::lock_guard<std::mutex> guard(playerListMutex);
    // Uses find and not the index operator, so that asking for an unknown id does not add an entry
    // as noticedPlayer does.
    auto it = playerList.find(playerId);
    return it == playerList.end() ? std::wstring(L"Unknown Player") : it->second.playerName;
}

PlayerStatusMap Vessan::getPlayerList() const {
    std::lock_guard<std::mutex> guard(playerListMutex);
    return playerList;
}

void Vessan::updateTraffic(double elapsedSeconds) {
    trafficAccumulator += elapsedSeconds;
    if (trafficAccumulator >= 1.0) {
        // Keeps the fraction so that the seconds do not drift: 0.7 plus 0.5 gives 1.2, publishes a
        // figure and leaves 0.2. After a stall of 3.4 seconds all bytes of that time appear as one
        // figure and 0.4 remains.
        trafficAccumulator = std::fmod(trafficAccumulator, 1.0);
        // Reads and zeroes the counter in one step; bytes the network thread adds in between would
        // be lost with a separate load and store.
        bytesPerSecond = bytesThisSecond.exchange(0);
    }
}

// ---------------------------------------------------------------- sending

void Vessan::sendMessage(int32_t type, const std::string& bytes) {
    // Blocks until header and body are handed to the system, and throws system_error on failure,
    // also when there is no connection.
    auto conn = getConnection();
    if (!conn)
        throw boost::system::system_error(asio::error::not_connected, "write");
    // The header carries the length as an int32, so a longer body could not be announced
    // correctly.
    if (bytes.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw boost::system::system_error(asio::error::message_size, "write");
    MessageHeader head;
    head.type = type;
    head.bodyLength = static_cast<int32_t>(bytes.size());
    std::array<unsigned char, MessageHeader::kSize> headBytes;
    head.encode(headBytes.data());
    // Header and body go out as one sequence of two buffers, which avoids copying the body behind
    // the header.
    std::array<asio::const_buffer, 2> buffers{asio::buffer(headBytes), asio::buffer(bytes)};
    boost::system::error_code error;
    // Held for the entire write, because asio::write may need several partial sends. Without it a
    // ping answer from the network thread could land in the middle of a chat message from another
    // thread and break the framing for the server.
    std::lock_guard<std::mutex> guard(sendMutex);
    asio::write(conn->tcpSocket(), buffers, error);
    if (error)
        throw boost::system::system_error(error, "write");
}

// The reply to this message is what leads handleHandshake to send the world data.
void Vessan::sendHandshake() {
    HandshakePacket packet;
    packet.playerName = getSettings().playerName;
    packet.version = kProtocolVersion;
    sendMessage(eMessageTypeHandshake, BinaryArchive::toBytes(packet));
    info("Sent Handshake\n");
}

void Vessan::sendSinglePlayerWorldData() {
    // One copy for the whole package, so its fields come from the same settings even if another
    // thread changes them meanwhile.
    ClientSettings s = getSettings();
    WorldDataPackage package;
    package.seed = s.worldSeed;
    package.saveFile = s.saveFile;
    package.generatorName = s.generatorName;
    package.generatorVersion = s.generatorVersion;
    package.worldSize = s.worldSize;
    package.playerName = s.playerName;
    package.gameMode = s.gameMode;
    package.minPlayers = s.minPlayers;
    package.timeOfDay = 800.0f;
    package.isOperator = true;
    info("Sending single player data package...\n");
    sendMessage(eMessageTypeSinglePlayerWorldData, BinaryArchive::toBytes(package));
}

// Shared by joining and by the survival restart, which differ in the message type. Fields not set
// here keep the defaults of the type.
WorldDataPackage Vessan::multiplayerPackage() const {
    WorldDataPackage package;
    package.seed = 0;
    package.playerName = getSettings().playerName;
    package.timeOfDay = 0.0f;
    return package;
}

void Vessan::sendMultiplayerWorldData() {
    info("Sending multiplayer data package...\n");
    sendMessage(eMessageTypeMultiplayerWorldData, BinaryArchive::toBytes(multiplayerPackage()));
}

void Vessan::sendSurvivalRestart() {
    info("Sending survival restart package client..\n");
    sendMessage(eMessageTypeSurvivalRestart, BinaryArchive::toBytes(multiplayerPackage()));
}

void Vessan::sendCellChangeRequest(const std::vector<uint64_t>& cellKeys) {
    // Raised before the send, because the reply can be handled on the network thread before
    // sendMessage returns; raising it afterwards would overwrite the cleared flag and leave a
    // request pending that has been answered.
    requestPending = true;
    try {
        sendMessage(eMessageTypeCellChanges, BinaryArchive::toBytes(cellKeys));
    } catch (...) {
        // A request that could not be sent gets no reply to clear the flag, so it is cleared here
        // and the error is passed on to the caller.
        requestPending = false;
        throw;
    }
    info("Sent Cell Change Request\n");
}

void Vessan::sendAddGameObject(const AddedGameObject& object) {
    // Logged before the write, so this line appears even if the send throws; the second line
    // appears only after success.
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                    "Game Object added! ID: %d at %f,%f,%f\n", static_cast<int>(object.typeId),
                                    object.position.x, object.position.y, object.position.z);
    sendMessage(eMessageTypeAddGameObject, BinaryArchive::toBytes(object));
    info("Sent Add Object Request\n");
}

void Vessan::sendRemoveGameObject(const AddedGameObject& object) {
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                    "Game Object removed! ID: %d at %f,%f,%f\n", static_cast<int>(object.typeId),
                                    object.position.x, object.position.y, object.position.z);
    sendMessage(eMessageTypeRemoveGameObject, BinaryArchive::toBytes(object));
    info("Sent Delete Object Request\n");
}

void Vessan::sendVoxelChunk(const VoxelChunkPacket& chunk) {
    info("Sending Voxel Chunk...\n");
    sendMessage(eMessageTypeVoxelChunk, BinaryArchive::toBytes(chunk));
}

void Vessan::sendPlayerStatusChange(GenericPacket packet) {
    // The packet is taken by value so that the sender's id can be set here, whatever the caller
    // had put in it.
    packet.sourceId = clientId;
    sendMessage(eMessageTypePlayerStatusChange, BinaryArchive::toBytes(packet));
    info("Sent Player Status Change.\n");
}

void Vessan::sendGenericPacket(const GenericPacket& packet) {
    sendMessage(eMessageTypeGeneric, BinaryArchive::toBytes(packet));
    logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "Sent Generic Packet, Type: %d.\n",
                                    static_cast<int>(packet.type));
}

void Vessan::sendChatMessage(const std::wstring& text) {
    info("Sending chat message...\n");
    GenericPacket packet;
    packet.type = eGenericPacketChat;
    packet.sourceId = clientId;
    packet.text = text;
    sendGenericPacket(packet);
}

void Vessan::sendCommand(const std::wstring& text) {
    info("Sending command...\n");
    GenericPacket packet;
    packet.type = eGenericPacketCommand;
    // The id lets a receiver tell who issued the command; mayRunRelayedCommand decides by that
    // field.
    packet.sourceId = clientId;
    packet.text = text;
    sendGenericPacket(packet);
}

void Vessan::sendPlayerUpdate(const UDPPlayerUpdatePacket& update) {
    std::string bytes = BinaryArchive::toBytes(update);
    // The limit equals the size of the receive buffer used in this class; a packet of exactly that
    // size is still sent.
    if (bytes.size() > kUdpDatagramBufferSize) {
        // Every receiver would get it cut short and fail to read it.
        logger()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityWarning,
                                        "Player update of %d bytes does not fit a datagram; not sent.\n",
                                        static_cast<int>(bytes.size()));
        return;
    }
    auto conn = getConnection();
    if (!conn)
        throw boost::system::system_error(asio::error::not_connected, "send_to");
    boost::system::error_code error;
    // Takes no sendMutex, since a datagram leaves in a single call and has no stream framing to
    // protect. Success means that the system accepted it, not that it arrived.
    conn->udpSocket().send_to(asio::buffer(bytes), serverUdpEndpoint, 0, error);
    if (error)
        throw boost::system::system_error(error, "send_to");
}

}
