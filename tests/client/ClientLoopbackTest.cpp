/*
 * Plays whole sessions between real clients and the real server core over loopback TCP and UDP.
 * The fixture starts the server, and join takes a client from connecting through the handshake to
 * its save data, so a test begins with players who are fully in the game. What a client hands on
 * lands in its EventRecorder while the test runs on, which is why tests wait for a condition
 * before they compare. The tests cover relaying between two clients, the host's world setup and
 * the ways a link can end.
 */
#include "ClientTestSupport.h"
#include "EventRecorder.h"
#include "network/client/Vessan.h"
#include "server/LoopbackFixture.h"
#include <deque>
#include <gtest/gtest.h>

using namespace Pallidor::Common;
using Pallidor::Client::ClientSettings;
using Pallidor::Client::Vessan;

// Two real clients against the real server core on loopback.
class ClientLoopbackTest : public LoopbackFixture {
protected:
    // A client paired with the recorder of what it hands on.
    struct Player {
        std::unique_ptr<Vessan> client;
        std::shared_ptr<EventRecorder> hooks;
    };

    void SetUp() override { startServer(); }
    void TearDown() override {
        players.clear();  // clients go before the server they talk to
        LoopbackFixture::TearDown();
    }

    Player& join(const std::wstring& name, const std::string& host = "127.0.0.1") {
        return join(settingsFor(name), host);
    }

    static ClientSettings settingsFor(const std::wstring& name) {
        ClientSettings settings;
        settings.playerName = name;
        return settings;
    }

    // Connects and shakes hands; returns once the player's save data came.
    Player& join(const ClientSettings& settings, const std::string& host = "127.0.0.1",
                 int32_t mode = Vessan::kModeMultiplayer) {
        Player p{std::make_unique<Vessan>(), std::make_shared<EventRecorder>()};
        // Added objects and state changes are dropped until the world is ready, so this is set
        // before the link exists.
        p.client->setWorldReady(true);
        p.hooks->attach(p.client.get());
        p.client->setSettings(settings);
        // The mode picks the world request sent after the handshake reply, so it must be set
        // before the handshake.
        p.client->setMode(mode);
        p.client->startNetworkThreads();
        p.client->connect(host, std::to_string(port()), std::to_string(core->getUdpPort()));
        // Connecting completes in the background. EXPECT is used because ASSERT needs a function
        // that returns void.
        EXPECT_TRUE(eventually([&] { return p.client->isConnected(); }));
        if (mode == Vessan::kModeSinglePlayer) {
            // The in-process host names its own client's connection.
            auto local = p.client->getLocalTcpEndpoint();
            EXPECT_TRUE(local);
            if (local)
                core->registerHostConnection(*local);
        }
        // Both read loops are armed before the handshake goes out, so the reply finds a reader.
        p.client->readHeader();
        p.client->MakeReadyForUDP();
        p.client->sendHandshake();
        // Save data ends the joining sequence, so by then the id from the handshake reply is set
        // as well.
        EXPECT_TRUE(p.hooks->waitFor([&] { return !p.hooks->saves.empty(); }));
        EXPECT_NE(p.client->getClientId(), 0);
        // Moving the Player moves the pointer and not the client, so the address given to the
        // recorder stays valid.
        players.push_back(std::move(p));
        return players.back();
    }

    // A's updates reach B once the server knows B's UDP endpoint, which it
    // learns from B's first datagram; repeat the pair a bounded number of times.
    static bool updateReaches(Player& from, Player& to) {
        UDPPlayerUpdatePacket own;
        own.playerId = to.client->getClientId();
        UDPPlayerUpdatePacket update;
        update.playerId = from.client->getClientId();
        update.position = {100.0, 50.0, 25.0};
        update.animationState = {2};
        // At most 20 tries of 0.5 seconds, so about 10 seconds before giving up.
        for (int attempt = 0; attempt < 20; ++attempt) {
            to.client->sendPlayerUpdate(own);
            from.client->sendPlayerUpdate(update);
            // Each attempt sends the same update, so it doesn't matter which copy arrives first.
            if (to.hooks->waitFor([&] { return !to.hooks->updates.empty(); }, 0.5))
                return to.hooks->updates.front().playerId == update.playerId &&
                       to.hooks->updates.front().position == update.position;
        }
        return false;
    }

    std::deque<Player> players;  // references stay valid as players join
};

TEST_F(ClientLoopbackTest, EditsObjectsChatAndUpdatesOfOneClientReachTheOther) {
    // Bea joins first because the notice about Ada goes to players who are already connected.
    Player& b = join(L"Bea");
    Player& a = join(L"Ada", "localhost");
    int32_t aId = a.client->getClientId();
    ASSERT_TRUE(b.hooks->waitFor([&] {
        return std::find(b.hooks->chatLines.begin(), b.hooks->chatLines.end(), L"Ada has connected!") !=
               b.hooks->chatLines.end();
    }));
    EXPECT_EQ(b.client->getPlayerName(aId), L"Ada");

    VoxelChunkPacket chunk;
    chunk.sizeX = chunk.sizeY = chunk.sizeZ = 2;
    chunk.originX = chunk.originY = chunk.originZ = 5;
    // Packs 10, 3 and 10 as digits of base 2642245. The cast keeps the arithmetic in 64 bits, as
    // the result is about 7 * 10^13.
    chunk.baseKey = (uint64_t(10) * 2642245 + 3) * 2642245 + 10;
    VoxelChunkEntry entry;
    entry.index = 3;
    entry.material = 4;
    chunk.voxels = {entry};
    a.client->sendVoxelChunk(chunk);
    ASSERT_TRUE(b.hooks->waitFor([&] { return !b.hooks->chunks.empty(); }));
    EXPECT_EQ(b.hooks->copy(b.hooks->chunks)[0].voxels, chunk.voxels);

    AddedGameObject object;
    object.cellKey = chunk.baseKey;
    object.typeId = 2;
    object.placementKey = 321.5;
    object.position = {330.0, 100.0, 340.0};
    a.client->sendAddGameObject(object);
    a.client->sendRemoveGameObject(object);
    a.client->sendChatMessage(L"hello from Ada");
    // Add, remove and chat share one ordered stream, so once the removal has arrived the earlier
    // add needs no wait of its own.
    ASSERT_TRUE(b.hooks->waitFor([&] { return !b.hooks->removed.empty() && !b.hooks->generics.empty(); }));
    EXPECT_EQ(b.hooks->copy(b.hooks->added).at(0), object);
    EXPECT_EQ(b.hooks->copy(b.hooks->removed).at(0), object);
    GenericPacket chat = b.hooks->copy(b.hooks->generics).at(0);
    EXPECT_EQ(chat.type, eGenericPacketChat);
    EXPECT_EQ(chat.sourceId, aId);
    EXPECT_EQ(chat.text, L"hello from Ada");
    EXPECT_TRUE(a.hooks->copy(a.hooks->chunks).empty()) << "the sender does not get its own edit back";

    // Checked apart from the rest because updates travel as datagrams, which have no order
    // relative to the stream.
    EXPECT_TRUE(updateReaches(a, b));
}

TEST_F(ClientLoopbackTest, TheHostsOwnClientSetsUpItsWorld) {
    ClientSettings settings = settingsFor(L"Host");
    settings.worldSeed = 4242;
    settings.saveFile = (folder.path / "saves" / "island").wstring();
    settings.generatorName = L"Creative";
    settings.generatorVersion = 1;
    // In this mode the client sends its own settings as the world request, so the seed and
    // generator come back from the server.
    Player& host = join(settings, "127.0.0.1", Vessan::kModeSinglePlayer);
    auto worlds = host.hooks->copy(host.hooks->worlds);
    // No wait is needed: join returned on the save data, and the test counts on the world arriving
    // before it.
    ASSERT_EQ(worlds.size(), 1u);
    EXPECT_EQ(worlds[0].seed, 4242);
    EXPECT_EQ(worlds[0].generatorName, L"Creative");
    EXPECT_TRUE(worlds[0].isOperator);
    EXPECT_EQ(worlds[0].timeOfDay, 800.0f) << "a new world starts at 800";
    EXPECT_EQ(host.hooks->copy(host.hooks->saves).at(0).playerName, L"Host");
    EXPECT_EQ(host.client->getPortabilityId(L"no such object"), -1);

    // A cell request is answered even for cells without records.
    host.client->sendCellChangeRequest({1, 2});
    EXPECT_TRUE(eventually([&] { return host.client->hasChangesReceived() && !host.client->isCellRequestPending(); }));
}

// The three links end one after another, each in a different way, so a later stage can use just
// the clients still connected. Cid stays to the end and witnesses all of it.
TEST_F(ClientLoopbackTest, EitherSideEndingTheLinkIsSeenByTheOther) {
    Player& a = join(L"Ada");
    Player& b = join(L"Bea");
    Player& c = join(L"Cid");
    int32_t aId = a.client->getClientId();
    int32_t bId = b.client->getClientId();

    // A client leaves: the server drops its session and tells the others.
    a.client->disconnect();
    ASSERT_TRUE(b.hooks->waitFor([&] { return !b.hooks->disconnects.empty(); }));
    EXPECT_EQ(b.hooks->copy(b.hooks->disconnects)[0], aId);
    EXPECT_TRUE(eventually([&] { return !manager().hasSessionId(aId); }));
    // Leaving by its own call is not reported to a client as a lost link.
    EXPECT_TRUE(a.hooks->copy(a.hooks->lost).empty());

    // The server ends a session: that client learns the link is gone.
    manager().findSession(bId)->close();
    ASSERT_TRUE(b.hooks->waitFor([&] { return !b.hooks->lost.empty(); }));
    EXPECT_TRUE(b.client->isConnectionClosed());
    // Cid has now seen two departures in order: entry 0 is Ada, entry 1 is Bea.
    ASSERT_TRUE(c.hooks->waitFor([&] { return c.hooks->disconnects.size() >= 2; }));
    EXPECT_EQ(c.hooks->copy(c.hooks->disconnects)[1], bId);

    // The server stops: the last client is told.
    core->shutdown(false);
    ASSERT_TRUE(c.hooks->waitFor([&] { return !c.hooks->lost.empty(); }));
    EXPECT_TRUE(c.client->isConnectionClosed());
}
