/*
 * Drives a session manager directly through fake sessions, with no sockets involved. The
 * constructor ties the manager to a world and a fixed clock, join() brings a player in, and the
 * setters then change lobby state, flags or world mode for the case under test.
 */
#pragma once
#include "ServerTestSupport.h"
#include "support/TempFolder.h"
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "world/saves/WorldManager.h"
#include <gtest/gtest.h>

// A session manager over a fresh world, with sessions that join by name.
class ManagerFixture : public ::testing::Test {
protected:
    using GenericPacket = Pallidor::Common::GenericPacket;

    // The manager's initializer reads folder.path, so folder must stay declared above it.
    ManagerFixture()
        : world([](const std::wstring&) { return std::wstring(L"/nonexistent-assets"); }),
          manager((folder.path / "no-timedata.txt").wstring()) {
        manager.setWorld(&world);
        // A fixed time keeps results that depend on the clock the same in each run.
        manager.setWallClock([] { return int64_t(1234567); });
    }

    std::shared_ptr<FakeSession> join(int32_t id, const std::wstring& name) {
        auto session = std::make_shared<FakeSession>(manager, id, name);
        manager.addSession(session);
        EXPECT_EQ(manager.admit(id, name, true), Pallidor::Server::SessionManager::eAdmitted);
        manager.addPlayer(id, name);
        // Drops what the join itself sent, so a test sees only the messages that its own steps
        // cause.
        session->messages.clear();
        return session;
    }

    void setLobby(const std::shared_ptr<FakeSession>& session, int32_t lobbyState) {
        GenericPacket packet;
        packet.type = Pallidor::Common::eGenericPacketStatus;
        // The lobby state travels in targetId, not in a field of its own.
        packet.targetId = lobbyState;
        packet.text = session->name;
        manager.updatePlayerStatus(packet, *session);
    }

    void setFlags(int32_t id, int32_t flags) {
        Pallidor::Common::UDPPlayerUpdatePacket update;
        update.playerId = id;
        update.stateFlags = flags;
        manager.storePlayerUpdate(update, {}, id);
    }

    void setWorldMode(int mode, int required) {
        // Both fields change under one lock, so a thread that takes it never sees the new mode
        // with the old player count.
        std::lock_guard<std::mutex> guard(world.lock);
        world.gameMode = mode;
        world.playersRequired = required;
    }

    static GenericPacket packet(uint8_t type, int32_t source, const std::wstring& text = L"") {
        return makePacket(type, source, text);
    }

    LogCapture logs{LogCapture::AllThreadsUndecorated};
    TempFolder folder;
    WorldManager world;
    // Declared after world and so destroyed before it, because it holds a pointer to that world.
    Pallidor::Server::SessionManager manager;
};
