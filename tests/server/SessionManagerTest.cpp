/*
 * Drives the session manager through its public calls with recording sessions and checks both its
 * own state and what each client was sent. A player comes in by a fixed path: the session is
 * added, admitted under a name, then added as a player; tests that stop partway check what a
 * half-joined session may do. Lobby states and state flags then decide when a match counts down,
 * starts and ends. Passing a null sender stands for the server's own console, whose packets keep
 * the source id they carry.
 */
#include "ManagerFixture.h"
#include "network/common/CellChangeMaps.h"

using namespace Pallidor::Common;
using Pallidor::Server::SessionManager;

using SessionManagerTest = ManagerFixture;

// The third case has its two ready players but fails on the extra one still at 0; the fourth has
// everyone ready but only two of the three required. Both conditions must hold together, and mode
// 0 rules out a countdown whatever the lobby says.
TEST_F(SessionManagerTest, CountdownNeedsEveryKnownPlayerReadyInAMatchMode) {
    struct Case {
        int mode;
        int required;
        std::vector<int> lobby;
        bool counts;
    } cases[] = {
        {1, 2, {3, 3}, true},  {2, 1, {3}, true}, {1, 2, {3, 3, 0}, false},  // all known players must be ready
        {1, 3, {3, 3}, false},                                               // and at least the required number
        {0, 1, {3, 3}, false},                                               // no matches without a match mode
    };
    for (const Case& c : cases) {
        // A new manager for each case keeps players and countdowns from leaking into the next. The
        // world is shared, so its mode is set again each time.
        SessionManager m((folder.path / "none").wstring());
        m.setWorld(&world);
        setWorldMode(c.mode, c.required);
        std::vector<std::shared_ptr<FakeSession>> sessions;
        for (size_t i = 0; i < c.lobby.size(); ++i) {
            auto s = std::make_shared<FakeSession>(m, int32_t(i + 1), L"P" + std::to_wstring(i));
            m.addSession(s);
            m.admit(s->id, s->name, true);
            m.addPlayer(s->id, s->name);
            GenericPacket status = packet(eGenericPacketStatus, s->id, s->name);
            status.targetId = c.lobby[i];
            m.updatePlayerStatus(status, *s);
            sessions.push_back(s);
        }
        // One tick of a second is enough to start the countdown and too short to finish it, so a
        // positive value means that it is running.
        m.updateTime(1.0, 1.0);
        EXPECT_EQ(m.getCountdown() > 0.0, c.counts) << "mode " << c.mode << " required " << c.required;
    }
}

// Five ticks, a restart, then six more. Without the restart the sixth tick overall, the first of
// the second loop, would already start the match; with it, five further ticks stay silent and the
// sixth sends the start.
TEST_F(SessionManagerTest, MatchStartsSixSecondsAfterReadinessAndAStatusChangeRestartsIt) {
    setWorldMode(1, 2);
    auto a = join(1, L"Ann");
    auto b = join(2, L"Bob");
    setLobby(a, 3);
    setLobby(b, 3);
    for (int i = 0; i < 5; ++i)
        manager.updateTime(1.0, i + 1.0);
    // The state is the same 3 as before: any status packet restarts the wait here, not just one
    // that changes the value.
    setLobby(a, 3);  // cancels the running countdown
    EXPECT_EQ(manager.getCountdown(), 0.0);
    // The second argument stays at 0.0 in these ticks, so the countdown has to move by the first
    // one, the elapsed time.
    for (int i = 0; i < 5; ++i)
        manager.updateTime(1.0, 0.0);
    EXPECT_TRUE(a->received<GenericPacket>(eMessageTypeGeneric).empty());
    manager.updateTime(1.0, 0.0);
    for (auto& s : {a, b}) {
        auto events = s->received<GenericPacket>(eMessageTypeGeneric);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, eGenericPacketStartGame);
    }
    // Flag 1 is a living player, the state in which everyone begins a match.
    EXPECT_EQ(manager.getPlayers().at(1).stateFlags, 1);
}

// In the pairs, flag 1 is alive, 2 dead and 32 a spectator; the second number is the lobby state,
// where 0 is still in the lobby. Ids count from 1, so in the first case the third player wins as
// 3. A winner of -1 means that nobody survived. Single player needs its own rule: one survivor is
// the normal state there, so only death ends the match.
TEST_F(SessionManagerTest, MatchEndNeedsOneSurvivorAmongPlayersInGame) {
    struct Case {
        const char* what;
        bool singlePlayer;
        std::vector<std::pair<int, int>> flagsAndLobby;
        bool ends;
        int32_t winner;
    } cases[] = {
        {"last one standing wins", false, {{2, 1}, {2, 1}, {1, 1}}, true, 3},
        {"two alive go on", false, {{1, 1}, {1, 1}, {2, 1}}, false, 0},
        {"a spectator does not count as alive", false, {{32, 2}, {1, 1}}, true, 2},
        {"someone still in the lobby", false, {{2, 1}, {1, 0}}, false, 0},
        {"a lone single-player survivor goes on", true, {{1, 1}}, false, 0},
        {"the single player died", true, {{2, 1}}, true, -1},
    };
    for (const Case& c : cases) {
        SessionManager m((folder.path / "none").wstring());
        m.setWorld(&world);
        // A fixed clock makes the new seed predictable: it is expected to equal this value after a
        // match ends.
        m.setWallClock([] { return int64_t(777); });
        m.singlePlayer = c.singlePlayer;
        setWorldMode(1, 1);
        {
            // The seed is written under the world's lock. 5 differs from the clock's 777, so a
            // changed and an untouched seed can be told apart below.
            std::lock_guard<std::mutex> g(world.lock);
            world.seed = 5;
        }
        std::vector<std::shared_ptr<FakeSession>> sessions;
        for (size_t i = 0; i < c.flagsAndLobby.size(); ++i) {
            auto s = std::make_shared<FakeSession>(m, int32_t(i + 1), L"P" + std::to_wstring(i));
            m.addSession(s);
            m.admit(s->id, s->name, true);
            m.addPlayer(s->id, s->name);
            sessions.push_back(s);
        }
        // Flags first (no match yet, so no check), then the lobby states.
        for (size_t i = 0; i < sessions.size(); ++i) {
            UDPPlayerUpdatePacket update;
            update.playerId = sessions[i]->id;
            update.stateFlags = c.flagsAndLobby[i].first;
            m.storePlayerUpdate(update, {}, update.playerId);
        }
        for (size_t i = 0; i < sessions.size(); ++i) {
            GenericPacket status = packet(eGenericPacketStatus, sessions[i]->id, sessions[i]->name);
            status.targetId = c.flagsAndLobby[i].second;
            m.updatePlayerStatus(status, *sessions[i]);
        }
        m.checkMatchEnd();
        // Only the last generic message is examined, so others sent on the way do not disturb the
        // result. For a match that goes on the list may be empty, hence the check before back().
        auto events = sessions[0]->received<GenericPacket>(eMessageTypeGeneric);
        bool ended = !events.empty() && events.back().type == eGenericPacketMatchEnd;
        EXPECT_EQ(ended, c.ends) << c.what;
        if (ended) {
            EXPECT_EQ(events.back().sourceId, c.winner) << c.what;
            EXPECT_FALSE(m.isMatchInProgress());
            EXPECT_EQ(world.seed, 777) << "a new match gets a new seed";
            // Everyone returns to the same starting point, dead players and spectators included:
            // lobby state 0, alive, full health. A flag left at 2 would carry a death into the
            // next match.
            for (auto& [id, p] : m.getPlayers()) {
                EXPECT_EQ(p.lobbyState, 0);
                EXPECT_EQ(p.stateFlags, 1);
                EXPECT_EQ(p.health, kFullHealth);
            }
            // The lobbies learn it: a stale "In Game" would offer "Spectate".
            auto lists = sessions[0]->received<PlayerStatusMap>(eMessageTypePlayerList);
            ASSERT_FALSE(lists.empty());
            for (auto& [id, p] : lists.back())
                EXPECT_EQ(p.lobbyState, 0) << c.what << " " << id;
        } else {
            EXPECT_EQ(world.seed, 5) << c.what;
        }
    }
}

// Ann is alive and Bob dead, so the first check finds one survivor and ends the match, which moves
// the cycle on. The forced reset ends a match too, but has to leave the map index alone.
TEST_F(SessionManagerTest, MapCycleMatchesAdvanceTheMapUnlessReset) {
    setWorldMode(2, 1);
    world.addMap((folder.path / "a").wstring(), true);
    world.addMap((folder.path / "b").wstring(), true);
    auto a = join(1, L"Ann");
    auto b = join(2, L"Bob");
    setFlags(1, 1);
    setFlags(2, 2);
    setLobby(a, 1);
    setLobby(b, 1);
    manager.checkMatchEnd();
    EXPECT_EQ(world.currentMap, 0) << "the next map of the cycle";
    // The match end put both players back to lobby state 0, so Ann enters again to give the reset
    // a running match.
    setLobby(a, 1);
    manager.handleGenericPacket(packet(eGenericPacketCommand, 9999, L"/forcematchreset"), nullptr);
    EXPECT_EQ(world.currentMap, 0) << "a reset replays the same map";
    // The request is used up by the reset; if it stayed set, the following match would be reset as
    // well.
    EXPECT_FALSE(manager.isResetRequested());
}

// Ann attacks, Bob is hit and Cid watches, so Cid's messages show what third parties are told. The
// packet's value is a change, negative for damage, while the relayed result is the health left
// afterwards.
TEST_F(SessionManagerTest, HealthChangesAreClampedAndOnlyFromAttackerOrTarget) {
    setWorldMode(1, 1);
    auto a = join(1, L"Ann");
    auto b = join(2, L"Bob");
    auto c = join(3, L"Cid");
    GenericPacket hit = packet(eGenericPacketHealthChange, 1);
    hit.targetId = 2;
    // One scale with the characters: a sword's 8 leaves a full player at 92.
    hit.value = -8.0;
    manager.handleGenericPacket(hit, a.get());
    EXPECT_EQ(manager.getPlayers().at(2).health, kFullHealth - 8.0f);
    EXPECT_NE(manager.getPlayers().at(2).stateFlags, 2);
    // More than the 92 left: health stops at 0 instead of going to -58, and reaching 0 sets the
    // dead flag.
    hit.value = -150.0;
    manager.handleGenericPacket(hit, a.get());
    EXPECT_EQ(manager.getPlayers().at(2).health, 0.0f);
    EXPECT_EQ(manager.getPlayers().at(2).stateFlags, 2);
    auto relayed = c->received<GenericPacket>(eMessageTypeGeneric);
    ASSERT_EQ(relayed.size(), 2u);
    EXPECT_EQ(relayed[0].result, kFullHealth - 8.0f);
    EXPECT_EQ(relayed[1].result, 0.0);
    EXPECT_EQ(relayed[0].sourceId, 1) << "the attacker's id stays";

    // A positive change would heal, so this also shows that a heal cannot revive: health stays at
    // 0 until something else resets it.
    hit.value = 5.0;  // the dead take nothing
    manager.handleGenericPacket(hit, a.get());
    EXPECT_EQ(manager.getPlayers().at(2).health, 0.0f);

    setFlags(3, 32);  // a spectator takes nothing
    // Cid is both sender and target, so the packet passes the sender check and the spectator flag
    // alone has to stop it.
    GenericPacket onSpectator = packet(eGenericPacketHealthChange, -1);
    onSpectator.targetId = 3;
    onSpectator.value = -3.0;
    manager.handleGenericPacket(onSpectator, c.get());
    EXPECT_EQ(manager.getPlayers().at(3).health, kFullHealth);

    // Bob is neither sender nor target of the next packet, so a relay would show up as growth of
    // his list.
    size_t before = b->messages.size();
    GenericPacket forged = packet(eGenericPacketHealthChange, 1);  // Cid claims Ann hit Ann
    forged.targetId = 1;
    forged.value = -4.0;
    manager.handleGenericPacket(forged, c.get());
    EXPECT_EQ(manager.getPlayers().at(1).health, kFullHealth);
    EXPECT_EQ(b->messages.size(), before) << "not relayed";

    // The target id has no player. Indexing a map with it would insert an entry, so the test asks
    // with count, which never adds one.
    GenericPacket nobody = packet(eGenericPacketHealthChange, 1);
    nobody.targetId = 42;
    manager.handleGenericPacket(nobody, a.get());
    EXPECT_FALSE(manager.getPlayers().count(42)) << "no phantom player";
}

// Ids inside a packet are claims. For a packet that came from a session, the manager replaces the
// claimed id with the session's own before relaying it, so nobody can talk as someone else.
TEST_F(SessionManagerTest, RelayedPacketsSpeakForTheirSenderOnly) {
    auto a = join(1, L"Ann");
    auto b = join(2, L"Bob");
    // Bob's join already sent messages to Ann; clearing them lets the later emptiness check speak
    // for the chat alone.
    a->messages.clear();
    GenericPacket chat = packet(eGenericPacketChat, 77, L"hi");
    manager.handleGenericPacket(chat, a.get());
    auto got = b->received<GenericPacket>(eMessageTypeGeneric);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sourceId, 1);
    EXPECT_TRUE(a->messages.empty()) << "not back to the sender";

    chat.includeSender = true;
    manager.handleGenericPacket(chat, a.get());
    EXPECT_EQ(a->received<GenericPacket>(eMessageTypeGeneric).size(), 1u);

    b->messages.clear();
    // The source id is honest here, so the type alone has to hold these back. A relayed start or
    // end would let one client move the others' match state.
    for (uint8_t type : {eGenericPacketMatchEnd, eGenericPacketOp, eGenericPacketStartGame, eGenericPacketPing})
        manager.handleGenericPacket(packet(type, 1), a.get());
    EXPECT_TRUE(b->messages.empty()) << "server events and pings are not relayed";

    StateChangesPacket changes;
    // Claims to be Bob, but Ann sends it, so it must arrive under id 1.
    changes.playerId = 2;
    changes.changes = {4};
    manager.broadcastStateChanges(changes, a.get());
    auto state = b->received<StateChangesPacket>(eMessageTypeStateChanges);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].playerId, 1);

    // With no session behind it there is nothing to replace the id with, so 9999 arrives
    // unchanged.
    manager.handleGenericPacket(packet(eGenericPacketChat, 9999, L"from the console"), nullptr);
    EXPECT_EQ(a->received<GenericPacket>(eMessageTypeGeneric).back().sourceId, 9999);
}

TEST_F(SessionManagerTest, AdmissionChecksBansDuplicatesAndVersionOnTheHandshakeName) {
    manager.addBan(L"Eve");
    std::vector<std::shared_ptr<FakeSession>> keep;
    // The sessions start with an empty name: the checks have to use the name passed to admit.
    auto connect = [&](int32_t id) {
        auto s = std::make_shared<FakeSession>(manager, id, L"");
        manager.addSession(s);
        keep.push_back(s);
        return id;
    };
    EXPECT_EQ(manager.admit(connect(1), L"Eve", true), SessionManager::eAdmitBanned);
    EXPECT_EQ(manager.admit(connect(2), L"Ann", false), SessionManager::eAdmitWrongVersion);
    EXPECT_EQ(manager.admit(connect(3), L"Ann", true), SessionManager::eAdmitted) << "a refused try reserves nothing";
    EXPECT_EQ(manager.admit(connect(4), L"Ann", true), SessionManager::eAdmitDuplicate)
        << "admitted, not yet joined, still holds the name";
    // A refusal does not drop the session. Of the four connected, only 3 was admitted, which
    // leaves 1, 2 and 4 pending, and 4 can try again below.
    EXPECT_EQ(manager.getPendingCount(), 3u);
    manager.removeSession(keep[2]);
    EXPECT_EQ(manager.admit(4, L"Ann", true), SessionManager::eAdmitted) << "free again once that session left";
    EXPECT_EQ(manager.getBans(), std::vector<std::wstring>{L"Eve"});
}

// The second session is added but never admitted, so it must neither receive broadcasts nor have
// its own packets relayed.
TEST_F(SessionManagerTest, BroadcastsSkipSessionsWithoutHandshake) {
    auto a = join(1, L"Ann");
    auto stranger = std::make_shared<FakeSession>(manager, 2, L"");
    manager.addSession(stranger);
    EXPECT_TRUE(stranger->started);
    manager.handleGenericPacket(packet(eGenericPacketChat, 1, L"hi"), nullptr);
    manager.broadcastPlayerList();
    EXPECT_TRUE(stranger->messages.empty());
    EXPECT_FALSE(a->messages.empty());
    manager.handleGenericPacket(packet(eGenericPacketChat, 2, L"hi"), stranger.get());
    // The two are the chat and the player list sent above; a relayed chat from the stranger would
    // make three.
    EXPECT_EQ(a->messages.size(), 2u) << "nothing relayed from it either";
}

TEST_F(SessionManagerTest, JoinAndLeaveNotifyTheOthersAndTheHostOnce) {
    // The callbacks refer to these local vectors, so no player should be left to remove once the
    // test body ends. Closing all sessions at the bottom takes care of that.
    std::vector<std::wstring> added, removed;
    manager.onPlayerAdded = [&](std::wstring n) { added.push_back(n); };
    manager.onPlayerRemoved = [&](std::wstring n) { removed.push_back(n); };
    auto a = join(1, L"Ann");
    auto b = join(2, L"Bob");
    auto connects = a->bodiesOf(eMessageTypeClientConnect);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0], "2");
    auto lists = a->received<PlayerStatusMap>(eMessageTypePlayerList);
    // One list, from Bob's join: Ann's own join sent her none.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].at(2).playerName, L"Bob");

    manager.removeSession(b);
    // A second removal of the same session must do nothing, since a close and a failed read can
    // both report the same end. The single "2" and the single Bob below depend on it.
    manager.removeSession(b);
    EXPECT_TRUE(b->cancelled);
    EXPECT_EQ(a->bodiesOf(eMessageTypeClientDisconnect), std::vector<std::string>{"2"});
    EXPECT_FALSE(a->received<PlayerStatusMap>(eMessageTypePlayerList).back().count(2));
    EXPECT_EQ(added, (std::vector<std::wstring>{L"Ann", L"Bob"}));
    EXPECT_EQ(removed, std::vector<std::wstring>{L"Bob"});
    EXPECT_TRUE(logs.contains(L"Bob has disconnected! (1 players)"));

    manager.closeAllSessions();
    EXPECT_EQ(manager.getSessionCount(), 0u);
    // Bob from the removal above and Ann from closing everything: a bulk close notifies the host
    // as well.
    EXPECT_EQ(removed.size(), 2u);
}

// Three states of address knowledge: Ann's is learned from the update she sends, Bob's is preset
// and Cid's is missing.
TEST_F(SessionManagerTest, PlayerUpdatesGoToKnownEndpointsAndTeachTheSendersOwn) {
    auto a = join(1, L"Ann");
    auto b = join(2, L"Bob");
    auto c = join(3, L"Cid");
    b->endpoint = boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 4000);
    UDPPlayerUpdatePacket update;
    update.playerId = 1;
    update.position = {1.0, 2.0, 3.0};
    boost::asio::ip::udp::endpoint from(boost::asio::ip::make_address("127.0.0.1"), 5000);
    manager.storePlayerUpdate(update, from, 1);
    EXPECT_EQ(a->endpoint, from);
    ASSERT_EQ(b->datagrams.size(), 1u);
    UDPPlayerUpdatePacket relayed;
    BinaryArchive::fromBytes(b->datagrams[0], relayed);
    EXPECT_EQ(relayed.position, update.position);
    EXPECT_TRUE(c->datagrams.empty()) << "its endpoint is not known yet";
    // The sender gets no copy of its own update.
    EXPECT_TRUE(a->datagrams.empty());
}

// The second "a" adds nothing and keeps the first one's place, and removing the unknown "zzz"
// changes nothing, so a, c remain after b goes.
TEST_F(SessionManagerTest, ListsKeepOneEntryPerNameAndTheirOrder) {
    for (const wchar_t* n : {L"a", L"b", L"a", L"c"})
        manager.addOp(n);
    manager.removeOp(L"zzz");
    manager.removeOp(L"b");
    EXPECT_EQ(manager.getOps(), (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_TRUE(manager.isOp(L"a"));
    EXPECT_FALSE(manager.isOp(L"A")) << "exact comparison";
}
