/*
 * Runs one client's TCP connection as a loop on a strand: a header is read, then its body, the
 * message is handled, and the next read starts once that work is done. Until the handshake is
 * admitted other messages have no effect; after it they change the world, are relayed through the
 * session manager, or are answered. Outgoing messages may come from other threads; they are
 * counted against a byte cap, queued on the strand and written one at a time. A session ends once,
 * through end or close, which ask for the player's data to be saved and have the manager remove
 * it; cancel then stops the I/O.
 */
#include "network/server/Session.h"
#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/ClientSaveData.h"
#include "network/common/GenericPacket.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageType.h"
#include "network/server/SessionManager.h"
#include "network/common/StateChangesPacket.h"
#include "network/server/VessanCore.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/CellKey.h"
#include "network/common/VoxelBox.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace Pallidor::Server {

using namespace Pallidor::Common;
namespace asio = boost::asio;

namespace {
DebugOutput* sessionLog() {
    return DebugOutput::getInstance();
}

// Turns a malformed body into false. A length taken from the bytes may exceed what a container can
// hold (length_error) or what memory allows (bad_alloc), so both count as unreadable; other
// exceptions travel on to the catch in handleReadBody.
template <class T>
bool decode(std::string_view body, T& value) {
    try {
        BinaryArchive::fromBytes(body, value);
        return true;
    } catch (const ArchiveError&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

constexpr uint64_t kCellAxis = kCellKeyAxis;

// The first range includes 0x1B, which starts terminal escape sequences, as well as tabs and line
// breaks; the second is DEL and the C1 controls.
bool isControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Marks that turn the direction of the text after them (a name could show
// reversed, or reverse the line it is printed in).
bool isDirectionControl(uint32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// Not a character at all: half of a surrogate pair, or past the last code point.
bool isNotACharacter(uint32_t cp) {
    return (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
}

bool isUnshowable(uint32_t cp) {
    return isControl(cp) || isDirectionControl(cp) || isNotACharacter(cp);
}

// Names other players would read as the server's own lines or as a
// placeholder for someone unknown.
bool isReservedName(const std::wstring& name) {
    // Folds ASCII letters alone, so the result does not depend on the locale: "server" and
    // "Server" match "SERVER", while "Server1" already fails on its length.
    auto equalsAnyCase = [&](std::wstring_view word) {
        if (name.size() != word.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i) {
            wchar_t c = name[i];
            if (c >= L'a' && c <= L'z')
                c = wchar_t(c - L'a' + L'A');
            wchar_t w = word[i];
            if (w >= L'a' && w <= L'z')
                w = wchar_t(w - L'a' + L'A');
            if (c != w)
                return false;
        }
        return true;
    };
    return equalsAnyCase(L"SERVER") || equalsAnyCase(L"Unknown");
}

// Includes zero-width characters such as 0x200B and 0xFEFF, so a name made of nothing else counts
// as blank. Blanks are allowed next to visible characters.
bool isBlank(uint32_t cp) {
    return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// The name as a log line may show it: no control character, not too long.
std::wstring printableName(const std::wstring& name) {
    // A name of 200 characters comes out as 80 and three dots; one of exactly 80 gets no dots.
    constexpr size_t kShown = 80;
    std::wstring out;
    for (size_t i = 0; i < name.size() && i < kShown; ++i)
        out += isUnshowable(uint32_t(name[i])) ? L'?' : name[i];
    if (name.size() > kShown)
        out += L"...";
    return out;
}

// A box at the edge of the world can reach past the range a cell key can express, below zero or
// beyond the last cell.
bool validCell(const CellCoord& c) {
    auto ok = [](int64_t v) { return v >= 0 && v < int64_t(kCellAxis); };
    return ok(c.x) && ok(c.y) && ok(c.z);
}
}

// The socket and the timer take the strand as their executor, so it must be initialised before
// them. It keeps their handlers from running at the same time when several threads serve io.
Session::Session(asio::io_context& io, VessanCore& core, int32_t id)
    : core(core), id(id), strand(asio::make_strand(io)), sock(strand), handshakeTimer(strand) {}

Session::~Session() = default;

std::wstring Session::getName() const {
    std::lock_guard<std::mutex> guard(stateMutex);
    return name;
}

asio::ip::address Session::getPeerAddress() const {
    return remote.address();
}

// Keeps a copy of the peer's endpoint, because the socket cannot report it once closed. On failure
// a default endpoint is stored. Readers take no lock, so this belongs before the session is
// shared.
void Session::captureRemoteEndpoint() {
    boost::system::error_code ignored;
    remote = sock.remote_endpoint(ignored);
}

namespace {
// Negative settings count as zero, which makes the timer expire at once.
std::chrono::steady_clock::duration secondsOf(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(seconds, 0.0)));
}
}

// The work is posted so that it runs on the strand like the later handlers; self keeps the session
// alive until it has run.
void Session::start() {
    auto self = shared_from_this();
    asio::post(strand, [this, self] {
        if (cancelled)
            return;
        const ServerSettings& limits = core.getSettings();
        // The deadline for the whole handshake is fixed here as the sum of both waits. With the
        // defaults the timer first fires after 10 s, and the handshake must be complete 15 s after
        // the start, however early the first byte came.
        handshakeDeadline = std::chrono::steady_clock::now() + secondsOf(limits.firstByteTimeoutSeconds) +
                            secondsOf(limits.handshakeTimeoutSeconds);
        armHandshakeTimer(secondsOf(limits.firstByteTimeoutSeconds));
        readHeader();
    });
}

// First the wait for any byte, then for the rest of the handshake: a client
// that connects and says nothing holds its place for a short while only.
void Session::armHandshakeTimer(std::chrono::steady_clock::duration wait) {
    auto self = shared_from_this();
    handshakeTimer.expires_after(wait);
    handshakeTimer.async_wait([this, self](const boost::system::error_code& error) {
        // admitted is tested besides the error, since an expiry may already be queued when
        // handleHandshake cancels the timer.
        if (error || admitted || ended)
            return;
        if (!hasSpoken())
            return end("nothing sent in time");
        // At the first firing a client that has spoken gets what is left, about 5 s with the
        // defaults; at the second nothing is left and the session ends.
        auto left = handshakeDeadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return end("no handshake in time");
        armHandshakeTimer(left);
    });
}

// A complete header sets spoken in handleReadHeader; before that, bytes waiting in the socket
// count as well. Once true it stays true, and the socket is not asked again.
bool Session::hasSpoken() {
    if (!spoken) {
        boost::system::error_code ec;
        if (sock.is_open() && sock.available(ec) > 0 && !ec)
            spoken = true;
    }
    return spoken;
}

// Whether the session is still pending is tested on the strand, not by the caller: a handshake
// admitted in the meantime wins and the session stays.
void Session::dropPending() {
    auto self = shared_from_this();
    asio::post(strand, [this, self] {
        if (!admitted)
            end("room made for a newcomer");
    });
}

// ---------------------------------------------------------------- reading

void Session::readHeader() {
    // No other read may be under way here: headerBytes, header and body are reused for each
    // message, and two reads would also split the stream between them.
    if (cancelled || ended || stopReading)
        return;
    auto self = shared_from_this();
    asio::async_read(sock, asio::buffer(headerBytes),
                     asio::bind_executor(strand, [this, self](const boost::system::error_code& error, size_t) {
                         handleReadHeader(error);
                     }));
}

void Session::handleReadHeader(const boost::system::error_code& error) {
    if (cancelled || ended)
        return;
    // A peer that hangs up arrives here as an error too, so the session ends without a reason and
    // no line is logged.
    if (error) {
        end(nullptr);
        return;
    }
    spoken = true;
    header = MessageHeader::decode(headerBytes.data());
    const ServerSettings& limits = core.getSettings();
    // The announced length is checked before body is resized, so it cannot cause a larger
    // allocation. With the defaults 5000 bytes are refused before admission (cap 4096) and
    // accepted after it (cap 1048576).
    size_t cap = admitted ? limits.maxBodyBytes : limits.maxHandshakeBodyBytes;
    if (header.bodyLength < 0 || size_t(header.bodyLength) > cap) {
        if (core.getLogThrottle().admit("body length out of bounds"))
            sessionLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                           L"Session %d announced a body of %d bytes; closed.\n", static_cast<int>(id),
                                           static_cast<int>(header.bodyLength));
        end("body length out of bounds");
        return;
    }
    body.clear();
    // A length of zero is valid: the read then completes without waiting for data, and the message
    // is handled with an empty body.
    body.resize(size_t(header.bodyLength));
    auto self = shared_from_this();
    asio::async_read(sock, asio::buffer(body),
                     asio::bind_executor(strand, [this, self](const boost::system::error_code& error, size_t) {
                         handleReadBody(error);
                     }));
}

void Session::handleReadBody(const boost::system::error_code& error) {
    if (cancelled || ended)
        return;
    if (error) {
        end(nullptr);
        return;
    }
    // Counted once the body is in and before it is handled, so the message that breaks the limit
    // has no effect.
    if (overMessageRate()) {
        sessionLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                       L"Session %d sent more than %d messages in a second; closed.\n",
                                       static_cast<int>(id), core.getSettings().maxMessagesPerSecond);
        end("message rate");
        return;
    }
    try {
        handleMessage(header.type, body);
    } catch (const std::exception& e) {
        // One message must never stop the server: only this session goes.
        sessionLog()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityWarning,
                                        "Session %d: message %d failed (%s); closed.\n", static_cast<int>(id),
                                        static_cast<int>(header.type), e.what());
        end("handler failed");
        return;
    }
    // Each of these paths has either finished with reading or calls readHeader itself later; a
    // read started here as well would be a second one on the same buffers.
    if (ended || cancelled || stopReading || cellReply || joining)
        return;  // a cell reply still being built or a join reads on when it is out
    readHeader();
}

// A fixed window: the first message that comes a second or more after its start opens a new one.
// With a limit of 400 the 401st message in a window returns true. The counters need no lock
// because this runs on the strand.
bool Session::overMessageRate() {
    auto now = std::chrono::steady_clock::now();
    if (now - rateWindowStart >= std::chrono::seconds(1)) {
        rateWindowStart = now;
        messagesInWindow = 0;
    }
    return ++messagesInWindow > core.getSettings().maxMessagesPerSecond;
}

// The same window as for messages, but under a mutex of its own, so callers need not be on the
// strand. With a limit of 100 the 101st datagram is turned down, and the session goes on.
bool Session::takeDatagramAllowance() {
    std::lock_guard<std::mutex> guard(datagramMutex);
    auto now = std::chrono::steady_clock::now();
    if (now - datagramWindowStart >= std::chrono::seconds(1)) {
        datagramWindowStart = now;
        datagramsInWindow = 0;
    }
    return ++datagramsInWindow <= core.getSettings().maxDatagramsPerSecond;
}

// ---------------------------------------------------------------- dispatch

void Session::handleMessage(int32_t type, std::string_view bytes) {
    // Other types are dropped while the handshake timer runs on, so sending them gains a client no
    // time.
    if (!admitted) {
        // Nothing counts before a successful handshake; after it, only the
        // join-time steps wait for the join.
        if (type == eMessageTypeHandshake)
            handleHandshake(bytes);
        return;
    }
    SessionManager& manager = core.getSessionManager();
    WorldManager& world = core.getWorld();
    switch (type) {
        case eMessageTypeSinglePlayerWorldData:
            handleSinglePlayerWorldData(bytes);
            break;
        case eMessageTypeMultiplayerWorldData:
            handleMultiplayerWorldData(bytes);
            break;
        case eMessageTypeStateChanges: {
            // Decoded before it is relayed: an unreadable body ends the sender and is not passed
            // on to the other players.
            StateChangesPacket packet;
            if (!decode(bytes, packet))
                return end("unreadable state changes");
            manager.broadcastStateChanges(packet, this);
            break;
        }
        case eMessageTypeCellChanges:
            handleCellChanges(bytes);
            break;
        case eMessageTypeAddGameObject:
        case eMessageTypeRemoveGameObject: {
            AddedGameObject object;
            if (!decode(bytes, object))
                return end("unreadable object");
            // Bytes that cannot be decoded end the session, whereas a readable record with
            // unusable numbers costs just this message.
            if (!object.isUsable()) {
                sessionLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                               L"Session %d sent an object record with unusable numbers; dropped.\n",
                                               static_cast<int>(id));
                return;
            }
            if (type == eMessageTypeAddGameObject) {
                // The change is recorded in the world in either case; an object marked
                // fromGeneration is not announced to the others.
                world.addGameObject(object.cellKey, object);
                if (!object.fromGeneration)
                    manager.broadcastAddGameObject(object, this);
            } else {
                world.removeGameObject(object.cellKey, object);
                if (!object.fromGeneration)
                    manager.broadcastRemoveGameObject(object, this);
            }
            break;
        }
        case eMessageTypeVoxelChunk:
            handleVoxelChunk(bytes);
            break;
        case eMessageTypePlayerStatusChange: {
            GenericPacket packet;
            if (!decode(bytes, packet))
                return end("unreadable status change");
            // Other packet types under this message are ignored without ending the session.
            if (packet.type == eGenericPacketStatus)
                manager.updatePlayerStatus(packet, *this);
            break;
        }
        case eMessageTypeWorldReset:
            handleWorldReset(bytes);
            break;
        case eMessageTypeSurvivalRestart:
            handleSurvivalRestart(bytes);
            break;
        case eMessageTypeGeneric: {
            GenericPacket packet;
            if (!decode(bytes, packet))
                return end("unreadable generic packet");
            manager.handleGenericPacket(packet, this);
            break;
        }
        default:
            // A second handshake lands here too, so a name cannot change after admission.
            break;  // read and ignored
    }
}

bool Session::isAcceptableName(const std::wstring& name) {
    // A name becomes a folder name, a word in log lines and a label over a
    // player: something must show, within 64 UTF-16 units, nothing in it may
    // steer a terminal, a log or the direction of the text around it, and it
    // must not pass for the server or a placeholder.
    if (isReservedName(name))
        return false;
    size_t units = 0;
    bool visible = false;
    for (wchar_t c : name) {
        uint32_t cp = uint32_t(c);
        if (isUnshowable(cp))
            return false;
        // Values above 0xFFFF occur where wchar_t has 32 bits; they take two UTF-16 units, so 33
        // such characters make 66 units and exceed a limit of 64.
        units += cp > 0xFFFF ? 2 : 1;
        visible = visible || !isBlank(cp);
    }
    // An empty name leaves visible false and is refused here, as are three spaces; "A B" passes.
    return visible && units <= kMaxNameUnits;
}

void Session::handleHandshake(std::string_view bytes) {
    HandshakePacket packet;
    if (!decode(bytes, packet))
        return end("unreadable handshake");
    SessionManager& manager = core.getSessionManager();
    bool versionMatches = packet.version == kProtocolVersion;
    // Acceptance and the refusals that get an answer send this same reply, with the session id as
    // decimal text in the name field and the server's version. What sets a refusal apart is that
    // the connection closes after it.
    HandshakePacket reply;
    reply.playerName = std::to_wstring(id);
    reply.version = kProtocolVersion;

    // Tested before the manager is asked, so an unfit name is not registered; the log lines
    // further down also print the name as it is and rely on this check.
    if (!isAcceptableName(packet.playerName)) {
        // Answered as a banned name is: the reply, then the connection closes.
        if (core.getLogThrottle().admit("refused player name"))
            sessionLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                           L"Player name \"%s\" refused at connection (empty, blank, longer than %d "
                                           L"characters, holding control or direction characters, or reserved).\n",
                                           printableName(packet.playerName).c_str(), int(kMaxNameUnits));
        sendRecordBytes(eMessageTypeHandshake, BinaryArchive::toBytes(reply));
        closeAfterSending();
        return;
    }

    // A single call settles ban, duplicate and version. Just the admitted case leaves the switch;
    // the others return with admitted still false.
    switch (manager.admit(id, packet.playerName, versionMatches)) {
        case SessionManager::eAdmitBanned:
            sessionLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                           L"Banned player %s attempted connection! Refused.\n",
                                           packet.playerName.c_str());
            sendRecordBytes(eMessageTypeHandshake, BinaryArchive::toBytes(reply));
            closeAfterSending();
            return;
        case SessionManager::eAdmitDuplicate:
            sessionLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                           L"Duplicate player name %s attempted connection. Refused.\n",
                                           packet.playerName.c_str());
            // Closed at once and without a reply, unlike the other refusals.
            end("duplicate name");
            return;
        case SessionManager::eAdmitWrongVersion:
            sessionLog()->printChannelPriorityA(
                eDebugChannelSystem, ePriorityInfo,
                "Client with wrong version number attempted connection! Server Version: %s, Client Version: %s\n",
                toNarrow(kProtocolVersion).c_str(), toNarrow(packet.version).c_str());
            sendRecordBytes(eMessageTypeHandshake, BinaryArchive::toBytes(reply));
            closeAfterSending();
            return;
        case SessionManager::eAdmitted:
            break;
    }
    {
        // Other threads read the name through getName, hence the lock.
        std::lock_guard<std::mutex> guard(stateMutex);
        name = packet.playerName;
    }
    // Opens the dispatch and raises the body cap. The name has to stand by now, because later
    // messages are compared with it.
    admitted = true;
    handshakeTimer.cancel();
    sendRecordBytes(eMessageTypeHandshake, BinaryArchive::toBytes(reply));
}

// Decided by the endpoint of the connection, not by a field of the message, so a package cannot
// claim the host's role for itself.
bool Session::mayConfigureWorld() const {
    return core.isWorldHost(remote);
}

// The comparison is exact, including case. A mismatch refuses the message and leaves the session
// open.
bool Session::claimsOwnName(const std::wstring& claimed, const char* what) const {
    if (claimed == getName())
        return true;
    sessionLog()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityWarning,
                                    "Session %d sent %s under another name; refused.\n", static_cast<int>(id), what);
    return false;
}

// Sets the world's map folder and the players' folder together so that they do not drift apart.
// With an empty path or one outside the save folder neither is touched, and the callers here carry
// on.
bool Session::useSaveFolder(const std::wstring& saveFile) {
    if (saveFile.empty() || !core.isInsideSaveFolder(saveFile))
        return false;
    core.getWorld().addMap(saveFile, true);
    core.getPlayerStore().setFolder(saveFile);
    return true;
}

// A player starting over: the session's own name at the current spawn, with nothing read from
// disk.
ClientSaveData Session::freshSaveData() {
    ClientSaveData save;
    save.playerName = getName();
    auto spawn = core.getWorld().getSpawnPosition();
    save.position = spawn;
    return save;
}

WorldDataPackage Session::buildWorldData() {
    WorldManager& world = core.getWorld();
    WorldDataPackage package;
    {
        // One lock covers all the world's fields, so the package cannot mix two set-ups. The
        // manager is asked after the lock is released. saveFile and playerName stay empty in this
        // package.
        std::lock_guard<std::mutex> guard(world.lock);
        package.seed = world.seed;
        package.gameMode = world.gameMode;
        package.generatorName = world.generatorName;
        package.generatorVersion = world.generatorVersion;
        package.worldSize = world.worldRadius;
        package.worldCenter = world.spawnCentre;
        package.minPlayers = world.playersRequired;
    }
    package.timeOfDay = core.getSessionManager().getTime();
    package.isOperator = core.getSessionManager().isOp(getName());
    return package;
}

// The host's client sets up the world: the settings are applied, a saved world is loaded or a new
// one begun, the host is registered and answered, and joins that were waiting may proceed.
void Session::handleSinglePlayerWorldData(std::string_view bytes) {
    WorldDataPackage package;
    if (!decode(bytes, package))
        return end("unreadable world data");
    if (!mayConfigureWorld()) {
        sessionLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                       L"Session %d is not the host's client; world set-up ignored.\n",
                                       static_cast<int>(id));
        return;
    }
    // A session that has joined cannot set the world up a second time; later changes go through
    // handleWorldReset.
    if (joined || !claimsOwnName(package.playerName, "a world set-up"))
        return;
    WorldManager& world = core.getWorld();
    ClientDataStore& store = core.getPlayerStore();
    SessionManager& manager = core.getSessionManager();

    package.isOperator = true;
    // Settings and folder come before load, which decides between a saved world and a new one.
    world.applyWorldSetup(package);
    useSaveFolder(package.saveFile);

    ClientSaveData save;
    save.playerName = package.playerName;
    if (!world.load()) {
        // A new world: the seed is chosen if none was given, the time starts at 800, and the spawn
        // becomes the centre. World, clock and package get the same values, so the reply matches
        // what the server runs.
        chooseSeedIfNone(package);
        package.timeOfDay = 800.0f;
        manager.setTime(800.0f);
        auto spawn = world.getSpawnPosition();
        save.position = spawn;
        {
            std::lock_guard<std::mutex> guard(world.lock);
            world.spawnCentre = spawn;
        }
        package.worldCenter = spawn;
    } else {
        // A saved world outranks what the client asked for, so its values are copied back into the
        // package for the reply.
        int mode = 0;
        {
            std::lock_guard<std::mutex> guard(world.lock);
            package.seed = world.seed;
            package.timeOfDay = world.timeOfDay;
            package.worldCenter = world.spawnCentre;
            package.generatorName = world.generatorName;
            package.generatorVersion = world.generatorVersion;
            package.worldSize = world.worldRadius;
            mode = world.gameMode;
        }
        // Outside mode 0 the player's file is not even looked at, thanks to the order of the test;
        // there, and for a player without a file, the position is the spawn.
        if (mode != 0 || !store.loadPlayer(save))
            save.position = world.getSpawnPosition();
    }
    sessionLog()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityInfo,
                                    "Got Single Player World Data Package.\n");
    sessionLog()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityInfo, "   Seed: %u\n",
                                    static_cast<unsigned>(package.seed));
    sessionLog()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityInfo, "   SaveFile: %s\n",
                                    toNarrow(package.saveFile).c_str());

    // From here on saveLeavingPlayer regards the session as one with data to save.
    joined = true;
    manager.addPlayer(id, package.playerName);
    manager.addOp(package.playerName);
    store.store(save);
    // The same order as in sendJoinReplies: map, world data, player data. Just the type of the
    // second message differs.
    sendRecordBytes(eMessageTypePortabilityMap, BinaryArchive::toBytes(world.getPortabilityMap()));
    sendRecordBytes(eMessageTypeSinglePlayerWorldData, BinaryArchive::toBytes(package));
    sendRecordBytes(eMessageTypeClientSaveData, BinaryArchive::toBytes(save));
    // Comes last because it lets the joins held back by deferUntilWorldSetUp go on, and those read
    // the seed, mode and spawn set above.
    core.worldSetUp();
}

void Session::handleMultiplayerWorldData(std::string_view bytes) {
    WorldDataPackage package;
    if (!decode(bytes, package))
        return end("unreadable world data");
    // A repeated join request is ignored, so a player is not added twice.
    if (joined || !claimsOwnName(package.playerName, "a join request"))
        return;
    // Too early in a hosted world: the join goes on once the host's client
    // has set the world up. This session reads nothing more until then.
    auto self = shared_from_this();
    // bytes is a view into body, which does not outlast this message's turn for certain, so the
    // waiting callback keeps a copy. It posts to the strand because it is called from outside this
    // session.
    const bool deferred = core.deferUntilWorldSetUp([this, self, kept = std::string(bytes)] {
        asio::post(strand, [this, self, kept] {
            joining = false;
            if (ended || cancelled)
                return;
            handleMultiplayerWorldData(kept);
            // The repeated call may set joining again while the player's file is loaded. That path
            // resumes reading itself, so a read here would be one too many.
            if (!joining && !ended && !cancelled && !stopReading)
                readHeader();
        });
    });
    if (deferred) {
        sessionLog()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityInfo,
                                        "Session %d joins once the host has set the world up.\n",
                                        static_cast<int>(id));
        // Can be set after the callback is registered, because the callback posts to the strand
        // and this handler occupies it until it returns.
        joining = true;
        return;
    }
    WorldManager& world = core.getWorld();
    joined = true;
    core.getSessionManager().addPlayer(id, package.playerName);

    ClientSaveData save;
    save.playerName = package.playerName;
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(world.lock);
        mode = world.gameMode;
    }
    // Outside mode 0 no file is needed: the replies are queued in this turn, joining stays false,
    // and handleReadBody starts the next read.
    if (mode != 0) {
        save.position = world.getSpawnPosition();
        return sendJoinReplies(save);
    }
    // The player's file is read on the saver thread, never here: a slow disk
    // must not hold up the other sessions of this thread. This session reads
    // its next message once the replies are out, which keeps its order.
    joining = true;
    core.loadPlayerLater(save, [this, self](bool found, ClientSaveData loaded) {
        asio::post(strand, [this, self, found, loaded = std::move(loaded)]() mutable {
            // The session may have ended during the disk read, so its state is tested again here;
            // self has kept the object alive meanwhile.
            joining = false;
            if (ended || cancelled)
                return;
            if (!found)
                loaded.position = core.getWorld().getSpawnPosition();
            sendJoinReplies(loaded);
            if (!stopReading)
                readHeader();
        });
    });
}

void Session::sendJoinReplies(const ClientSaveData& save) {
    WorldManager& world = core.getWorld();
    sendRecordBytes(eMessageTypePortabilityMap, BinaryArchive::toBytes(world.getPortabilityMap()));
    // Built at the moment of sending, not when the join arrived, so the time of day is current
    // even after a slow load.
    sendRecordBytes(eMessageTypeMultiplayerWorldData, BinaryArchive::toBytes(buildWorldData()));
    sendRecordBytes(eMessageTypeClientSaveData, BinaryArchive::toBytes(save));
}

void Session::handleCellChanges(std::string_view bytes) {
    CellKeyList keys;
    if (!decode(bytes, keys))
        return end("unreadable cell request");
    // The reply is built a few cells at a time, each slice a turn of its own
    // on the network threads, so a client asking for many populated cells
    // again and again does not hold up everybody else. This session reads its
    // next message once the reply is out, which keeps its order.
    cellReply = std::make_unique<CellReply>();
    cellReply->keys = std::move(keys);
    // The first slice runs inside handleReadBody, which reads on by itself if the reply is already
    // complete; later slices pass true and have to resume reading themselves.
    continueCellReply(false);
}

void Session::continueCellReply(bool resumeReading) {
    // If the session ended between two slices, the rest of the work is dropped and its memory
    // released.
    if (!cellReply || ended || cancelled) {
        cellReply.reset();
        return;
    }
    // Whichever limit is reached first ends the slice. A request for 100 different cells with few
    // changes takes four turns (32, 32, 32 and 4). Both limits are tested before a cell is
    // fetched, so one with 10000 changes is still taken whole.
    constexpr size_t kCellsPerTurn = 32;
    constexpr size_t kChangesPerTurn = 4096;
    WorldManager& world = core.getWorld();
    CellReply& reply = *cellReply;
    size_t cells = 0, changes = 0;
    while (reply.next < reply.keys.size() && cells < kCellsPerTurn && changes < kChangesPerTurn) {
        uint64_t key = reply.keys[reply.next++];
        if (reply.blocks.count(key))
            continue;  // asked twice: one answer
        ++cells;
        BlockChangeSet cellBlocks;
        AddedObjectSet cellObjects;
        // A cell without recorded changes is left out of the reply.
        if (world.getCellChanges(key, cellBlocks, cellObjects)) {
            changes += cellBlocks.size() + cellObjects.size();
            reply.blocks[key] = std::move(cellBlocks);
            reply.objects[key] = std::move(cellObjects);
        }
    }
    if (reply.next < reply.keys.size()) {
        auto self = shared_from_this();
        // Posting instead of looping gives the other handlers of the network threads a turn in
        // between.
        asio::post(strand, [this, self] { continueCellReply(true); });
        return;
    }
    // Blocks and objects go out as one message covering all slices. reply refers into cellReply,
    // so the bytes are made before the reset.
    sendRecordBytes(eMessageTypeCellChanges, BinaryArchive::toBytes(reply.blocks, reply.objects));
    // Has to be empty before reading resumes, since handleReadBody takes a set cellReply as a
    // reply still being built.
    cellReply.reset();
    // A reply done in the message's own turn leaves reading to the loop.
    if (resumeReading && !ended && !cancelled && !stopReading)
        readHeader();
}

// The box is spread over the cells it touches: each voxel is translated into the grid of every
// such cell, and each cell's changes are applied together. The box itself is then relayed.
void Session::handleVoxelChunk(std::string_view bytes) {
    VoxelChunkPacket chunk;
    if (!decode(bytes, chunk))
        return end("unreadable voxel chunk");
    // Sizes, origin and key come from the peer: a box of at most 65536 voxels
    // (the sparse index is 16 bits) whose origin lies in its base cell.
    auto inRange = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    int64_t volume = int64_t(chunk.sizeX) * chunk.sizeY * chunk.sizeZ;
    // For the volume, 64 x 32 x 32 = 65536 still passes, while 65 x 32 x 32 = 66560 is dropped.
    bool valid = inRange(chunk.sizeX, 1, 65536) && inRange(chunk.sizeY, 1, 65536) && inRange(chunk.sizeZ, 1, 65536) &&
                 volume <= 65536 && inRange(chunk.originX, 0, 33) && inRange(chunk.originY, 0, 33) &&
                 inRange(chunk.originZ, 0, 33) && isValidCellKey(chunk.baseKey);
    if (!valid) {
        sessionLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                       L"Session %d sent a voxel chunk out of bounds; dropped.\n",
                                       static_cast<int>(id));
        return;
    }

    // The dense box: which voxels are modified, and their bytes.
    std::vector<const VoxelChunkEntry*> dense(size_t(volume), nullptr);
    // Entries whose index lies outside the box are skipped, and of several with the same index the
    // last one counts. The table points into chunk.voxels, which must not change while it is used.
    for (const VoxelChunkEntry& entry : chunk.voxels)
        if (entry.index < volume)
            dense[entry.index] = &entry;

    const CellCoord base = CellCoord::fromKey(chunk.baseKey);
    const VoxelBox box{chunk.originX, chunk.originY, chunk.originZ, chunk.sizeX, chunk.sizeY, chunk.sizeZ};
    VoxelBox::TouchedCells touched;
    const int touchedCount = box.touchedCells(base, touched);
    WorldManager& world = core.getWorld();
    for (int i = 0; i < touchedCount; ++i) {
        const CellCoord& cell = touched[size_t(i)];
        // A neighbour beyond the edge of the world is skipped; the cells inside still get their
        // part.
        if (!validCell(cell))
            continue;
        // The box's origin in this cell's own grid. Cells lie 32 apart but their grids run from 0
        // to 33, so neighbours share layers. With base x 10, origin 30 and size 4 the box covers
        // 30 to 33; in cell 11 its origin is 30 - 32 = -2, and layers 0 and 1 are recorded there
        // too.
        int64_t ox = chunk.originX + int64_t(base.x - cell.x) * 32;
        int64_t oy = chunk.originY + int64_t(base.y - cell.y) * 32;
        int64_t oz = chunk.originZ + int64_t(base.z - cell.z) * 32;
        auto clampGrid = [](int64_t v) { return std::clamp<int64_t>(v, 0, 33); };
        std::vector<BlockChange> changes;
        for (int64_t x = clampGrid(ox); x <= clampGrid(ox + chunk.sizeX); ++x)
            for (int64_t y = clampGrid(oy); y <= clampGrid(oy + chunk.sizeY); ++y)
                for (int64_t z = clampGrid(oz); z <= clampGrid(oz + chunk.sizeZ); ++z) {
                    int64_t dx = x - ox, dy = y - oy, dz = z - oz;
                    // The upper loop bound is inclusive and may lie one past the box, so each
                    // position is tested before it is used to index dense.
                    if (!box.contains(dx, dy, dz))
                        continue;
                    const VoxelChunkEntry* voxel = dense[size_t(box.linearIndex(dx, dy, dz))];
                    // No entry means the voxel was not edited, and the cell keeps what it has
                    // there.
                    if (!voxel)
                        continue;
                    BlockChange change;
                    // The loops are clamped to 0 to 33, so the coordinates fit a byte.
                    change.x = uint8_t(x);
                    change.y = uint8_t(y);
                    change.z = uint8_t(z);
                    change.deltaX = voxel->deltaX;
                    change.deltaY = voxel->deltaY;
                    change.deltaZ = voxel->deltaZ;
                    change.material = voxel->material;
                    changes.push_back(change);
                }
        world.applyBlockChanges(cell.toKey(), changes);
    }
    // Reached after the bounds check alone, so a dropped chunk is not relayed. The others get the
    // box form and not the changes per cell.
    core.getSessionManager().broadcastVoxelChunk(chunk, this);
}

// Replaces the running world for the host: the old content is cleared, the new settings applied,
// and the host's client answered with the settings and a fresh player.
void Session::handleWorldReset(std::string_view bytes) {
    WorldDataPackage package;
    if (!decode(bytes, package))
        return end("unreadable world reset");
    if (!mayConfigureWorld()) {
        sessionLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                       L"Session %d is not the host's client; world reset ignored.\n",
                                       static_cast<int>(id));
        return;
    }
    if (!claimsOwnName(package.playerName, "a world reset"))
        return;
    WorldManager& world = core.getWorld();
    // Cleared before the new settings are applied, so that what is set below is not wiped again.
    world.clear();
    world.applyWorldSetup(package);
    chooseSeedIfNone(package);
    world.setTimeOfDay(package.timeOfDay);
    // The world and the manager each hold a time of day; both are set so that they agree.
    core.getSessionManager().setTime(package.timeOfDay);
    useSaveFolder(package.saveFile);
    // Made after the set-up, so the position is the spawn of the new world.
    ClientSaveData save = freshSaveData();
    sendRecordBytes(eMessageTypeSinglePlayerWorldData, BinaryArchive::toBytes(package));
    sendRecordBytes(eMessageTypeClientSaveData, BinaryArchive::toBytes(save));
}

// A seed of 0 means none was asked for. The seconds are cut to their low 32 bits and stored in the
// world as well as in the caller's package, so the client learns the seed in use.
void Session::chooseSeedIfNone(WorldDataPackage& package) {
    if (package.seed != 0)
        return;
    package.seed = static_cast<int32_t>(static_cast<uint32_t>(core.getSessionManager().wallSeconds()));
    WorldManager& world = core.getWorld();
    std::lock_guard<std::mutex> guard(world.lock);
    world.seed = package.seed;
}

// Gives the asking player fresh data and the current world settings; the world's content is not
// changed here. It needs a completed join, since before that there is no player to restart.
void Session::handleSurvivalRestart(std::string_view bytes) {
    WorldDataPackage package;
    if (!decode(bytes, package))
        return end("unreadable survival restart");
    if (!joined || !claimsOwnName(package.playerName, "a survival restart"))
        return;
    // Where players' data goes is the host's to say, not a remote client's.
    if (mayConfigureWorld() && !package.saveFile.empty() && core.isInsideSaveFolder(package.saveFile))
        core.getPlayerStore().setFolder(package.saveFile);
    ClientSaveData save = freshSaveData();
    sendRecordBytes(eMessageTypeMultiplayerWorldData, BinaryArchive::toBytes(buildWorldData()));
    sendRecordBytes(eMessageTypeClientSaveData, BinaryArchive::toBytes(save));
}

// ---------------------------------------------------------------- writing

void Session::sendRecordBytes(int32_t type, std::string bytes) {
    // A reply for one client takes the same path as a relay, so the cap and the order of sending
    // hold for both.
    send(type, std::make_shared<const std::string>(std::move(bytes)));
}

void Session::send(int32_t messageType, const SharedBytes& bytes) {
    if (cancelled || ended || !bytes)
        return;
    size_t size = MessageHeader::kSize + bytes->size();
    // The bytes are reserved first and tested afterwards, so two threads cannot both take the last
    // room. With a cap of 100 and 60 queued, two sends of 30 see 60 and 90 before them: the first
    // fits, the second would reach 120 and gives its share back.
    size_t before = queuedBytes.fetch_add(size);
    if (before + size > core.getSettings().maxQueuedBytes) {
        queuedBytes.fetch_sub(size);
        auto self = shared_from_this();
        // Ending is posted rather than done here: end calls back into the manager, which may
        // itself be the caller, in the middle of a broadcast.
        asio::post(strand, [this, self] {
            sessionLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                           L"Session %d does not read its messages; dropped.\n", static_cast<int>(id));
            end("write queue full");
        });
        return;
    }
    Outgoing message;
    MessageHeader header;
    header.type = messageType;
    // The header is made for each receiver, while the body stays the shared string and is not
    // copied.
    header.bodyLength = static_cast<int32_t>(bytes->size());
    header.encode(message.header.data());
    message.body = bytes;
    auto self = shared_from_this();
    asio::post(strand, [this, self, message = std::move(message)]() mutable {
        if (cancelled || ended) {
            // The session ended after the bytes were reserved; the message is not queued, so they
            // are given back.
            queuedBytes.fetch_sub(MessageHeader::kSize + message.body->size());
            return;
        }
        outgoing.push_back(std::move(message));
        // Overlapping writes on one socket could mix their bytes, so a new one starts just when
        // none is running; otherwise handleWrite gets to this message in its turn.
        if (!writing)
            writeNext();
    });
}

void Session::writeNext() {
    if (outgoing.empty()) {
        writing = false;
        // The queue has run dry after closeAfterSending, so the session can now end.
        if (closing)
            end(nullptr);
        return;
    }
    writing = true;
    // The message stays at the front of the queue until handleWrite removes it, because the
    // buffers merely point at its header and body.
    const Outgoing& next = outgoing.front();
    std::array<asio::const_buffer, 2> buffers{asio::buffer(next.header), asio::buffer(*next.body)};
    auto self = shared_from_this();
    asio::async_write(sock, buffers,
                      asio::bind_executor(strand, [this, self](const boost::system::error_code& error, size_t) {
                          handleWrite(error);
                      }));
}

void Session::handleWrite(const boost::system::error_code& error) {
    // The finished message is removed and its bytes released whatever the outcome, so the count
    // stays right on errors too.
    if (!outgoing.empty()) {
        queuedBytes.fetch_sub(MessageHeader::kSize + outgoing.front().body->size());
        outgoing.pop_front();
    }
    if (cancelled || ended) {
        writing = false;
        return;
    }
    if (error) {
        writing = false;
        // After a failed write the stream cannot be continued, and what is still queued is not
        // sent.
        end(nullptr);
        return;
    }
    writeNext();
}

void Session::sendDatagram(const SharedBytes& bytes) {
    // Works on a copy of the endpoint, so stateMutex is not held during the send.
    std::optional<asio::ip::udp::endpoint> to = getUdpEndpoint();
    if (to && bytes)
        core.sendDatagram(bytes, *to);
}

std::optional<asio::ip::udp::endpoint> Session::getUdpEndpoint() const {
    // The endpoint can be set, cleared and read from different threads; the lock keeps a reader
    // from seeing half of one.
    std::lock_guard<std::mutex> guard(stateMutex);
    return udpEndpoint;
}

void Session::setUdpEndpoint(const asio::ip::udp::endpoint& endpoint) {
    std::lock_guard<std::mutex> guard(stateMutex);
    udpEndpoint = endpoint;
}

void Session::clearUdpEndpoint() {
    std::lock_guard<std::mutex> guard(stateMutex);
    udpEndpoint.reset();
}

// ---------------------------------------------------------------- ending

void Session::closeAfterSending() {
    // Set before the post, so a write that completes in the meantime already sees it in writeNext.
    closing = true;
    stopReading = true;
    auto self = shared_from_this();
    asio::post(strand, [this, self] {
        // Runs after a send posted just before by the same caller, so a refusal's reply is already
        // queued or on its way. With nothing left to write the session ends here; otherwise
        // writeNext ends it.
        if (!writing && outgoing.empty())
            end(nullptr);
    });
}

void Session::saveLeavingPlayer() {
    // Only a session that joined has anything to save; the others' files are
    // written when they leave or at the autosave, and never here: a leave
    // must not cost the players who stay anything.
    if (!joined)
        return;
    WorldManager& world = core.getWorld();
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(world.lock);
        mode = world.gameMode;
    }
    // Players' data is kept in mode 0 alone, and the request is handed to the core so that this
    // thread does not wait for the disk.
    if (mode == 0)
        core.savePlayerLater(getName());
}

void Session::end(const char* reason) {
    // The exchange lets the first caller through, whether it comes by end or by close, so saving
    // and removal are not repeated.
    if (ended.exchange(true))
        return;
    // The kind is made of the reason without the session's id, so all sessions share one count;
    // with the id each would be a kind of its own and nothing would be held back.
    if (reason && core.getLogThrottle().admit(std::string("Session closed: ") + reason))
        sessionLog()->printChannelPriorityA(eDebugChannelNetworkServer, ePriorityInfo, "Session %d closed: %s\n",
                                        static_cast<int>(id), reason);
    // The save is requested before the removal, while the manager still lists this session.
    saveLeavingPlayer();
    core.getSessionManager().removeSession(shared_from_this());
}

// The same steps as end, sharing its flag, but without a log line.
void Session::close() {
    if (ended.exchange(true))
        return;
    saveLeavingPlayer();
    core.getSessionManager().removeSession(shared_from_this());
}

void Session::cancel() {
    if (cancelled.exchange(true))
        return;
    // Keeps a later end or close from saving and removing again, and makes handlers that still
    // complete return early.
    ended = true;
    auto self = shared_from_this();
    // The socket is not made for use from several threads, so it is closed on the strand. Pending
    // reads and writes then complete with an error.
    asio::post(strand, [this, self] {
        boost::system::error_code ignored;
        handshakeTimer.cancel();
        // Errors are ignored because the peer may already have closed the connection.
        sock.shutdown(tcp::socket::shutdown_both, ignored);
        sock.close(ignored);
    });
}

}
