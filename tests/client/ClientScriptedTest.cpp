/*
 * Drives one real client against a scripted server, so each message, its bytes and its order are
 * under the test's control. The fixture's helpers build on each other: connect links both ends and
 * reads the client's handshake, answerHandshake replies to it, and join does both and takes the
 * world request off the stream. Tests then send messages and call sync, whose ping answer proves
 * that everything sent earlier has been handled, which makes it possible to check that something
 * did not happen. Results are read from the recorder, the captured log, the client's getters and
 * the messages the server receives.
 */
#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "EventRecorder.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageType.h"
#include "network/client/Vessan.h"
#include "server/ServerTestSupport.h"
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>
#include <thread>

using namespace Pallidor::Common;
using Pallidor::Client::ClientSettings;
using Pallidor::Client::Vessan;

namespace {
GenericPacket packetOf(uint8_t type, int32_t source, const std::wstring& text = L"") {
    GenericPacket p;
    p.type = type;
    p.sourceId = source;
    p.text = text;
    return p;
}

AddedGameObject makeObject(uint64_t cell, int32_t type, double key) {
    AddedGameObject o;
    o.cellKey = cell;
    o.typeId = type;
    o.placementKey = key;
    // Finite coordinates let the object pass the client's check; a test that wants a refusal
    // spoils them itself.
    o.position = {10.5, 20.0, 30.25};
    return o;
}

BlockChange change(uint8_t x, uint8_t y, uint8_t z, uint8_t material) {
    BlockChange c;
    c.x = x;
    c.y = y;
    c.z = z;
    c.material = material;
    return c;
}

// Indices are taken as given, without a check against the box, so that tests can build chunks the
// client must refuse.
VoxelChunkPacket chunkOf(int32_t sx, int32_t sy, int32_t sz, std::vector<uint16_t> indices, uint64_t key = 5) {
    VoxelChunkPacket c;
    c.sizeX = sx;
    c.sizeY = sy;
    c.sizeZ = sz;
    c.originX = c.originY = c.originZ = 4;
    c.baseKey = key;
    for (uint16_t i : indices) {
        VoxelChunkEntry e;
        e.index = i;
        e.material = 3;
        c.voxels.push_back(e);
    }
    return c;
}
}

class ClientScriptedTest : public ::testing::Test {
protected:
    void SetUp() override { hooks->attach(client.get()); }

    // Connects, arms the read loops and reads the client's handshake.
    void connect(int32_t mode = Vessan::kModeMultiplayer) {
        // These values differ from what a bare world request carries, such as minPlayers 2 against
        // 1, so a test can tell whether the settings were sent.
        ClientSettings s;
        s.playerName = L"Tester";
        s.worldSeed = 1234;
        s.saveFile = L"/saves/island";
        s.generatorName = L"Islands";
        s.generatorVersion = 3;
        s.worldSize = 10;
        s.gameMode = 1;
        s.minPlayers = 2;
        client->setSettings(s);
        client->setMode(mode);
        client->startNetworkThreads();
        client->connect("127.0.0.1", std::to_string(server.tcpPort()), std::to_string(server.udpPort()));
        ASSERT_TRUE(server.accept());
        // The server accepting the link does not mean the client has noticed yet, so its own state
        // is awaited too.
        ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
        // The lobby may poll its way into these twice: the loops start once.
        for (int twice = 0; twice < 2; ++twice) {
            client->readHeader();
            client->MakeReadyForUDP();
        }
        client->sendHandshake();
        auto hello = server.read();
        ASSERT_TRUE(hello);
        ASSERT_EQ(hello->type, eMessageTypeHandshake);
        HandshakePacket packet;
        BinaryArchive::fromBytes(hello->body, packet);
        // Written out instead of using kProtocolVersion, so that a change of the constant fails
        // here.
        EXPECT_EQ(packet.version, L"0.5.3918");
        EXPECT_EQ(packet.playerName, L"Tester");
    }

    void answerHandshake(const std::wstring& idText, const std::wstring& version = kProtocolVersion) {
        HandshakePacket reply;
        // The reply carries the new player id as text in its name field. The client asks for a
        // world when the version equals its own.
        reply.playerName = idText;
        reply.version = version;
        server.send(eMessageTypeHandshake, reply);
    }

    // Connected and identified as player 7; the world-data request is read.
    void join() {
        connect();
        answerHandshake(L"7");
        // The request has to be taken off the stream here, or it would be the next message that
        // sync or a test reads.
        auto request = server.read();
        ASSERT_TRUE(request);
        ASSERT_EQ(request->type, eMessageTypeMultiplayerWorldData);
    }

    // A ping round trip: once it returns, the client has handled everything
    // sent before it, and the next thing it sent is the answer.
    void sync() {
        // This works because the stream keeps its order and the ping is answered after the
        // messages before it. It needs an unread queue that is empty, since readGeneric takes
        // whatever comes next.
        server.send(eMessageTypeGeneric, packetOf(eGenericPacketPing, 9999));
        auto answer = readGeneric();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->type, eGenericPacketPing);
    }

    // The next message the client sent, which must be a generic packet.
    std::optional<GenericPacket> readGeneric() {
        auto message = server.read();
        if (!message || message->type != eMessageTypeGeneric) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and the caller checks for an empty result.
            ADD_FAILURE() << "no generic packet";
            return std::nullopt;
        }
        GenericPacket p;
        BinaryArchive::fromBytes(message->body, p);
        return p;
    }

    // Members are destroyed in reverse order, so the capture declared first outlives the server
    // and the client, whose threads may still log. For the same reason the client goes before the
    // server.
    LogCapture logs{LogCapture::AllThreadsUndecorated};
    FakeServer server;
    std::unique_ptr<Vessan> client = std::make_unique<Vessan>();
    std::shared_ptr<EventRecorder> hooks = std::make_shared<EventRecorder>();
};

TEST_F(ClientScriptedTest, HandshakeReplySetsTheIdAndRequestsTheWorldOfTheMode) {
    struct Case {
        int32_t mode;
        std::wstring idText;
        int32_t expectedId;
        int32_t expectedMessage;
    };
    // Text that is no number, and 99999999999, which exceeds the 32-bit maximum of 2147483647,
    // both leave the id at 0. The world is requested all the same.
    const Case cases[] = {
        {Vessan::kModeMultiplayer, L"7", 7, eMessageTypeMultiplayerWorldData},
        {Vessan::kModeMultiplayer, L"abc", 0, eMessageTypeMultiplayerWorldData},
        {Vessan::kModeMultiplayer, L"99999999999", 0, eMessageTypeMultiplayerWorldData},
        {Vessan::kModeSinglePlayer, L"12", 12, eMessageTypeSinglePlayerWorldData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.idText.begin(), c.idText.end()));
        // Each case needs a client without an id. It is not attached to the recorder, because this
        // test looks at the request and the id alone.
        client = std::make_unique<Vessan>();
        server.closeClient();
        connect(c.mode);
        answerHandshake(c.idText);
        auto request = server.read();
        ASSERT_TRUE(request);
        ASSERT_EQ(request->type, c.expectedMessage);
        // No wait here: the test counts on the id being set before the request goes out.
        EXPECT_EQ(client->getClientId(), c.expectedId);
        WorldDataPackage world;
        BinaryArchive::fromBytes(request->body, world);
        EXPECT_EQ(world.playerName, L"Tester");
        if (c.mode == Vessan::kModeSinglePlayer) {
            EXPECT_EQ(world.seed, 1234);
            EXPECT_EQ(world.saveFile, L"/saves/island");
            EXPECT_EQ(world.generatorName, L"Islands");
            EXPECT_EQ(world.generatorVersion, 3);
            EXPECT_EQ(world.worldSize, 10);
            EXPECT_EQ(world.gameMode, 1);
            EXPECT_EQ(world.minPlayers, 2);
            // connect sets neither a time of day nor an operator flag, so both are supplied on the
            // way to the request.
            EXPECT_EQ(world.timeOfDay, 800.0f);
            EXPECT_TRUE(world.isOperator);
        } else {
            // A join asks for the server's world and says nothing about it.
            EXPECT_EQ(world.seed, 0);
            EXPECT_TRUE(world.saveFile.empty());
            EXPECT_EQ(world.timeOfDay, 0.0f);
            EXPECT_FALSE(world.isOperator);
            EXPECT_EQ(world.minPlayers, 1);
        }
    }
}

TEST_F(ClientScriptedTest, VersionMismatchIsLoggedAndSendsNoWorldData) {
    // Not join, which would wait for the world request that must stay away here.
    connect();
    answerHandshake(L"7", L"0.5.3919");
    // The ping answer comes straight after: no world request before it.
    sync();
    EXPECT_TRUE(
        logs.contains(L"Client/Server versions do not match!  Client Version: 0.5.3918, Server Version: 0.5.3919"));
    // A refused version sets a flag and leaves the link open; closing it is up to the code that
    // reads the flag.
    EXPECT_TRUE(client->isConnected());
    EXPECT_FALSE(client->hasIoFailed());
    EXPECT_TRUE(client->wasVersionRefused()) << "the session ends and tells the player";
}

TEST_F(ClientScriptedTest, PingIsAnsweredOnceWithTheOwnIdAndNotHandedOn) {
    join();
    server.send(eMessageTypeGeneric, packetOf(eGenericPacketPing, 9999));
    server.send(eMessageTypeGeneric, packetOf(eGenericPacketChat, 3, L"hi"));
    // The chat was sent after the ping, so its arrival shows that the ping has been handled.
    ASSERT_TRUE(hooks->waitFor([&] { return !hooks->generics.empty(); }));
    // Acts as a marker behind the ping's answer: a second answer would be read in its place below.
    client->sendChatMessage(L"after");

    auto ping = readGeneric();
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->type, eGenericPacketPing);
    EXPECT_EQ(ping->sourceId, 7);
    EXPECT_TRUE(ping->text.empty());
    auto chat = readGeneric();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->type, eGenericPacketChat) << "one answer per ping";
    EXPECT_EQ(chat->sourceId, 7);
    EXPECT_EQ(chat->text, L"after");

    auto handed = hooks->copy(hooks->generics);
    // The recorder holds the chat alone, so the client dealt with the ping itself.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].text, L"hi");
}

TEST_F(ClientScriptedTest, WorldDataSaveDataAndPortabilityMapArrive) {
    join();
    WorldDataPackage world;
    world.seed = 42;
    world.generatorName = L"Dunes";
    world.generatorVersion = 2;
    world.timeOfDay = 1200.0f;
    world.isOperator = true;
    ClientSaveData save;
    save.playerName = L"Tester";
    save.position = {1.0, 2.0, 3.0};
    save.lookYaw = 1.5f;
    // Sent ahead of the world and the save data, yet it leaves no entry in the recorded order; its
    // effect shows in the lookups at the end.
    PortabilityMap types{{L"Rock", 5u}, {L"Tree", 9u}};
    server.send(eMessageTypePortabilityMap, types);
    server.send(eMessageTypeMultiplayerWorldData, world);
    server.send(eMessageTypeClientSaveData, save);
    sync();

    auto worlds = hooks->copy(hooks->worlds);
    ASSERT_EQ(worlds.size(), 1u);
    EXPECT_EQ(worlds[0].seed, 42);
    EXPECT_EQ(worlds[0].generatorName, L"Dunes");
    EXPECT_TRUE(worlds[0].isOperator);
    auto saves = hooks->copy(hooks->saves);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], save);
    auto order = hooks->copy(hooks->order);
    EXPECT_EQ(order, (std::vector<std::string>{"world", "save"}));
    EXPECT_TRUE(logs.contains(L"Generator set to Dunes, version 2"));

    // Lookups work in both directions, and an unknown name gives -1 where a known one gives its
    // number.
    EXPECT_EQ(client->getPortabilityId(L"Rock"), 5);
    EXPECT_EQ(client->getPortabilityId(L"Nothing"), -1);
    EXPECT_EQ(client->getPortabilityName(9), L"Tree");
    EXPECT_EQ(client->getPortabilityName(77), L"");
}

TEST_F(ClientScriptedTest, CellChangeReplyFillsBothMapsAndClearsThePendingFlag) {
    join();
    client->sendCellChangeRequest({11, 12});
    // The flag is raised by the sending itself, before the server has even read the request.
    EXPECT_TRUE(client->isCellRequestPending());
    auto request = server.read();
    ASSERT_TRUE(request);
    ASSERT_EQ(request->type, eMessageTypeCellChanges);
    CellKeyList keys;
    BinaryArchive::fromBytes(request->body, keys);
    EXPECT_EQ(keys, (CellKeyList{11, 12}));

    // The second change has x = 34, which lies outside the cell, so one of the two should be
    // stored.
    CellBlockChanges blocks{{11, {change(1, 2, 3, 4), change(34, 0, 0, 1)}}};
    // Cell 12 has an empty set of objects and no block changes. It still counts as held, which the
    // end of this test depends on.
    CellAddedObjects objects{{11, {makeObject(11, 5, 1.5)}}, {12, {}}};
    // One body carries both maps, blocks first and objects second, and the reader must take them
    // in that order.
    server.send(eMessageTypeCellChanges, blocks, objects);
    ASSERT_TRUE(eventually([&] { return client->hasChangesReceived(); }));
    EXPECT_FALSE(client->isCellRequestPending());

    BlockChangeSet got;
    ASSERT_TRUE(client->getBlockChanges(11, got));
    ASSERT_EQ(got.size(), 1u) << "a change outside the cell's grid is dropped";
    EXPECT_EQ(got.begin()->material, 4);
    AddedObjectSet objectsGot;
    ASSERT_TRUE(client->getAddedGameObjects(11, objectsGot));
    EXPECT_EQ(objectsGot.size(), 1u);

    // A cell that is not held returns false and leaves the caller's set as it was, with its one
    // entry.
    BlockChangeSet untouched{change(9, 9, 9, 9)};
    EXPECT_FALSE(client->getBlockChanges(13, untouched));
    EXPECT_EQ(untouched.size(), 1u);

    // A broken reply leaves what was stored.
    std::string truncated = BinaryArchive::toBytes(blocks, objects);
    // The cut hits the end of the body, after the block changes. A client that stored the first
    // map before reading the second could end up half updated.
    truncated.resize(truncated.size() - 3);
    server.sendRaw(eMessageTypeCellChanges, truncated);
    // No reply is due for the broken body, so the ping is the way to know it was handled.
    sync();
    EXPECT_TRUE(client->getBlockChanges(11, got));

    client->clearCellChanges(11);
    EXPECT_TRUE(client->hasChangesReceived()) << "cell 12 is still held";
    client->clearCellChanges(12);
    EXPECT_FALSE(client->hasChangesReceived());
}

TEST_F(ClientScriptedTest, PlayerListConnectAndDisconnectNotices) {
    join();
    PlayerStatusPacket ana;
    ana.playerName = L"Ana";
    server.send(eMessageTypePlayerList, PlayerStatusMap{{3, ana}});
    // These notices carry the id as plain text and not as an archive. The empty body that follows
    // counts as id 0.
    server.sendRaw(eMessageTypeClientConnect, "3");
    server.sendRaw(eMessageTypeClientConnect, "");
    server.sendRaw(eMessageTypeClientDisconnect, "8");
    sync();

    EXPECT_EQ(hooks->copy(hooks->listChanges).size(), 1u);
    EXPECT_EQ(client->getPlayerName(3), L"Ana");
    EXPECT_EQ(client->getPlayerName(9999), L"SERVER");
    // Asking for an unknown id adds no entry: the list checked below holds 3 from the packet, 0
    // from the empty notice and 8 from the disconnect.
    EXPECT_EQ(client->getPlayerName(4), L"Unknown Player");
    EXPECT_EQ(hooks->copy(hooks->chatLines),
              (std::vector<std::wstring>{L"Ana has connected!", L"Unknown has connected!"}));
    EXPECT_EQ(hooks->copy(hooks->disconnects), (std::vector<int32_t>{8}));
    // A departure is logged and passed on as an id, but adds no line to the chat.
    EXPECT_TRUE(logs.contains(L"Got Client Disconnect Message 8: Unknown has disconnected."));
    EXPECT_EQ(client->getPlayerList().size(), 3u) << "ids 0 and 8 got default entries";
    EXPECT_FALSE(client->isConnectionClosed());

    // The same notice has a different effect for the client's own id 7: it marks the connection as
    // closed, while id 8 did not.
    server.sendRaw(eMessageTypeClientDisconnect, "7");
    sync();
    EXPECT_TRUE(client->isConnectionClosed()) << "the server reported this client gone";
}

TEST_F(ClientScriptedTest, ObjectsAndStateChangesWaitForTheWorldAndMustBeFinite) {
    join();
    StateChangesPacket state;
    state.playerId = 3;
    state.changes = {2};
    server.send(eMessageTypeAddGameObject, makeObject(1, 5, 1.0));
    server.send(eMessageTypeStateChanges, state);
    sync();
    // Messages that come too early are dropped and not kept for later. The object with key 1.0
    // does not turn up after the world is ready, and just one state change is recorded.
    EXPECT_TRUE(hooks->copy(hooks->added).empty());
    EXPECT_TRUE(hooks->copy(hooks->stateChanges).empty());

    client->setWorldReady(true);
    AddedGameObject broken = makeObject(1, 5, 2.0);
    // One NaN coordinate is enough for a refusal. The keys tell the objects apart: 2.0 must be
    // missing and 3.0 must arrive.
    broken.position.x = std::numeric_limits<double>::quiet_NaN();
    server.send(eMessageTypeAddGameObject, broken);
    server.send(eMessageTypeAddGameObject, makeObject(1, 5, 3.0));
    server.send(eMessageTypeRemoveGameObject, makeObject(1, 6, 4.0));
    server.send(eMessageTypeStateChanges, state);
    sync();
    auto added = hooks->copy(hooks->added);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].placementKey, 3.0);
    auto removed = hooks->copy(hooks->removed);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].typeId, 6);
    EXPECT_EQ(hooks->copy(hooks->stateChanges).size(), 1u);
}

TEST_F(ClientScriptedTest, OnlyVoxelChunksWithinBoundsReachTheTerrain) {
    join();
    // A 2 by 2 by 2 box has indices 0 to 7, and 256 * 256 * 2 is 131072 against a limit of 65536.
    // With three digits of base 2642245 the largest key is one less than the key used here, which
    // still fits in 64 bits without wrapping.
    const VoxelChunkPacket refused[] = {
        chunkOf(2, 2, 2, {8}),                                         // index past the box
        chunkOf(0, 2, 2, {}),                                          // empty box
        chunkOf(256, 256, 2, {0}),                                     // more voxels than an index reaches
        chunkOf(2, 2, 2, {0}, uint64_t(2642245) * 2642245 * 2642245),  // no such cell
        chunkOf(1, 1, 1, {0, 0}),                                      // more entries than voxels
    };
    for (const VoxelChunkPacket& c : refused)
        server.send(eMessageTypeVoxelChunk, c);
    VoxelChunkPacket outside = chunkOf(2, 2, 2, {1});
    // Size, index and key are valid here, so the origin alone must cause the refusal.
    outside.originY = 34;
    server.send(eMessageTypeVoxelChunk, outside);
    // The indices 0 and 7 are the two ends of the valid range, and key 77 shows that this chunk is
    // the one that came through.
    server.send(eMessageTypeVoxelChunk, chunkOf(2, 2, 2, {0, 7}, 77));
    sync();
    auto chunks = hooks->copy(hooks->chunks);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].baseKey, 77u);
    EXPECT_EQ(chunks[0].voxels.size(), 2u);
}

TEST(ClientCommandGate, RelayedCommandsAreLimitedToTheServerAndHarmlessOnes) {
    struct Case {
        int32_t source;
        std::wstring text;
        bool allowed;
    };
    // Source 9999 is the server and may send anything. For other sources the command name must
    // match as a whole from the first character, so "/timer" and " /time 5" are refused. A source
    // of -1 gets no more rights than a player.
    const Case cases[] = {
        {9999, L"/quit", true},
        {9999, L"/resetuserconfig", true},
        {3, L"/time 1200", true},
        {3, L"/TimeScale 2", true},
        {3, L"/announce hello all", true},
        {3, L"/time", true},
        {3, L"/quit", false},
        {3, L"/resetuserconfig", false},
        {3, L"/sound disable", false},
        {3, L"/killme", false},
        {3, L"/takedamage 5", false},
        {3, L"/gamemode 1", false},
        {3, L" /time 5", false},
        {3, L"/timer", false},
        {3, L"hello", false},
        {3, L"/time\t/quit", false},
        {-1, L"/volume 0", false},
    };
    for (const Case& c : cases) {
        GenericPacket p = packetOf(eGenericPacketCommand, c.source, c.text);
        EXPECT_EQ(Vessan::mayRunRelayedCommand(p), c.allowed) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(ClientScriptedTest, RefusedRelayedCommandsNeverReachTheGame) {
    join();
    server.send(eMessageTypeGeneric, packetOf(eGenericPacketCommand, 3, L"/resetuserconfig"));
    server.send(eMessageTypeGeneric, packetOf(eGenericPacketCommand, 3, L"/time 600"));
    server.send(eMessageTypeGeneric, packetOf(eGenericPacketCommand, 9999, L"/gamemode 1"));
    sync();
    auto handed = hooks->copy(hooks->generics);
    // The first command is missing and the other two keep their order. "/gamemode 1" passes
    // because it comes from the server, while the table above refuses it from player 3.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].text, L"/time 600");
    EXPECT_EQ(handed[1].text, L"/gamemode 1");
}

TEST_F(ClientScriptedTest, UnreadableBodiesAreDroppedAndReadingGoesOn) {
    join();
    // Without this, object and state messages would be dropped for coming too early, and their
    // broken bodies would prove nothing.
    client->setWorldReady(true);
    const int32_t types[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 15, 16, 20, 7, 12, 99};
    for (int32_t type : types) {
        server.sendRaw(type, "not an archive");
        server.sendRaw(type, "");
    }
    // The ping can be read only if each broken body was consumed to its full length; otherwise its
    // header would be taken from the wrong bytes.
    sync();
    EXPECT_TRUE(hooks->copy(hooks->order).empty());
    EXPECT_EQ(client->getClientId(), 7) << "a broken handshake reply changes nothing";
    EXPECT_FALSE(client->hasIoFailed());
}

TEST_F(ClientScriptedTest, HeadersWithImpossibleLengthsStopReading) {
    // 70 << 20 is 73400320 bytes, which still fits in 32 bits, so the refusal comes from a size
    // limit and not from a negative number.
    for (int32_t length : {-1, int32_t(70) << 20}) {
        SCOPED_TRACE(length);
        client = std::make_unique<Vessan>();
        // SetUp attached the first client only, so each replacement needs the recorder again.
        hooks->attach(client.get());
        server.closeClient();
        join();
        // Earlier losses are cleared so that the count below belongs to this round.
        hooks->lost.clear();
        // No body follows, so the client has to give up on the header alone and not wait for data.
        server.sendHeader(eMessageTypeGeneric, length);
        ASSERT_TRUE(eventually([&] { return client->hasIoFailed(); }));
        EXPECT_FALSE(client->isReadPending());
        EXPECT_TRUE(client->isConnectionClosed());
        EXPECT_TRUE(hooks->waitFor([&] { return hooks->lost.size() == 1; }));
    }
}

TEST_F(ClientScriptedTest, PlayerUpdatesTravelAsSingleDatagramsFromTheServerOnly) {
    join();
    UDPPlayerUpdatePacket tooLarge;
    tooLarge.inventoryIds.assign(100, 1u);
    client->sendPlayerUpdate(tooLarge);  // would arrive cut short: not sent
    UDPPlayerUpdatePacket mine;
    mine.playerId = 7;
    mine.position = {1, 2, 3};
    client->sendPlayerUpdate(mine);
    // The oversized update was sent first, so if it had gone out it would be the datagram read
    // here.
    auto datagram = server.readDatagram();
    ASSERT_TRUE(datagram);
    UDPPlayerUpdatePacket echoed;
    BinaryArchive::fromBytes(*datagram, echoed);
    EXPECT_EQ(echoed.playerId, 7) << "the oversized update went out first";

    UDPPlayerUpdatePacket longer;
    longer.playerId = 3;
    longer.inventoryIds.assign(50, 2u);
    std::string longBytes = BinaryArchive::toBytes(longer);
    UDPPlayerUpdatePacket later;
    later.playerId = 4;

    // From a stranger: dropped unread.
    boost::asio::io_context io;
    // Port 0 lets the system choose, which gives this socket an endpoint other than the server's.
    boost::asio::ip::udp::socket stranger(io, boost::asio::ip::udp::endpoint(boost::asio::ip::udp::v4(), 0));
    UDPPlayerUpdatePacket forged;
    forged.playerId = 66;
    stranger.send_to(boost::asio::buffer(BinaryArchive::toBytes(forged)), server.clientUdp);

    server.sendDatagram(longBytes);
    // The start of the datagram just received, cut at 100 bytes. If the client parsed its whole
    // buffer and not the received length, the leftover bytes would make this a valid update.
    server.sendDatagram(longBytes.substr(0, 100));  // must not be completed by the earlier bytes
    server.sendDatagram(std::string(600, '\x01'));  // cut to 512, unreadable
    server.sendDatagram(BinaryArchive::toBytes(later));
    // The update of player 4 was sent last, so its arrival means the datagrams before it have been
    // dealt with.
    ASSERT_TRUE(hooks->waitFor([&] { return hooks->updates.size() >= 2; }));
    auto updates = hooks->copy(hooks->updates);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].playerId, 3);
    EXPECT_EQ(updates[0].inventoryIds.size(), 50u);
    EXPECT_EQ(updates[1].playerId, 4);
    EXPECT_TRUE(logs.contains(L"Client-side UDP archive extraction failed!"));
}

TEST_F(ClientScriptedTest, SendsFromSeveralThreadsNeverInterleave) {
    join();
    // Bodies far larger than one socket write, so unserialized writers
    // would cut into each other's messages.
    constexpr int kPerThread = 8;
    auto sendAll = [&](uint64_t marker) {
        for (int i = 0; i < kPerThread; ++i) {
            // The key tells who sent what: marker 2 and i = 5 give 205, so dividing by 100 yields
            // the thread and the remainder its place. This needs kPerThread to stay at or below
            // 100.
            VoxelChunkPacket big = chunkOf(64, 32, 32, {}, marker * 100 + uint64_t(i));
            big.voxels.assign(60000, VoxelChunkEntry{});
            client->sendVoxelChunk(big);
        }
    };
    std::thread worker(sendAll, 1);
    std::thread other(sendAll, 2);
    // Indexed by the marker 1 or 2, so slot 0 stays unused.
    int next[3] = {0, 0, 0};
    for (int n = 0; n < 2 * kPerThread; ++n) {
        auto message = server.read();
        ASSERT_TRUE(message);
        ASSERT_EQ(message->type, eMessageTypeVoxelChunk);
        VoxelChunkPacket got;
        ASSERT_NO_THROW(BinaryArchive::fromBytes(message->body, got));
        uint64_t sender = got.baseKey / 100;
        ASSERT_TRUE(sender == 1 || sender == 2);
        // Messages of the two threads may alternate freely, but those of one thread must arrive in
        // the order sent.
        EXPECT_EQ(got.baseKey % 100, uint64_t(next[sender]++));
        EXPECT_EQ(got.voxels.size(), 60000u);
    }
    // Joined after the reading, because a sender may block until the server has taken its large
    // bodies off the stream.
    worker.join();
    other.join();
}

TEST_F(ClientScriptedTest, TrafficCountsTheBytesOfTheLastWholeSecond) {
    join();  // received: the handshake reply
    HandshakePacket reply;
    reply.playerName = L"7";
    reply.version = kProtocolVersion;
    // Rebuilds the reply that join sent and counts header plus body. The client's own handshake
    // and world request are not in the sum, so the figure covers received bytes.
    int32_t expected = int32_t(MessageHeader::kSize + BinaryArchive::toBytes(reply).size());
    client->updateTraffic(0.6);
    EXPECT_EQ(client->getBytesPerSecond(), 0) << "no whole second yet";
    // 0.6 + 0.6 passes one second, which publishes the count and starts a new one. The second
    // after it has no traffic and so reports 0.
    client->updateTraffic(0.6);
    EXPECT_EQ(client->getBytesPerSecond(), expected);
    client->updateTraffic(1.0);
    EXPECT_EQ(client->getBytesPerSecond(), 0);
}

TEST_F(ClientScriptedTest, DisconnectClosesBothEndsWithoutReportingALoss) {
    join();
    client->disconnect();
    // Nothing is awaited from here on: disconnect must have finished closing and cancelling when
    // it returns.
    EXPECT_TRUE(server.closedByClient());
    EXPECT_TRUE(client->hasIoFailed());
    EXPECT_FALSE(client->isReadPending());
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(hooks->copy(hooks->lost).empty());
    // A send on a closed link throws to its caller instead of being dropped silently.
    EXPECT_THROW(client->sendChatMessage(L"late"), boost::system::system_error);
}

TEST_F(ClientScriptedTest, ServerClosingTheLinkIsReported) {
    join();
    server.closeClient();
    // Unlike the client's own disconnect, a close from the far side is recorded as a loss, and
    // exactly once.
    ASSERT_TRUE(hooks->waitFor([&] { return hooks->lost.size() == 1; }));
    EXPECT_TRUE(client->isConnectionClosed());
    EXPECT_TRUE(client->hasIoFailed());
}

TEST(ClientWithoutServer, DisconnectWithoutConnectionReturnsAtOnce) {
    LogCapture logs{LogCapture::AllThreadsUndecorated};
    // Flushing comes before clearing, so that leftover lines land in the capture first and are
    // then removed with it.
    DebugOutput::getInstance()->flushQueue();  // lines other tests' threads left queued
    logs.clear();
    Vessan client;
    client.startNetworkThreads();
    client.disconnect();
    EXPECT_TRUE(logs.contains(L"Shutting down Work"));
    EXPECT_TRUE(logs.contains(L"Disconnecting Connection"));
    // There was no connection, so there is no pending read or write to cancel.
    EXPECT_FALSE(logs.contains(L"Canceling Pending IO"));
    EXPECT_THROW(client.sendHandshake(), boost::system::system_error);
}

TEST(ClientWithoutServer, FailedResolutionAndRefusedConnectAreReported) {
    LogCapture logs{LogCapture::AllThreadsUndecorated};
    {
        Vessan client;
        client.startNetworkThreads();
        // The .invalid domain is reserved and does not resolve. The failure is logged before
        // connect returns, so the next checks need no wait, and no connection object is left.
        client.connect("no-such-host.invalid", "6600", "6601");
        EXPECT_TRUE(logs.contains(L"Unable to connect to IP: no-such-host.invalid with error"));
        EXPECT_EQ(client.getConnection(), nullptr);
    }
    {
        // A port that was just free: nothing listens there.
        int port;
        {
            // Binding to port 0 makes the system pick a free port, and the end of this scope
            // closes the listener again before the client tries it.
            boost::asio::io_context io;
            boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
            port = probe.local_endpoint().port();
        }
        Vessan client;
        client.startNetworkThreads();
        client.connect("127.0.0.1", std::to_string(port), std::to_string(port + 1));
        // An address that resolves is tried in the background, so this failure has to be awaited,
        // unlike the one above.
        EXPECT_TRUE(eventually([&] { return client.hasConnectFailed(); }));
        EXPECT_FALSE(client.isConnected());
        client.disconnect();
    }
}
