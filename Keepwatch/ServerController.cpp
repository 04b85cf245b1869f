#include "Keepwatch/ServerController.h"
#include "core/DebugOutput.h"
#include "network/common/MessageType.h"
#include "network/server/SessionManager.h"
#include "network/server/VessanCore.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "network/server/CommandLine.h"
#include "world/saves/GeneratorCatalog.h"

#include <algorithm>
#include <ctime>
#include <thread>

using Pallidor::Common::GenericPacket;
using Pallidor::Server::VessanCore;

namespace {
void say(const wchar_t* text) {
    DebugOutput::getInstance()->printChannel(eDebugChannelSystem, L"%s", text);
}

// Network threads of a dedicated server: the players' relays spread over
// them, one core left to the host's tick and the rest of the machine. Up to
// five: on a busy host one or two threads fall behind the port at 100
// players (its receive buffer fills and updates are lost), five keep up.
int networkThreads() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, 5);
}

// The generator a new survival world gets when the settings name none.
constexpr const wchar_t* kSurvivalGenerator = L"Survival";

// What "help" answers in the console.
constexpr const wchar_t* kConsoleHelp[] = {
    L"Console commands (a line without \"/\" is chat to every player):",
    L"  /kick <name>          disconnect the player",
    L"  /ban <name>           disconnect the player and refuse the name from now on",
    L"  /unban <name>         take the name off the ban list",
    L"  /op <name>            let the player use the commands",
    L"  /deop <name>          take the commands away again",
    L"  /time <0-2400>        set the time of day (1200 is noon)",
    L"  /playerstatus         list the players and their state",
    L"  /forcematchreset      end the match; the next one on the same map and seed",
    L"  /forcematchrestart    end the match; the next one on the next map or a new seed",
    L"  help                  this list",
    L"Names holding blanks go in double quotes: /kick \"Red Fox\"",
};

bool isHelp(const std::wstring& text) {
    std::wstring word = text;
    while (!word.empty() && word.back() == L' ')
        word.pop_back();
    size_t first = word.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return false;
    word = toLowerCopy(word.substr(first));
    return word == L"help" || word == L"/help";
}

// The command line that names exactly this player, or nothing when the
// command parser cannot read the name back (it drops every quote, so a name
// holding one would name someone else).
std::optional<std::wstring> commandNaming(const std::wstring& word, const std::wstring& name) {
    const bool plain = !name.empty() && name.find_first_of(L" \n\"") == std::wstring::npos;
    std::wstring text = word + L" " + (plain ? name : L"\"" + name + L"\"");
    Pallidor::Server::CommandLine line;
    if (!line.parse(text) || line.arguments.size() != 1 || line.arguments[0] != name)
        return std::nullopt;
    return text;
}
}  // namespace

ServerController::ServerController(ServerLog& log) : ServerController(log, Options{}) {}

ServerController::ServerController(ServerLog& logSink, Options opts)
    : serverLog(logSink), options(std::move(opts)), log(options.logCapacity) {
    frameTimer.start();
}

ServerController::~ServerController() {
    close();
}

std::wstring ServerController::versionText() {
    return std::wstring(L"Vorrick Dedicated Server, Version ") + Pallidor::Common::kProtocolVersion;
}

bool ServerController::start() {
    if (server)
        return false;
    drainLog();
    log.clear();
    config = std::make_unique<DedicatedServerConfig>(options.configPath);
    DebugOutput* out = DebugOutput::getInstance();
    out->printChannel(eDebugChannelSystem, L"Vorrick Dedicated Server, Version %s\n",
                      Pallidor::Common::kProtocolVersion);
    say(L"\n\n");
    say(L"****   DEDICATED SERVER START  ****\n");
    if (config->mapCycle.empty()) {
        say(L"WARNING: Server Save path is EMPTY in the game config file.  Using default save of \"Server World "
            L"1\"\n\n");
        config->addMapCycleEntry(L"Server World 1");
    }

    int port = config->tcpPort;
    Pallidor::Server::ServerSettings serverSettings;
    // Worlds named by clients must lie in the folder the map cycle uses.
    serverSettings.saveFolder = config->saveDirectory;
    if (options.adjustServer)
        options.adjustServer(port, serverSettings);
    // Only the content folders: a client configuration read here (as the
    // server core does by default) would also be written into the server's
    // folder.
    auto content = std::make_shared<GameConfig>(GameConfig::DefaultsOnly{});
    auto resolveAsset = serverSettings.assetResolver;
    if (!resolveAsset)
        resolveAsset = [content](const std::wstring& relative) { return content->getAssetPath(relative); };
    serverSettings.assetResolver = resolveAsset;
    if (serverSettings.timeFilePath.empty())
        serverSettings.timeFilePath = resolveAsset(L"Data/timedata.txt");
    server = std::make_unique<VessanCore>(port, serverSettings);
    setUpWorld();
    if (!generatorDefined(resolveAsset)) {
        endServer(false);
        return false;
    }

    Pallidor::Server::SessionManager& manager = server->getSessionManager();
    manager.onPlayerAdded = [this](std::wstring name) { onPlayerAdded(std::move(name)); };
    manager.onPlayerRemoved = [this](std::wstring name) { onPlayerRemoved(std::move(name)); };
    // A port another program holds would leave a server that serves nobody
    // while the window says it runs.
    if (!server->isListening() || !server->start(true, config->maxClients, networkThreads())) {
        out->printChannelPriority(eDebugChannelSystem, ePriorityError,
                                  L"The server could not open port %d; it is not running.\n", port);
        endServer(false);
        return false;
    }
    server->startAccept();
    logRunning();
    return true;
}

void ServerController::setUpWorld() {
    WorldManager& world = server->getWorld();
    Pallidor::Server::SessionManager& manager = server->getSessionManager();
    for (const std::wstring& map : config->mapCycle)
        world.addMap(map, true);
    for (const std::wstring& name : config->ops)
        manager.addOp(name);
    for (const std::wstring& name : config->bans)
        manager.addBan(name);
    server->getPlayerStore().setFolder(config->mapCycle.front());

    bool loaded = world.load();
    float timeOfDay;
    {
        std::lock_guard<std::mutex> guard(world.lock);
        if (loaded) {
            if (config->gameMode == 1)
                config->gameMode = 2;
            config->generatorName = world.generatorName;
            config->generatorVersion = world.generatorVersion;
            config->worldRadius = world.worldRadius;
        } else {
            world.seed = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
            world.timeOfDay = 800.0f;
            world.worldRadius = config->worldRadius;
            if (!config->generatorName.empty())
                world.generatorName = config->generatorName;
            else
                world.generatorName = config->gameMode != 0 ? kSurvivalGenerator : L"Creative";
            world.generatorVersion = config->generatorVersion;
        }
        world.gameMode = config->gameMode;
        world.playersRequired = config->playersRequired;
        timeOfDay = world.timeOfDay;
    }
    // The game clock carries on from the world's time of day; otherwise the
    // first save would replace a loaded world's time with the default. (Not
    // under the world's lock: the session manager takes its own first.)
    manager.setTime(timeOfDay);
}

bool ServerController::generatorDefined(const std::function<std::wstring(const std::wstring&)>& resolveAsset) {
    std::wstring name;
    int version;
    {
        WorldManager& world = server->getWorld();
        std::lock_guard<std::mutex> guard(world.lock);
        name = world.generatorName;
        version = world.generatorVersion;
    }
    // Every client builds the terrain from this generator: one the content
    // lacks would leave them in a world without ground.
    const std::vector<std::wstring> defined =
        GeneratorCatalog::definedGenerators(resolveAsset(L"Data/Generation"), version);
    if (std::find(defined.begin(), defined.end(), name) != defined.end())
        return true;
    std::wstring known;
    for (const std::wstring& d : defined)
        known += (known.empty() ? L"" : L", ") + d;
    DebugOutput::getInstance()->printChannelPriority(
        eDebugChannelSystem, ePriorityError,
        L"The generator \"%s\", version %d, is not defined in Data/Generation (defined there: %s); set "
        L"generatorName and generatorVersion in %s. The server is not running.\n",
        name.c_str(), version, known.empty() ? L"none" : known.c_str(), options.configPath.c_str());
    return false;
}

void ServerController::logRunning() {
    WorldManager& world = server->getWorld();
    int mode;
    std::wstring generator;
    int version;
    {
        std::lock_guard<std::mutex> guard(world.lock);
        mode = world.gameMode;
        generator = world.generatorName;
        version = world.generatorVersion;
    }
    DebugOutput* out = DebugOutput::getInstance();
    say(L"\n\n");
    say(L"*** THE SERVER IS RUNNING ***\n");
    if (mode == 0)
        say(L"Game Mode: CREATIVE\n");
    else if (mode == 1)
        out->printChannel(eDebugChannelSystem, L"Game Mode: SURVIVAL, Radius: %d Cells\n", config->worldRadius);
    else if (mode == 2)
        out->printChannel(eDebugChannelSystem, L"Game Mode: SURVIVAL CUSTOM, Radius: %d Cells\n", config->worldRadius);
    out->printChannel(eDebugChannelSystem, L"Using Generator: %s, Version %d\n", generator.c_str(), version);
    out->printChannel(eDebugChannelSystem, L"Required Players: %d, Max Players: %d\n", config->playersRequired,
                      config->maxClients);
}

void ServerController::stop() {
    if (!server)
        return;
    say(L"*** THE SERVER IS STOPPING ***\n\n\n");
    int mode;
    {
        std::lock_guard<std::mutex> guard(server->getWorld().lock);
        mode = server->getWorld().gameMode;
    }
    // Outside match mode the world is kept, as the autosave keeps it: without
    // this, the edits since the last autosave would be lost.
    endServer(mode == 0);
    say(L"\n\n");
    say(L"****   DEDICATED SERVER END  ****\n");
}

void ServerController::endServer(bool saveWorld) {
    server->shutdown(saveWorld);
    server.reset();
    config.reset();
    // Nobody is connected to a stopped server, whatever the callbacks said.
    applyPlayerChanges();
    playerList.clear();
}

void ServerController::close() {
    stop();
    std::wstring line;
    while (serverLog.popLine(line)) {
    }
    std::lock_guard<std::mutex> guard(changesMutex);
    changes.clear();
}

bool ServerController::idle() {
    frameTimer.tick();
    return tick(frameTimer.getDelta());
}

bool ServerController::tick(double dt) {
    if (server)
        server->update(dt);
    bool changed = applyPlayerChanges();
    return drainLog() || changed;
}

bool ServerController::applyPlayerChanges() {
    std::vector<PlayerChange> pending;
    {
        std::lock_guard<std::mutex> guard(changesMutex);
        pending.swap(changes);
    }
    for (const PlayerChange& change : pending) {
        if (change.added)
            playerList.add(change.name);
        else
            playerList.remove(change.name);
    }
    return !pending.empty();
}

bool ServerController::drainLog() {
    bool any = false;
    std::wstring line;
    while (serverLog.popLine(line)) {
        log.append(line);
        any = true;
    }
    return any;
}

void ServerController::onPlayerAdded(std::wstring name) {
    std::lock_guard<std::mutex> guard(changesMutex);
    changes.push_back({true, std::move(name)});
}

void ServerController::onPlayerRemoved(std::wstring name) {
    std::lock_guard<std::mutex> guard(changesMutex);
    changes.push_back({false, std::move(name)});
}

void ServerController::submitCommand(const std::wstring& text) {
    if (text.empty())
        return;
    if (isHelp(text)) {
        log.append(text);
        for (const wchar_t* line : kConsoleHelp)
            log.append(line);
        return;
    }
    GenericPacket packet;
    packet.type = text[0] == L'/' ? Pallidor::Common::eGenericPacketCommand : Pallidor::Common::eGenericPacketChat;
    packet.sourceId = Pallidor::Common::kServerConsoleId;
    packet.text = text;
    if (server) {
        if (packetSink)
            packetSink(packet);
        else
            server->getSessionManager().handleGenericPacket(packet, nullptr);
    }
    log.append(text);
}

void ServerController::kick() {
    commandSelected(L"/kick");
}

void ServerController::ban() {
    commandSelected(L"/ban");
}

void ServerController::commandSelected(const std::wstring& word) {
    auto name = playerList.selectedName();
    if (!name)
        return;
    if (auto text = commandNaming(word, *name)) {
        submitCommand(*text);
        return;
    }
    log.append(L"The name " + *name + L" cannot be written in a " + word +
               L" command (the command line drops quotes); nothing was sent.");
}

void ServerController::forceReset() {
    submitCommand(L"/forcematchreset");
}

void ServerController::forceRestart() {
    submitCommand(L"/forcematchrestart");
}
