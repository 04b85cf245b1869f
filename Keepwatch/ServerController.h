#pragma once
#include "Keepwatch/DedicatedServerConfig.h"
#include "Keepwatch/LogPane.h"
#include "Keepwatch/PlayerList.h"
#include "Keepwatch/ServerLog.h"
#include "core/Timer.h"
#include "network/common/GenericPacket.h"
#include "network/server/ServerSettings.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Pallidor::Server {
class VessanCore;
}

// What the server window does, without the window: start and stop the
// server core, the idle tick, the log and player panes, the console's chat
// and commands. Everything runs on the window thread except the two player
// callbacks, which only queue for the next tick.
class ServerController {
public:
    struct Options {
        std::wstring configPath = L"Config/dedicated_server.txt";
        // Last word on the core's port and settings before it is made
        // (tests use ephemeral loopback ports and their own folders).
        std::function<void(int& port, Pallidor::Server::ServerSettings&)> adjustServer;
        size_t logCapacity = LogPane::kDefaultCapacity;
    };

    explicit ServerController(ServerLog& log);
    ServerController(ServerLog& log, Options options);
    ~ServerController();
    ServerController(const ServerController&) = delete;
    ServerController& operator=(const ServerController&) = delete;

    static std::wstring versionText();

    // Reads the settings, loads or makes the world and opens the network.
    // False while a server runs (one core holds the port) or when the
    // network cannot be opened (logged; the server stays stopped).
    bool start();
    // Saves the world (outside match mode, as the autosave does), closes
    // every session and ends the core. Nothing while stopped.
    void stop();
    // The window closes: stop, then drop what is still queued.
    void close();
    bool isRunning() const { return server != nullptr; }

    // One idle pass: the core's update with the time since the last pass.
    bool idle();
    // The core's update with dt seconds, the queued player changes in
    // order, then the queued log lines into the pane. True when a pane
    // changed.
    bool tick(double dt);

    // Chat, or a command when it starts with "/", as the server console;
    // echoed into the pane (not the file) whether or not a server runs.
    // "help" or "/help" lists the commands in the pane and sends nothing.
    void submitCommand(const std::wstring& text);
    // Nothing without a selected player. A name holding blanks is quoted.
    void kick();
    void ban();
    void forceReset();
    void forceRestart();

    LogPane& logPane() { return log; }
    PlayerList& players() { return playerList; }
    Pallidor::Server::VessanCore* core() { return server.get(); }
    DedicatedServerConfig* settings() { return config.get(); }

    // Where console packets go while a server runs; the session manager
    // unless replaced.
    std::function<void(const Pallidor::Common::GenericPacket&)> packetSink;

private:
    struct PlayerChange {
        bool added;
        std::wstring name;
    };
    void onPlayerAdded(std::wstring name);
    void onPlayerRemoved(std::wstring name);
    void setUpWorld();
    // False (logged) when the content defines no generator of the world's
    // name and version.
    bool generatorDefined(const std::function<std::wstring(const std::wstring&)>& resolveAsset);
    // The command with the selected player's name, quoted when it must be.
    void commandSelected(const std::wstring& word);
    void logRunning();
    bool drainLog();
    bool applyPlayerChanges();
    void endServer(bool saveWorld);

    ServerLog& serverLog;
    Options options;
    std::unique_ptr<Pallidor::Server::VessanCore> server;
    std::unique_ptr<DedicatedServerConfig> config;
    Timer frameTimer;
    LogPane log;
    PlayerList playerList;

    std::mutex changesMutex;
    std::vector<PlayerChange> changes;
};
