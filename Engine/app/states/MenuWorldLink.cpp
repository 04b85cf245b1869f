/*
 * Collects what the menu dialogs choose into one pending settings record, hands it to the playing
 * state, and answers the lobby from the session that results. hostLocalGame() and connect() only
 * fill the record and raise a request; startPending() takes the request and tries the start once.
 * hostLocalGame() rebuilds the record from base, so the save path and the hosting wish must be set
 * before it and the seed after it. The session is looked up through the globals on each call and
 * may be absent, which the queries and commands allow for.
 */
#include "app/states/MenuWorldLink.h"
#include "app/states/GameStatePlaying.h"
#include "app/states/LobbyStatus.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "network/client/Vessan.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include <algorithm>
#include <exception>
#include <filesystem>

MenuWorldLink::MenuWorldLink(EngineGlobals& globals) : globals(globals) {}

// May be null; every caller in this file checks it first.
GameStatePlaying* MenuWorldLink::playing() const {
    return globals.playingState;
}

PlayingSession* MenuWorldLink::session() const {
    GameStatePlaying* state = playing();
    return state ? state->getSession() : nullptr;
}

namespace {
// Sends on a link that broke throw; the session notices the loss itself.
template <class F>
void sendToWorldQuietly(F&& send) {
    try {
        send();
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError,
                                                          "Sending failed: %s\n", e.what());
    }
}
}  // namespace

// ---------------------------------------------------------------- starting

void MenuWorldLink::closeSession() {
    // Drops a request startPending() has not taken yet, so a start asked for earlier cannot come
    // up after the disconnect.
    startRequested = false;
    startFailed = false;
    // Saved only when there is a world: a session still connecting has none.
    if (GameStatePlaying* state = playing())
        state->disconnect(state->hasEnteredWorld());
}

void MenuWorldLink::disconnect() {
    closeSession();
}

void MenuWorldLink::hostLocalGame() {
    const GameConfig* config = globals.gameConfig;
    // Built from base, not from pending, so nothing of an earlier start leaks in; only the
    // generator choice is carried over below.
    PlayingSession::Settings s = base;
    s.mode = hostingWanted ? PlayingSession::Mode::Hosted : PlayingSession::Mode::SinglePlayer;
    // The save folder's own name: the host serves worlds inside its save folder.
    s.worldName = std::filesystem::path(chosenPath.empty() ? savePath() : chosenPath).filename().wstring();
    s.seed = 0;
    s.generatorName = pending.generatorName;
    s.generatorVersion = pending.generatorVersion;
    if (config) {
        s.playerName = config->playerName;
        s.gameMode = config->gameMode;
        s.maxPlayers = config->maxPlayers;
        s.minPlayers = config->minPlayers;
        s.tcpPort = config->tcpPort;
        // The host saves where the dialogs list and make the worlds.
        if (s.server.saveFolder.empty())
            s.server.saveFolder = config->saveFolder;
    }
    // Tested against zero and not for truth, because 0 is a real choice here and -1 means unset.
    if (hostPort >= 0)
        s.tcpPort = hostPort;
    // A size only bounds a survival map; a creative world has no edge.
    s.worldSize = s.gameMode != 0 ? radius : 0;
    pending = s;
    // Forgets the answer given for an earlier world. Unless setSeeded(true) follows this call,
    // startPending() resets the seed to 0.
    seeded = false;
    startRequested = true;
    startFailed = false;
}

void MenuWorldLink::connect(int, const std::wstring& address) {
    const GameConfig* config = globals.gameConfig;
    PlayingSession::Settings s = base;
    s.mode = PlayingSession::Mode::Join;
    s.address = toNarrow(address);
    if (config) {
        s.playerName = config->playerName;
        s.tcpPort = config->tcpPort;
    }
    s.udpPort = 0;  // one above the game port
    // Replaces the whole record, so a generator or size chosen for a local world does not go along
    // when joining.
    pending = s;
    startRequested = true;
    startFailed = false;
}

void MenuWorldLink::setGenerator(const std::wstring& name, int version) {
    pending.generatorName = name;
    pending.generatorVersion = version;
}

void MenuWorldLink::setMapSize(int r) {
    // Kept apart from pending because hostLocalGame() rebuilds that record and works the world
    // size out from the radius again: the default 5 gives a size of 5 when the game mode is not 0,
    // and 0 when it is.
    radius = r;
    pending.worldSize = r;
}

void MenuWorldLink::startPending() {
    if (!startRequested)
        return;
    // Cleared before the attempt, so a start that fails is reported through startFailed and not
    // tried again on each frame.
    startRequested = false;
    GameStatePlaying* state = playing();
    if (!state) {
        startFailed = true;
        return;
    }
    // Without a seed of its own a new world takes the host's.
    if (!seeded)
        pending.seed = 0;
    state->beginSession(pending);
    // beginSession() is judged by its result: no session afterwards means the start failed, and
    // ioFailed() then reports it although there is no session to ask.
    startFailed = state->getSession() == nullptr;
    if (startFailed && pending.mode != PlayingSession::Mode::Join && chosenFolderNew) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(chosenPath), ec);
        chosenFolderNew = false;
    }
}

void MenuWorldLink::setSavePath(const std::wstring& path) {
    chosenPath = path;
    std::error_code ec;
    // With an error code is_empty() returns false instead of throwing, so a missing or unreadable
    // folder does not count as new.
    chosenFolderNew = std::filesystem::is_empty(std::filesystem::path(path), ec) && !ec;
}

// ---------------------------------------------------------------- the world

bool MenuWorldLink::worldRunning() const {
    // A session that is still connecting does not count; the world must have been entered.
    const GameStatePlaying* state = playing();
    return state && state->getSession() && state->hasEnteredWorld();
}

std::wstring MenuWorldLink::savePath() const {
    const GameStatePlaying* state = playing();
    return state ? state->getSaveGamePath() : std::wstring();
}

// ---------------------------------------------------------------- the lobby

bool MenuWorldLink::hasClient() const {
    // A requested or failed start counts as a client as well, which covers the time between the
    // request and startPending() and lets the lobby see the failure.
    return startRequested || startFailed || session() != nullptr;
}

int MenuWorldLink::clientMode() const {
    const PlayingSession* s = session();
    // Taken from the running session's settings, not from the pending ones. Without a session the
    // answer is the local host mode.
    return s && s->getSettings().mode == PlayingSession::Mode::Join ? eModeRemote : eModeLocalHost;
}

bool MenuWorldLink::connected() const {
    const PlayingSession* s = session();
    return s && s->isConnected();
}

bool MenuWorldLink::ioFailed() const {
    const PlayingSession* s = session();
    return startFailed || (s && s->isConnectionLost());
}

bool MenuWorldLink::playerDataReceived() const {
    const PlayingSession* s = session();
    return s && s->hasCurrentPlayerData();
}

bool MenuWorldLink::hostInProcessUp() const {
    const PlayingSession* s = session();
    return s && s->getServerCore() && !s->isConnectionLost() && !s->getClient().hasConnectFailed();
}

bool MenuWorldLink::hosting() const {
    // A running session's own mode wins over the wish: in a single player session this is false
    // even if hosting has since been switched on for the next start.
    if (const PlayingSession* s = session())
        return s->getSettings().mode == PlayingSession::Mode::Hosted;
    return hostingWanted;
}

void MenuWorldLink::setSpectator(bool spectator) {
    if (GameStatePlaying* state = playing())
        state->setSpectating(spectator);
}

std::vector<ILobbyLink::PlayerStatus> MenuWorldLink::playerList() const {
    std::vector<PlayerStatus> out;
    const PlayingSession* s = session();
    if (!s)
        return out;
    for (const auto& [id, status] : s->getClient().getPlayerList())
        out.push_back({id, int(status.lobbyState), status.playerName});
    // Sorted by id, so the order does not depend on how the client stores its players.
    std::sort(out.begin(), out.end(), [](const PlayerStatus& a, const PlayerStatus& b) { return a.id < b.id; });
    return out;
}

void MenuWorldLink::sendSurvivalRestart() {
    if (PlayingSession* s = session())
        s->requestSurvivalRestart();
}

void MenuWorldLink::sendStatusChange(int state) {
    PlayingSession* s = session();
    if (!s)
        return;
    const GameConfig* config = globals.gameConfig;
    // The state travels in the packet's targetId: state 3 gives targetId 3 with sourceId 0.
    // Without a configuration the name is empty.
    Pallidor::Common::GenericPacket packet = LobbyStatus::packet(state, config ? config->playerName : L"");
    sendToWorldQuietly([&] { s->getClient().sendPlayerStatusChange(packet); });
}

void MenuWorldLink::sendPlayerUpdate() {
    GameStatePlaying* state = playing();
    if (!state || !session())
        return;
    const Timer* timer = globals.timer;
    // Scaled time: a delta of 0.02 at a time scale of 0.5 passes on 0.01; without a timer it is 0.
    state->sendPlayerUpdate(timer ? timer->getDelta() * double(timer->timeScale) : 0.0);
}

void MenuWorldLink::processChatMessages() {
    GameStatePlaying* state = playing();
    PlayingSession* s = session();
    if (!state || !s)
        return;
    // The lines leave the inbox before any is handled, so the loop walks its own list whatever the
    // sound, the chat or the sink set off. The clear makes the moved-from vector definitely empty.
    std::vector<std::wstring> lines = std::move(s->inbox().chatLines);
    s->inbox().chatLines.clear();
    for (const std::wstring& line : lines) {
        state->playSoundByName(L"ChatReceive", 1.0f);
        state->pushChatLine(line);
        if (chatSink)
            chatSink(line);
    }
}

void MenuWorldLink::processGenericPackets() {
    GameStatePlaying* state = playing();
    PlayingSession* s = session();
    if (!state || !s)
        return;
    // Taken out first, as with the chat lines, so handling a packet cannot disturb the list being
    // walked.
    std::vector<Pallidor::Common::GenericPacket> packets = std::move(s->inbox().genericPackets);
    s->inbox().genericPackets.clear();
    for (const auto& packet : packets)
        state->handleGenericPacket(packet);
}

void MenuWorldLink::enterWorld() {
    if (globals.changeState)
        globals.changeState(2);
}
