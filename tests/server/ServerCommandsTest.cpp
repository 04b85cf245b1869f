/*
 * Sends text commands through the session manager on behalf of fake sessions and checks what comes
 * of them: which lines are relayed to the other clients, what changes in the manager, the world
 * and the named session, and what is logged. Three players join before each test, and one helper
 * speaks for any of them or for the console. The steps inside a test share one manager, so later
 * checks build on the bans, operator rights and match state left by earlier ones.
 */
#include "ManagerFixture.h"

using namespace Pallidor::Common;
using Pallidor::Server::SessionManager;

// Ann is an operator, Bob and Cid are not; the console is sender null.
class ServerCommandsTest : public ManagerFixture {
protected:
    void SetUp() override {
        ann = join(1, L"Ann");
        bob = join(2, L"Bob");
        cid = join(3, L"Cid");
        manager.addOp(L"Ann");
    }
    // Without a sender the packet carries id 9999, which no session in these tests uses, and the
    // session pointer handed on is null. Both differ from a player's command, where id and pointer
    // name the same session.
    void command(const std::wstring& text, const std::shared_ptr<FakeSession>& from) {
        manager.handleGenericPacket(packet(eGenericPacketCommand, from ? from->id : 9999, text), from.get());
    }
    static size_t commandsIn(const FakeSession& s) {
        // The comparison adds 0 or 1, so other generic packets that reach the session, such as the
        // notice of being made operator, do not disturb the count.
        size_t n = 0;
        for (auto& p : s.received<GenericPacket>(eMessageTypeGeneric))
            n += p.type == eGenericPacketCommand;
        return n;
    }
    std::shared_ptr<FakeSession> ann, bob, cid;
};

TEST_F(ServerCommandsTest, WhichCommandLinesReachTheOtherClients) {
    struct Case {
        const wchar_t* text;
        bool fromOperator;
        bool relayed;
    } cases[] = {
        {L"/TIME 1200", true, true},     // handled and relayed, so clients set their clocks
        {L"/time", true, true},          // missing argument: not handled, relayed
        {L"/time noon", true, true},     // not a number: the same
        {L"/give stone", true, true},    // a client command from an operator
        {L"/give stone", false, false},  // from anyone else it reaches no one
        {L"/kick Bob", false, false},    // a non-operator's kick is not relayed either
        {L"/kick", true, false},         // never relayed, even malformed
        {L"/forcematchreset", false, false},
        {L"/unban", true, false},
    };
    for (const Case& c : cases) {
        // Cid sends nothing in this test, so after the clear he holds only what this row caused.
        // Without it the first row's relayed line would still be there in the second, and the
        // count would be 2 instead of 1.
        cid->messages.clear();
        command(c.text, c.fromOperator ? ann : bob);
        EXPECT_EQ(commandsIn(*cid), c.relayed ? 1u : 0u) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_FALSE(bob->closingAfterSend);
    }
    // Only the first row carries a usable time. That 1200 still stands after the last row shows
    // that "/time" and "/time noon" left the clock alone.
    EXPECT_NEAR(manager.getTime(), 1200.0f, 0.01f);
    EXPECT_NEAR(world.timeOfDay, 1200.0f, 0.01f);
}

TEST_F(ServerCommandsTest, KickAndBanCloseTheNamedSessionAfterTellingIt) {
    command(L"/kick Bob", ann);
    // The whole list is compared, so a second disconnect message fails the test just as a missing
    // one does.
    EXPECT_EQ(bob->bodiesOf(eMessageTypeClientDisconnect), std::vector<std::string>{"2"});
    EXPECT_TRUE(bob->closingAfterSend);
    EXPECT_TRUE(logs.contains(L"Bob has been kicked by Ann\n"));

    command(L"/ban Cid", nullptr);
    EXPECT_TRUE(cid->closingAfterSend);
    EXPECT_TRUE(manager.isBanned(L"Cid"));
    EXPECT_TRUE(logs.contains(L"Cid has been banned by SERVER\n"));

    // The line about Cid also contains "has been banned" and would trip the negative check below
    // if it stayed in the log.
    logs.clear();
    command(L"/ban Zed", nullptr);  // not connected: listed, no line
    EXPECT_TRUE(manager.isBanned(L"Zed"));
    EXPECT_FALSE(logs.contains(L"has been banned"));
    // A ban must also hold for someone who was away when it was made. Session 9 is added first
    // because admit finds the session by its id; the name Zed arrives only with that call.
    auto z = std::make_shared<FakeSession>(manager, 9, L"");
    manager.addSession(z);
    EXPECT_EQ(manager.admit(9, L"Zed", true), SessionManager::eAdmitBanned);

    command(L"/unban Zed", ann);
    EXPECT_FALSE(manager.isBanned(L"Zed"));
    EXPECT_TRUE(logs.contains(L"Zed has been unbanned by Ann\n"));

    command(L"/kick Nobody", ann);  // handled, changes nothing
    EXPECT_FALSE(ann->closingAfterSend);
}

TEST_F(ServerCommandsTest, OpAndDeopTellThePlayerWhoDidIt) {
    manager.removeSession(bob);
    auto john = join(4, L"John Smith");
    // The quotes keep a name with a space together as one argument; the name the manager stores
    // has no quotes, as the isOp check shows.
    command(L"/op \"John Smith\"", nullptr);
    auto events = john->received<GenericPacket>(eMessageTypeGeneric);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, eGenericPacketOp);
    // The notice tells a grant from a removal by sourceId and names the issuer in its text: 1 and
    // SERVER here, 0 and Ann for the removal below.
    EXPECT_EQ(events[0].sourceId, 1);
    EXPECT_EQ(events[0].text, L"SERVER");
    EXPECT_TRUE(manager.isOp(L"John Smith"));
    EXPECT_TRUE(logs.contains(L"John Smith has been opped by SERVER\n"));

    command(L"/deop \"John Smith\"", ann);
    // Nothing was cleared in between, so the list still starts with the first notice and the new
    // one has to be at index 1.
    events = john->received<GenericPacket>(eMessageTypeGeneric);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].sourceId, 0);
    EXPECT_EQ(events[1].text, L"Ann");
    EXPECT_FALSE(manager.isOp(L"John Smith"));

    command(L"/op Ghost", nullptr);  // no such session: nothing changes
    EXPECT_FALSE(manager.isOp(L"Ghost"));
    command(L"/op Cid", cid);  // Cid is no operator: not applied
    EXPECT_FALSE(manager.isOp(L"Cid"));
}

TEST_F(ServerCommandsTest, ForcedResetEndsARunningMatchAndKeepsTheSeed) {
    setWorldMode(1, 1);
    {
        std::lock_guard<std::mutex> g(world.lock);
        // A value the checks can recognise: 42 must survive the forced reset and must be gone
        // after the restart.
        world.seed = 42;
    }
    for (auto& s : {ann, bob, cid})
        setFlags(s->id, 1);
    for (auto& s : {ann, bob, cid})
        setLobby(s, 1);
    ASSERT_TRUE(manager.isMatchInProgress());

    command(L"/forcematchreset", nullptr);
    auto events = bob->received<GenericPacket>(eMessageTypeGeneric);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, eGenericPacketMatchEnd);
    EXPECT_EQ(events.back().sourceId, -1);
    EXPECT_EQ(world.seed, 42);
    EXPECT_FALSE(manager.isMatchInProgress());
    EXPECT_TRUE(logs.contains(L"Match Reset requested by SERVER\n"));

    // A restart asked for between matches waits for the next one.
    command(L"/forcematchrestart", ann);
    EXPECT_TRUE(manager.isRestartRequested());
    // The request alone is only remembered. The new seed is looked for after Ann's lobby state is
    // set again and the end of the match is checked.
    setLobby(ann, 1);
    manager.checkMatchEnd();
    EXPECT_EQ(world.seed, 1234567) << "a restart draws a new seed";
}

TEST_F(ServerCommandsTest, PlayerStatusListsFlagsAndLobbyStates) {
    // 1 | 8 is 9, two flags at once, and the listing must print a word for each of them.
    setFlags(2, 1 | 8);
    setLobby(bob, 3);
    command(L"/playerstatus", nullptr);
    EXPECT_TRUE(logs.contains(L"Player List\n"));
    EXPECT_TRUE(logs.contains(L"  2 = Alive Bleeding \n"));
    EXPECT_TRUE(logs.contains(L"  2 = Bob, Ready\n"));
    // No flags were set for Ann, so she covers the line of a player without any.
    EXPECT_TRUE(logs.contains(L"  1 = Unknown\n"));
    EXPECT_TRUE(logs.contains(L"  1 = Ann, In Lobby\n"));
}
