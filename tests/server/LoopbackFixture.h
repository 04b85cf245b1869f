/*
 * Runs a whole server inside the test process and hands out clients that have joined it over
 * loopback. A test calls startServer() first, because port(), manager() and joined() go through
 * core, which is null until then. TearDown() stops the server, and its saves stay inside the
 * temporary folder.
 */
#pragma once
#include "RawClient.h"
#include "ServerTestSupport.h"
#include "support/TempFolder.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "network/server/SessionManager.h"
#include "network/server/VessanCore.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"
#include <gtest/gtest.h>

// A real server core on 127.0.0.1 with ephemeral ports and its own folders.
class LoopbackFixture : public ::testing::Test {
protected:
    using GenericPacket = Pallidor::Common::GenericPacket;

    // Set networkThreads before calling this, as it is read here. A failed ASSERT leaves only this
    // function, not the calling test; core is set by then, so TearDown() still shuts it down.
    void startServer(bool accepting = true, int maxPlayers = 8,
                     const std::function<void(Pallidor::Server::ServerSettings&)>& tweak = {}) {
        Pallidor::Server::ServerSettings settings;
        // Port 0 lets the system pick a free port, so runs side by side don't collide.
        settings.udpPort = 0;
        settings.listenAddress = "127.0.0.1";
        settings.timeFilePath = (folder.path / "no-timedata.txt").wstring();
        settings.saveFolder = (folder.path / "saves").wstring();
        settings.assetResolver = [](const std::wstring&) { return std::wstring(L"/nonexistent-assets"); };
        // Runs after the defaults and before the core is built, so a test can override each
        // setting above.
        if (tweak)
            tweak(settings);
        core = std::make_unique<Pallidor::Server::VessanCore>(0, settings);
        core->getPlayerStore().setFolder((folder.path / "saves" / "world").wstring());
        ASSERT_TRUE(core->start(accepting, maxPlayers, networkThreads));
        core->startAccept();
    }
    void TearDown() override {
        if (core)
            core->shutdown(false);
    }

    int port() const { return core->getTcpPort(); }
    Pallidor::Server::SessionManager& manager() { return core->getSessionManager(); }

    std::unique_ptr<RawClient> joined(const std::wstring& name) {
        auto client = std::make_unique<RawClient>(port());
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
        // After a failed join the client is still returned.
        EXPECT_NE(client->join(name), 0) << "join as " << std::string(name.begin(), name.end());
        return client;
    }

    static GenericPacket packet(uint8_t type, int32_t source, const std::wstring& text = L"") {
        return makePacket(type, source, text);
    }
    // The next generic packet the client gets (other messages skipped).
    static std::optional<GenericPacket> nextGeneric(RawClient& client) {
        auto message = client.readUntil(Pallidor::Common::eMessageTypeGeneric);
        if (!message)
            return std::nullopt;
        GenericPacket p;
        BinaryArchive::fromBytes(message->body, p);
        return p;
    }

    int networkThreads = 1;
    LogCapture logs{LogCapture::AllThreadsUndecorated};
    TempFolder folder;
    // Declared last and so destroyed first, before the folder its files are in and the log
    // capture.
    std::unique_ptr<Pallidor::Server::VessanCore> core;
};
