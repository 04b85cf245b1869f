/*
 * Fakes for the menu state, the playing state and the chat commands, used to test dialogs and the
 * lobby. Calls are recorded in lists, counted or stored in public fields, and the queries answer
 * from those fields. Nothing progresses by itself: a test sets the connection, the player data or
 * the player list between frames. FakeWorld implements the launcher and the lobby link in one
 * object, so a world started through one is seen through the other.
 */
#pragma once
#include "ui/IChatCommands.h"
#include "ui/ILobbyLink.h"
#include "ui/IMenuScreens.h"
#include "ui/IWorldLauncher.h"
#include <string>
#include <vector>

// Records what the dialogs ask of the menu state.
struct FakeMenu : IMenuScreens {
    void hideDialogs(bool all) override { calls.push_back(all ? L"hideAll" : L"hideDialogs"); }
    void showMenuButtons() override { calls.push_back(L"showMenuButtons"); }
    void resetLobby() override { calls.push_back(L"resetLobby"); }
    void showLobby() override { calls.push_back(L"showLobby"); }
    void reopenNewGameDialog() override { calls.push_back(L"reopenNewGame"); }
    void reopenLoadGameDialog() override { calls.push_back(L"reopenLoadGame"); }
    std::vector<std::wstring> generatorNames() const override { return generators; }
    int generatorVersion() const override { return 4; }
    // True if the call was made at least once since the list was last cleared. Order and number of
    // calls are not checked, so clear calls before testing a later stage.
    bool called(const std::wstring& what) const {
        for (const auto& c : calls)
            if (c == what)
                return true;
        return false;
    }
    std::vector<std::wstring> calls;
    std::vector<std::wstring> generators{L"Creative", L"Survival", L"Islands"};
};

// The playing state as the dialogs and the lobby see it.
struct FakeWorld : IWorldLauncher, ILobbyLink {
    // Ends the client and the running world only. The connected and player data flags keep their
    // values until the test changes them.
    void disconnect() override {
        ++disconnects;
        running = false;
        client = false;
    }
    // Mode 2 is also what the lobby tests set for a world hosted in this process. The connection
    // itself stays down until the test sets isConnected.
    void hostLocalGame() override {
        client = true;
        mode = 2;
        ++hosts;
    }
    void connect(int m, const std::wstring& address) override {
        client = true;
        mode = m;
        connectedTo = address;
    }
    void setWorldSeed(int32_t s) override { seed = s; }
    void setSeeded(bool s) override { seeded = s; }
    void setGenerator(const std::wstring& name, int version) override {
        generator = name;
        generatorVersion = version;
    }
    void setHosting(bool h) override { hostingFlag = h; }
    int mapSize() const override { return radius; }
    void setMapSize(int r) override {
        radius = r;
        // Counts every call, even one that sets the same radius again.
        ++centreResets;
    }
    bool worldRunning() const override { return running; }
    std::wstring savePath() const override { return path; }
    void setSavePath(const std::wstring& p) override { path = p; }

    bool hasClient() const override { return client; }
    int clientMode() const override { return mode; }
    bool connected() const override { return isConnected; }
    bool ioFailed() const override { return failed; }
    bool playerDataReceived() const override { return playerData; }
    bool hostInProcessUp() const override { return ownHostUp; }
    bool hosting() const override { return hostingFlag; }
    void setSpectator(bool s) override { spectator = s; }
    // Returns a copy, so a change to players shows only when the list is asked for again.
    std::vector<PlayerStatus> playerList() const override { return players; }
    // Only counted. No data follows, which lets a test hold the lobby in its waiting state.
    void beginHandshake() override { ++handshakes; }
    // As the real link: the ended match's data no longer counts.
    void sendSurvivalRestart() override {
        ++restarts;
        // A test sets this again to let the next world's data arrive.
        playerData = false;
    }
    void sendStatusChange(int state) override { statusSent.push_back(state); }
    void sendPlayerUpdate() override { ++playerUpdates; }
    void processChatMessages() override {}
    void processGenericPackets() override {}
    // The world then counts as running until disconnect() is called.
    void enterWorld() override {
        ++entries;
        running = true;
    }

    int disconnects = 0, hosts = 0, handshakes = 0, restarts = 0, playerUpdates = 0, entries = 0, centreResets = 0;
    bool client = false, running = false, isConnected = false, failed = false, playerData = false;
    bool hostingFlag = false, spectator = false, seeded = false, ownHostUp = false;
    int mode = 0, radius = 5, generatorVersion = 0;
    int32_t seed = 0;
    std::wstring generator, path, connectedTo;
    std::vector<PlayerStatus> players;
    std::vector<int> statusSent;
};

// Answers "/time" and records every line it was given.
struct FakeCommands : IChatCommands {
    // The line is recorded before it is answered, so unknown commands are kept too. Only an exact
    // "/time" gets a reply, and the flag is ignored.
    std::wstring execute(const std::wstring& line, bool) override {
        lines.push_back(line);
        return line == L"/time" ? L"Current time is: 800.00" : L"";
    }
    std::vector<std::wstring> lines;
};
