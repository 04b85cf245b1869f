/*
 * Keeps the server's shared record of who is connected, who has been admitted under which name,
 * who plays, and how the match stands, and relays messages between the clients. A session is
 * listed by addSession, gets its name through admit and becomes a player through addPlayer; relays
 * go to admitted sessions. Packets from clients pass through handleGenericPacket, which filters
 * them, runs commands and then relays what is left. Ready players start a match through
 * updateTime, and checkMatchEndLocked ends it and prepares the next world. One mutex guards all
 * this state: methods ending in Locked expect the caller to hold it, and callbacks and session
 * start or cancel run after it is released.
 */
#include "network/server/SessionManager.h"
#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "core/GameConfig.h"
#include "network/server/CommandLine.h"
#include "network/common/MessageType.h"
#include "world/saves/WorldManager.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwchar>

namespace Pallidor::Server {

using namespace Pallidor::Common;

namespace {
// Serializes a value once into an immutable shared string, so the same buffer can sit in the send
// queue of every receiver.
template <class T>
SharedBytes encode(const T& value) {
    return std::make_shared<const std::string>(BinaryArchive::toBytes(value));
}

// The id travels as decimal text rather than binary: id 12 becomes the two characters "12".
SharedBytes decimalBody(int32_t id) {
    return std::make_shared<const std::string>(std::to_string(id));
}

// Commands that act on other players or the match; a client never gets
// them relayed, whoever sent them, since clients run relayed command lines
// with their own operator check off.
bool isServerOnlyCommand(const std::wstring& word) {
    static const wchar_t* const words[] = {
        L"/kick", L"/op", L"/deop", L"/ban", L"/unban", L"/forcematchrestart", L"/forcematchreset"};
    for (const wchar_t* w : words)
        if (word == w)
            return true;
    return false;
}

// Builds the text bit by bit, lowest first, for the player list in the log. Flags 5 (bits 0 and 2)
// give "Alive Starving ", trailing space included; bits above the sixth add nothing.
std::wstring stateFlagsText(int32_t flags) {
    if (flags == 0)
        return L"Unknown";
    static const wchar_t* const names[] = {L"Alive ",    L"Dead ",      L"Starving ",
                                           L"Bleeding ", L"Knockback ", L"Spectating "};
    std::wstring text;
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1 << bit))
            text += names[bit];
    return text;
}

// These numbers arrive from clients as the targetId of a status change. State 3 is what updateTime
// counts as ready, and 1 and 2 are what checkMatchEndLocked counts as taking part.
const wchar_t* lobbyStateText(uint8_t state) {
    switch (state) {
        case 0:
            return L"In Lobby";
        case 1:
            return L"In Game";
        case 2:
            return L"Spectating";
        case 3:
            return L"Ready";
        default:
            return L"Unknown";
    }
}

DebugOutput* managerLog() {
    return DebugOutput::getInstance();
}
}

// The wall clock starts out as the system's seconds since the epoch and can be replaced through
// setWallClock. An empty path selects the time file among the game's assets.
SessionManager::SessionManager(const std::wstring& timeFilePath)
    : wallClock([] {
          return static_cast<int64_t>(
              std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count());
      }) {
    players.max_load_factor(1.0f);
    std::wstring path = timeFilePath;
    if (path.empty()) {
        GameConfig config;
        path = config.getAssetPath(L"Data/timedata.txt");
    }
    clock.loadTimeFile(path);
}

SessionManager::~SessionManager() = default;

// Null is a valid world: gameMode then reports 0, which keeps matches from starting or ending, and
// playersRequired reports 1.
void SessionManager::setWorld(WorldManager* w) {
    Lock lock(mutex);
    world = w;
}

void SessionManager::setWallClock(std::function<int64_t()> c) {
    Lock lock(mutex);
    wallClock = std::move(c);
}

// Copies the function under the lock and calls it outside, so a clock that takes time or calls
// back into the manager does not run with the mutex held. Without a clock the result is 0.
int64_t SessionManager::wallSeconds() const {
    std::function<int64_t()> c;
    {
        Lock lock(mutex);
        c = wallClock;
    }
    return c ? c() : 0;
}

// Takes the world's lock but not the manager's, so it can be called with mutex held, as updateTime
// and checkMatchEndLocked do. The order is therefore mutex first, then world->lock; taking them
// the other way round elsewhere could deadlock.
int SessionManager::gameMode() const {
    if (!world)
        return 0;
    std::lock_guard<std::mutex> guard(world->lock);
    return world->gameMode;
}

int SessionManager::playersRequired() const {
    if (!world)
        return 1;
    std::lock_guard<std::mutex> guard(world->lock);
    return world->playersRequired;
}

// Creates a default entry when the id is new, so use it only where a player is meant to come into
// being; the other methods look up with find. The caller holds mutex for as long as it uses the
// reference.
PlayerStatusPacket& SessionManager::player(int32_t id) {
    return players[id];
}

// ---------------------------------------------------------------- sessions

void SessionManager::addSession(const SessionPtr& session) {
    {
        // The session is listed before it starts, because admit records a name only for a listed
        // id. The scope ends before start(), so reading begins without the lock held.
        Lock lock(mutex);
        sessions[session->getId()] = session;
    }
    // The endpoint starts out empty so that storePlayerUpdate can fill it in from the player's
    // first datagram.
    session->clearUdpEndpoint();
    session->start();
}

// Takes a session out of every table in one locked step, tells the others, then cancels it and
// reports the loss outside the lock. It may be called repeatedly or from several paths for the
// same session; the first call does the work.
void SessionManager::removeSession(const SessionPtr& session) {
    if (!session)
        return;
    std::wstring name = L"Unknown";
    bool wasPlayer = false;
    size_t remaining = 0;
    {
        Lock lock(mutex);
        int32_t id = session->getId();
        auto it = sessions.find(id);
        // Comparing the pointer as well as the id keeps a late call for an old session from
        // removing a newer one listed under the same id.
        if (it == sessions.end() || it->second != session)
            return;  // removed already: a session goes at most once
        // Erased before the broadcasts below, so the leaving session is not among their receivers.
        sessions.erase(it);
        bool wasAdmitted = admittedNames.erase(id) > 0;
        auto entry = players.find(id);
        if (entry != players.end()) {
            wasPlayer = true;
            name = entry->second.playerName;
            players.erase(entry);
        }
        remaining = sessions.size();
        // Any departure stops a running countdown; updateTime starts a full one again if those
        // left are all ready.
        countdown = 0.0;
        // A connection that never got past the handshake was never announced, so its end is not
        // announced either.
        if (wasAdmitted || wasPlayer) {
            sendToAdmitted(eMessageTypeClientDisconnect, decimalBody(id), nullptr);
            broadcastPlayerListLocked();
        }
    }
    session->cancel();
    if (name != L"Unknown")
        managerLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"%s has disconnected! (%d players)\n",
                                       name.c_str(), static_cast<int>(remaining));
    // Called without the lock, and with a copy of the name since the player's entry is gone by
    // now, so the callback may use the manager's own methods.
    if (wasPlayer && onPlayerRemoved)
        onPlayerRemoved(name);
}

// Looks up the first session afresh in each round instead of iterating, since the table can change
// while the lock is released for close(). The shared pointer keeps the session alive until
// removeSession returns, and that call makes sure the loop moves on.
void SessionManager::closeAllSessions() {
    for (;;) {
        SessionPtr first;
        {
            Lock lock(mutex);
            if (sessions.empty())
                break;
            first = sessions.begin()->second;
        }
        first->close();
        removeSession(first);  // in case close() did not get that far
    }
    Lock lock(mutex);
    sessions.clear();
    admittedNames.clear();
}

size_t SessionManager::getSessionCount() const {
    Lock lock(mutex);
    return sessions.size();
}

size_t SessionManager::getPendingCount() const {
    Lock lock(mutex);
    // The min keeps the unsigned subtraction from wrapping round to a huge count should there ever
    // be more names than sessions.
    return sessions.size() - std::min(sessions.size(), admittedNames.size());
}

bool SessionManager::hasSessionId(int32_t id) const {
    Lock lock(mutex);
    return sessions.count(id) > 0;
}

SessionManager::SessionPtr SessionManager::findSession(int32_t id) const {
    Lock lock(mutex);
    auto it = sessions.find(id);
    return it == sessions.end() ? nullptr : it->second;
}

// Decides on a handshake and reserves the name under a single lock, so two clients asking for the
// same name at once cannot both get it. The checks run in a fixed order: a banned name is reported
// as banned even if it is also taken or the version is wrong.
SessionManager::eAdmission SessionManager::admit(int32_t sessionId, const std::wstring& name, bool versionMatches) {
    Lock lock(mutex);
    if (std::find(bans.begin(), bans.end(), name) != bans.end())
        return eAdmitBanned;
    // A name counts as taken if a player has it or if another session was admitted with it and has
    // not joined yet. The session's own reservation is skipped, so a repeated handshake before
    // joining is not a duplicate of itself.
    bool duplicate =
        std::any_of(players.begin(), players.end(), [&](const auto& p) { return p.second.playerName == name; }) ||
        std::any_of(admittedNames.begin(), admittedNames.end(),
                    [&](const auto& a) { return a.first != sessionId && a.second == name; });
    if (duplicate)
        return eAdmitDuplicate;
    if (!versionMatches)
        return eAdmitWrongVersion;
    // If the session was removed in the meantime, no name is stored; an entry without a session
    // would keep that name taken with nothing left to release it.
    if (sessions.count(sessionId))
        admittedNames[sessionId] = name;
    return eAdmitted;
}

bool SessionManager::isAdmitted(int32_t sessionId) const {
    Lock lock(mutex);
    return admittedNames.count(sessionId) > 0;
}

// ---------------------------------------------------------------- players

void SessionManager::addPlayer(int32_t id, const std::wstring& name) {
    {
        Lock lock(mutex);
        PlayerStatusPacket& entry = player(id);
        entry.playerName = name;
        entry.lobbyState = 0;
        if (name == L"Unknown")
            managerLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                           L"Player 'Unknown' inserted @ addPlayer!\n");
        managerLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityInfo, L"%s has connected! (%d players)\n",
                                       name.c_str(), static_cast<int>(sessions.size()));
        // Encoded after the new entry is filled in, so the list already holds the newcomer. Both
        // bodies are built once and shared by all receivers, the newcomer's own session included
        // if it is admitted.
        SharedBytes list = encode(players);
        SharedBytes connect = decimalBody(id);
        for (auto& [sid, session] : sessions) {
            if (!admittedNames.count(sid))
                continue;
            session->send(eMessageTypePlayerList, list);
            session->send(eMessageTypeClientConnect, connect);
        }
    }
    // Runs after the lock is released, like onPlayerRemoved, so the callback can call back into
    // the manager.
    if (onPlayerAdded)
        onPlayerAdded(name);
}

bool SessionManager::hasPlayer(int32_t id) const {
    Lock lock(mutex);
    return players.count(id) > 0;
}

std::wstring SessionManager::getPlayerName(int32_t id) const {
    Lock lock(mutex);
    auto it = players.find(id);
    // An unknown id gets the name a default-constructed status packet carries, so callers need no
    // separate check.
    return it == players.end() ? PlayerStatusPacket().playerName : it->second.playerName;
}

// Applies a client's lobby state to its own entry, found by the sender's id and not by anything in
// the packet, then sends everyone the new list.
void SessionManager::updatePlayerStatus(const GenericPacket& packet, const ISession& sender) {
    Lock lock(mutex);
    auto entry = players.find(sender.getId());
    if (entry == players.end())
        return;  // not joined yet
    if (packet.text != sender.getName()) {
        // The name was fixed at the handshake; a status may not rename.
        managerLog()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                       L"Refused a status change naming another player from session %d\n",
                                       static_cast<int>(sender.getId()));
        return;
    }
    // Every accepted status change cancels the countdown, so a player who reports anything in its
    // last second makes it begin again from the full time.
    countdown = 0.0;
    entry->second.playerName = packet.text;
    // The lobby state comes in targetId and is kept as its low byte. A value of 1 (in game) also
    // marks the match as running, which checkMatchEndLocked requires before it will end one.
    entry->second.lobbyState = static_cast<uint8_t>(packet.targetId & 0xFF);
    if (packet.targetId == 1)
        matchInProgress = true;
    if (packet.text == L"Unknown")
        managerLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                       L"Player 'Unknown' inserted @ updatePlayerStatus!\n");
    broadcastPlayerListLocked();
}

// Looks at joined players only; admit also covers names reserved by sessions that have not joined.
bool SessionManager::isDuplicateName(const std::wstring& name) const {
    Lock lock(mutex);
    return std::any_of(players.begin(), players.end(), [&](const auto& p) { return p.second.playerName == name; });
}

SessionManager::PlayerMap SessionManager::getPlayers() const {
    Lock lock(mutex);
    return players;
}

// ---------------------------------------------------------------- lists

namespace {
// Keeps each name at most once in the list, which is why removeFirst can stop at the first match.
void addUnique(std::vector<std::wstring>& list, const std::wstring& name) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}
void removeFirst(std::vector<std::wstring>& list, const std::wstring& name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it != list.end())
        list.erase(it);
}
}

void SessionManager::addOp(const std::wstring& name) {
    Lock lock(mutex);
    addUnique(ops, name);
}

void SessionManager::removeOp(const std::wstring& name) {
    Lock lock(mutex);
    removeFirst(ops, name);
}

bool SessionManager::isOp(const std::wstring& name) const {
    Lock lock(mutex);
    return isOpLocked(name);
}

// For callers that already hold mutex; isOp is the same test for everyone else.
bool SessionManager::isOpLocked(const std::wstring& name) const {
    return std::find(ops.begin(), ops.end(), name) != ops.end();
}

void SessionManager::addBan(const std::wstring& name) {
    Lock lock(mutex);
    addUnique(bans, name);
}

void SessionManager::removeBan(const std::wstring& name) {
    Lock lock(mutex);
    removeFirst(bans, name);
}

bool SessionManager::isBanned(const std::wstring& name) const {
    Lock lock(mutex);
    return std::find(bans.begin(), bans.end(), name) != bans.end();
}

std::vector<std::wstring> SessionManager::getOps() const {
    Lock lock(mutex);
    return ops;
}

std::vector<std::wstring> SessionManager::getBans() const {
    Lock lock(mutex);
    return bans;
}

// ---------------------------------------------------------------- relays

void SessionManager::sendToAdmitted(int32_t type, const SharedBytes& body, const ISession* except) {
    for (auto& [id, session] : sessions)
        if (session.get() != except && admittedNames.count(id))
            session->send(type, body);
}

void SessionManager::broadcastAddGameObject(const AddedGameObject& object, const ISession* sender) {
    // Encoding needs no shared state here, so it is done before taking the lock and other threads
    // wait less.
    SharedBytes body = encode(object);
    Lock lock(mutex);
    sendToAdmitted(eMessageTypeAddGameObject, body, sender);
}

void SessionManager::broadcastRemoveGameObject(const AddedGameObject& object, const ISession* sender) {
    SharedBytes body = encode(object);
    Lock lock(mutex);
    sendToAdmitted(eMessageTypeRemoveGameObject, body, sender);
}

void SessionManager::broadcastVoxelChunk(const VoxelChunkPacket& chunk, const ISession* sender) {
    SharedBytes body = encode(chunk);
    Lock lock(mutex);
    sendToAdmitted(eMessageTypeVoxelChunk, body, sender);
}

void SessionManager::broadcastStateChanges(const StateChangesPacket& packet, const ISession* sender) {
    // The packet is copied because the sender's id replaces the playerId it claims. Without a
    // sender the packet is the server's own and keeps its playerId.
    StateChangesPacket relayed = packet;
    if (sender)
        relayed.playerId = sender->getId();  // a client speaks only for itself
    SharedBytes body = encode(relayed);
    Lock lock(mutex);
    sendToAdmitted(eMessageTypeStateChanges, body, sender);
}

void SessionManager::broadcastPlayerList() {
    Lock lock(mutex);
    broadcastPlayerListLocked();
}

void SessionManager::broadcastPlayerListLocked() {
    // Unlike the other broadcasts, this one has to encode under the lock, since it reads the
    // players table itself.
    sendToAdmitted(eMessageTypePlayerList, encode(players), nullptr);
}

// Sends to admitted sessions, and to the sender only if the packet asks for that with
// includeSender. With a null sender nobody is left out.
void SessionManager::relayGenericLocked(const GenericPacket& packet, const ISession* sender) {
    SharedBytes body = encode(packet);
    for (auto& [id, session] : sessions) {
        if (!admittedNames.count(id))
            continue;
        if (session.get() == sender && !packet.includeSender)
            continue;
        session->send(eMessageTypeGeneric, body);
    }
}

// Takes the packet by value because the steps below rewrite it: the source id is corrected here
// and the health result is filled in by processCommandLocked before the relay. A null sender means
// the packet comes from the server itself and skips the client checks.
void SessionManager::handleGenericPacket(GenericPacket packet, const ISession* sender) {
    Lock lock(mutex);
    if (sender) {
        int32_t id = sender->getId();
        if (!admittedNames.count(id))
            return;
        switch (packet.type) {
            case eGenericPacketMatchEnd:
            case eGenericPacketOp:
            case eGenericPacketStartGame:
                return;  // the server's own events
            case eGenericPacketPing:
                // Clients answer every ping with a ping: relaying (or answering)
                // them would bounce between clients without end.
                return;
            case eGenericPacketHealthChange:
                // A hit keeps its sourceId, because the report may come from the target while the
                // source is someone else.
                if (packet.sourceId != id && packet.targetId != id)
                    return;  // only the attacker or the target may report a hit
                break;
            default:
                // Overwriting the source keeps a client from speaking as another player or under
                // the console's id.
                packet.sourceId = id;
                break;
        }
    }
    if (packet.type == eGenericPacketHealthChange && !players.count(packet.targetId))
        return;  // no such player
    // True means the command was fully dealt with here and is not relayed. The match check follows
    // at once so that a forced restart or reset takes effect now and not at the next player
    // update.
    if (processCommandLocked(packet, sender)) {
        checkMatchEndLocked();
        return;
    }
    if (packet.type == eGenericPacketCommand && sender) {
        CommandLine line;
        // Commands from clients who are not operators end here. The lookup cannot add an entry, as
        // the sender was found to be admitted above.
        if (!isOpLocked(admittedNames[sender->getId()]))
            return;
        // Catches server commands that processCommandLocked did not consume: "/kick" without a
        // name returns false there and would otherwise be relayed.
        if (line.parse(packet.text) && isServerOnlyCommand(line.command))
            return;
    }
    relayGenericLocked(packet, sender);
}

// Stores the player's state flags and passes the update on to the other admitted sessions. The
// endpoints are collected under the lock and the sending is done after it; if there is no fan-out
// function, each session sends its own datagram instead.
void SessionManager::storePlayerUpdate(const UDPPlayerUpdatePacket& update,
                                       const boost::asio::ip::udp::endpoint& senderEndpoint, int32_t senderId,
                                       const DatagramFanOut& fanOut) {
    SharedBytes bytes = encode(update);
    const DatagramFanOut& send = fanOut ? fanOut : sendDatagramToAll;
    std::vector<boost::asio::ip::udp::endpoint> receivers;
    {
        Lock lock(mutex);
        auto entry = players.find(update.playerId);
        if (entry != players.end())
            entry->second.stateFlags = update.stateFlags;
        receivers.reserve(sessions.size());
        for (auto& [id, session] : sessions) {
            if (!admittedNames.count(id))
                continue;
            if (id == senderId) {
                // The sender's address is taken from its first datagram and then kept; later
                // datagrams do not change it.
                if (!session->getUdpEndpoint())
                    session->setUdpEndpoint(senderEndpoint);
            } else if (!send) {
                session->sendDatagram(bytes);
            } else if (auto endpoint = session->getUdpEndpoint()) {
                receivers.push_back(*endpoint);
            }
        }
        // The new flags may say that the last opponent has died, so the end of the match is
        // checked in the same locked step.
        checkMatchEndLocked();
    }
    // The sends leave the lock: relays of players served by other network
    // threads go out at the same time. One player's updates are relayed by
    // one thread at a time, so they keep their order.
    if (send && !receivers.empty())
        send(bytes, receivers);
}

// ---------------------------------------------------------------- commands

bool SessionManager::processCommandLocked(GenericPacket& packet, const ISession* sender) {
    if (packet.type == eGenericPacketHealthChange) {
        // Returns false so that the hit is still relayed, now carrying the resulting health for
        // the clients to adopt.
        applyHealthChangeLocked(packet);
        return false;
    }
    if (packet.type != eGenericPacketCommand)
        return false;
    // A command without a session runs only if it carries the console's id; it then acts as
    // "SERVER" and needs no operator entry.
    if (!sender && packet.sourceId != kConsoleId)
        return false;

    std::wstring senderName = sender ? admittedNames[sender->getId()] : std::wstring(L"SERVER");
    if (sender && !isOpLocked(senderName))
        return false;
    CommandLine line;
    if (!line.parse(packet.text))
        return false;
    const std::wstring& word = line.command;
    const std::vector<std::wstring>& args = line.arguments;
    auto info = [](const wchar_t* format, auto... values) {
        managerLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, format, values...);
    };

    if (word == L"/time" && !args.empty()) {
        wchar_t* end = nullptr;
        double v = std::wcstod(args[0].c_str(), &end);
        // Accepts the argument only if something was parsed, nothing follows the number, and it is
        // finite: "12.5" passes, while "12x", "abc" and "nan" do not.
        if (end != args[0].c_str() && *end == L'\0' && std::isfinite(v)) {
            clock.setTime(static_cast<float>(v));
            // Passes on the clock's own reading rather than the typed number, so the world and the
            // clock agree on whatever the clock made of it.
            if (world)
                world->setTimeOfDay(clock.getTime());
            return false;  // relayed too, so the clients set their clocks
        }
    }
    if (word == L"/forcematchrestart") {
        // Only sets the request; checkMatchEndLocked acts on it. Clearing the reset flag lets a
        // restart override an earlier reset that is still waiting, so the next match gets a new
        // map or seed.
        restartRequested = true;
        resetRequested = false;
        info(L"Match Restart requested by %s\n", senderName.c_str());
        return true;
    }
    if (word == L"/forcematchreset") {
        restartRequested = true;
        resetRequested = true;
        info(L"Match Reset requested by %s\n", senderName.c_str());
        return true;
    }
    if (word == L"/playerstatus") {
        info(L"Player List\n");
        for (const auto& [id, p] : players) {
            info(L"  %d = %s\n", static_cast<int>(id), stateFlagsText(p.stateFlags).c_str());
            info(L"  %d = %s, %s\n", static_cast<int>(id), p.playerName.c_str(), lobbyStateText(p.lobbyState));
        }
        return true;
    }
    // The commands below all need a name, so an empty argument list stops here before args[0] is
    // read.
    if (args.empty())
        return false;
    const std::wstring& name = args[0];
    if (word == L"/kick") {
        if (SessionPtr target = findByNameLocked(name)) {
            // The notice is queued first and the connection closes after sending, so the client
            // can still learn that it was disconnected. A name nobody is using counts as handled
            // all the same.
            target->send(eMessageTypeClientDisconnect, decimalBody(target->getId()));
            target->closeAfterSending();
            info(L"%s has been kicked by %s\n", name.c_str(), senderName.c_str());
        }
        return true;
    }
    if (word == L"/op" || word == L"/deop") {
        bool opped = word == L"/op";
        // Rights change only for someone connected, and the target is told by an event whose
        // sourceId is 1 for granted and 0 for withdrawn.
        if (SessionPtr target = findByNameLocked(name)) {
            GenericPacket event;
            event.type = eGenericPacketOp;
            event.sourceId = opped ? 1 : 0;
            event.text = senderName;
            managerLog()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "Sending op event...\n");
            target->send(eMessageTypeGeneric, encode(event));
            if (opped)
                addUnique(ops, name);
            else
                removeFirst(ops, name);
            info(opped ? L"%s has been opped by %s\n" : L"%s has been deopped by %s\n", name.c_str(),
                 senderName.c_str());
        }
        return true;
    }
    if (word == L"/ban") {
        // The ban is recorded before the lookup, so a name can be banned while its owner is
        // offline; admit will then refuse it.
        addUnique(bans, name);
        if (SessionPtr target = findByNameLocked(name)) {
            target->send(eMessageTypeClientDisconnect, decimalBody(target->getId()));
            target->closeAfterSending();
            info(L"%s has been banned by %s\n", name.c_str(), senderName.c_str());
        }
        return true;
    }
    if (word == L"/unban") {
        removeFirst(bans, name);
        info(L"%s has been unbanned by %s\n", name.c_str(), senderName.c_str());
        return true;
    }
    return false;
}

// Searches the names fixed at the handshake, so it also finds a session that is admitted but has
// not joined as a player. Null means that no such session is connected.
SessionManager::SessionPtr SessionManager::findByNameLocked(const std::wstring& name) const {
    for (const auto& [id, admittedName] : admittedNames)
        if (admittedName == name) {
            auto it = sessions.find(id);
            if (it != sessions.end())
                return it->second;
        }
    return nullptr;
}

void SessionManager::applyHealthChangeLocked(GenericPacket& packet) {
    auto entry = players.find(packet.targetId);
    if (entry == players.end())
        return;
    PlayerStatusPacket& p = entry->second;
    bool spectating = p.stateFlags == 32;
    bool dead = p.health == 0.0f && p.stateFlags == 2;
    // Spectators and the dead keep their health, so a late hit or heal cannot revive anyone, and a
    // NaN or infinite value is ignored because it would spoil the stored health.
    if (!spectating && !dead && std::isfinite(packet.value)) {
        // The value is added, so damage is negative: health 30 with -50 is held at 0 and the
        // player is marked dead (flags 2).
        p.health = std::clamp(p.health + static_cast<float>(packet.value), 0.0f, kFullHealth);
        if (p.health == 0.0f)
            p.stateFlags = 2;
    }
    // Set even when nothing changed, so the relayed packet reports the health the server holds.
    packet.result = p.health;
}

// ---------------------------------------------------------------- clock and match

float SessionManager::getTime() const {
    Lock lock(mutex);
    return clock.getTime();
}

void SessionManager::setTime(float value) {
    Lock lock(mutex);
    clock.setTime(value);
}

// Advances the game clock and runs the countdown to the match. A negative or non-finite dt is
// dropped, since it would corrupt both.
void SessionManager::updateTime(double dt, double totalTime) {
    if (!std::isfinite(dt) || dt < 0.0)
        return;
    Lock lock(mutex);
    clock.advance(dt);
    size_t ready =
        std::count_if(players.begin(), players.end(), [](const auto& p) { return p.second.lobbyState == 3; });
    // Every known player must be ready, and at least the required number
    // (never fewer than one, or an empty server would start matches).
    size_t required = std::max<size_t>(players.size(), 1);
    int requiredByWorld = playersRequired();
    // Only a positive requirement is cast; a negative one would turn into a huge unsigned number.
    // With 1 player and 2 required, ready must reach 2; with 3 players and 2 required, it must
    // reach 3.
    if (requiredByWorld > 0)
        required = std::max<size_t>(required, static_cast<size_t>(requiredByWorld));
    if (ready < required) {
        countdown = 0.0;
    } else if (countdown == 0.0 && gameMode() != 0) {
        // The step below already takes dt off in the same call: at 0.5 per call the first leaves
        // 5.5 and the twelfth reaches 0 and starts the match.
        countdown = 6.0;
    }
    if (countdown > 0.0) {
        countdown -= dt;
        if (countdown <= 0.0) {
            countdown = 0.0;
            startMatchLocked();
        }
    }
}

void SessionManager::startMatch() {
    Lock lock(mutex);
    startMatchLocked();
}

// Marks every player alive, then sends the start event to those who are ready. It leaves the lobby
// states and matchInProgress alone; both follow when a client reports that it is in game.
void SessionManager::startMatchLocked() {
    for (auto& [id, p] : players)
        p.stateFlags = 1;
    GenericPacket start;
    start.type = eGenericPacketStartGame;
    SharedBytes body = encode(start);
    for (auto& [id, session] : sessions) {
        auto entry = players.find(id);
        if (entry != players.end() && entry->second.lobbyState == 3) {
            managerLog()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "Sending start game event...\n");
            session->send(eMessageTypeGeneric, body);
        }
    }
}

void SessionManager::checkMatchEnd() {
    Lock lock(mutex);
    checkMatchEndLocked();
}

// Ends a running match once at most one player is alive and everyone is in game or spectating, or
// at once if a restart was requested. It then announces the winner, readies the world and returns
// the players to the lobby.
void SessionManager::checkMatchEndLocked() {
    // Mode 0 is also what a missing world reports, so world is not null beyond this line.
    if (gameMode() == 0 || !matchInProgress)
        return;
    int32_t winner = -1;
    if (!restartRequested) {
        size_t inGame = 0;
        for (const auto& [id, p] : players) {
            // Flags of 0 (unknown), 2 (dead) and 32 (spectating) do not count as alive. With flags
            // 1 and 2 the first player is the winner; with 2 and 2 winner stays -1 and the match
            // ends without one.
            if (p.stateFlags != 0 && p.stateFlags != 2 && p.stateFlags != 32) {
                if (winner != -1)
                    return;  // two still alive: the match goes on
                winner = id;
            }
            if (p.lobbyState == 1 || p.lobbyState == 2)
                ++inGame;
        }
        // A player still in the lobby or only ready holds the end back, so a match is not decided
        // while some have yet to enter it.
        if (inGame != players.size())
            return;
        if (winner != -1 && singlePlayer)
            return;  // a lone survivor does not end a single-player match
    }

    GenericPacket end;
    end.type = eGenericPacketMatchEnd;
    end.sourceId = winner;
    relayGenericLocked(end, nullptr);

    std::wstring generatorName;
    int32_t generatorVersion = 0;
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(world->lock);
        // Read before clear() and, outside mode 2, written back after it, so the next world uses
        // the same generator.
        generatorName = world->generatorName;
        generatorVersion = world->generatorVersion;
        mode = world->gameMode;
    }
    world->clear();
    if (mode == 2) {
        // A restart moves on to the next map, while a reset skips that step before loading.
        if (!resetRequested)
            world->nextMap();
        world->load();
    } else {
        // The world's lock is held only for these fields and not across clear(), nextMap() or
        // load() above.
        std::lock_guard<std::mutex> guard(world->lock);
        world->generatorName = generatorName;
        world->generatorVersion = generatorVersion;
        if (!resetRequested)
            world->seed = static_cast<int32_t>(static_cast<uint32_t>(wallClock()));
    }
    for (auto& [id, p] : players) {
        p.lobbyState = 0;
        p.stateFlags = 1;
        p.health = kFullHealth;
    }
    // Every lobby shows who is back in it: a list still saying "In Game"
    // would offer "Spectate" for a match that is over.
    broadcastPlayerListLocked();
    // Cleared last, since the requests steer the steps above; left set, they would end the next
    // match as soon as it began.
    restartRequested = false;
    resetRequested = false;
    matchInProgress = false;
}

double SessionManager::getCountdown() const {
    Lock lock(mutex);
    return countdown;
}

bool SessionManager::isMatchInProgress() const {
    Lock lock(mutex);
    return matchInProgress;
}

bool SessionManager::isRestartRequested() const {
    Lock lock(mutex);
    return restartRequested;
}

bool SessionManager::isResetRequested() const {
    Lock lock(mutex);
    return resetRequested;
}

}
