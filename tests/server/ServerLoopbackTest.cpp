/*
 * Drives a running server over real loopback sockets and checks what clients receive, in what
 * order, and who gets disconnected. A test usually joins one or more RawClient objects, sends
 * messages, then reads replies or relayed copies and compares them with the values it sent.
 * Absence is proved by order: a later message whose answer or relay is known to arrive is sent on
 * the same connection, and whatever the server had wrongly passed on would have been read before
 * it. The fixture classes differ in how they start the server, and tests needing tighter limits
 * shut that server down and start another. World set-up tests register the host's endpoint before
 * sending the set-up, since the server tells the host from other clients by it.
 */
#include "LoopbackFixture.h"
#include <chrono>
#include <exception>
#include <thread>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include "network/common/CellChangeMaps.h"
#include "network/common/ClientSaveData.h"
#include "network/common/HandshakePacket.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"

using namespace Pallidor::Common;

class ServerLoopbackTest : public LoopbackFixture {
protected:
    // Gives each test its own server with the fixture's default settings. A test that needs other
    // limits first calls core->shutdown(false), then startServer again with a callback that
    // changes the settings.
    void SetUp() override { startServer(); }
};

TEST_F(ServerLoopbackTest, HandshakeAndJoinAreAnsweredInOrder) {
    RawClient client(port());
    HandshakePacket hello;
    hello.playerName = L"Ann";
    hello.version = kProtocolVersion;
    client.send(eMessageTypeHandshake, hello);
    auto reply = client.read();
    ASSERT_TRUE(reply);
    // The ASSERT forms leave the test at once, which matters before a reply is dereferenced;
    // EXPECT would carry on into an empty optional.
    ASSERT_EQ(reply->type, eMessageTypeHandshake);
    HandshakePacket answer;
    BinaryArchive::fromBytes(reply->body, answer);
    // The reply does not echo the name that was sent: for this first client its playerName field
    // comes back as "1".
    EXPECT_EQ(answer.playerName, L"1");
    EXPECT_EQ(answer.version, kProtocolVersion);

    WorldDataPackage join;
    join.playerName = L"Ann";
    client.send(eMessageTypeMultiplayerWorldData, join);
    std::vector<int32_t> order;
    WorldDataPackage world;
    ClientSaveData save;
    // Records each message type up to the save data, which ends the join sequence. Stopping there
    // avoids another read with nothing left to arrive, and a missing save shows up as a short
    // order list instead of a hang on the comparison.
    while (auto m = client.read()) {
        order.push_back(m->type);
        if (m->type == eMessageTypeMultiplayerWorldData)
            BinaryArchive::fromBytes(m->body, world);
        if (m->type == eMessageTypeClientSaveData) {
            BinaryArchive::fromBytes(m->body, save);
            break;
        }
    }
    EXPECT_EQ(order,
              (std::vector<int32_t>{eMessageTypePlayerList, eMessageTypeClientConnect, eMessageTypePortabilityMap,
                                    eMessageTypeMultiplayerWorldData, eMessageTypeClientSaveData}));
    EXPECT_FALSE(world.isOperator);
    EXPECT_EQ(world.saveFile, L"");
    EXPECT_EQ(save.playerName, L"Ann");
    // The spawn point is not fixed exactly: an x from 49968 to 50032 passes.
    EXPECT_NEAR(save.position.x, 50000.0, 32.0);

    // Unused message numbers are read and ignored; the loop goes on.
    for (int32_t unused : {7, 8, 12, 99})
        client.sendRaw(unused, "abc");
    // The answer shows that the three body bytes of each unused message were consumed too. Had
    // they stayed in the stream, the next header would have been read from the wrong place and
    // this request lost.
    client.send(eMessageTypeCellChanges, CellKeyList{5});
    auto next = client.read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, eMessageTypeCellChanges);
}

TEST_F(ServerLoopbackTest, RefusedHandshakesAreClosedByTheServer) {
    // Ann must stay connected for the whole test, because the last case relies on her name being
    // in use.
    auto ann = joined(L"Ann");
    manager().addBan(L"Eve");
    struct Case {
        std::wstring name, version;
        bool answered;
    } cases[] = {
        {L"Bob", L"0.5.391", true},  // a prefix of the version
        {L"Bob", L"0.5.3919", true},
        {L"Eve", kProtocolVersion, true},   // banned: told, then closed
        {L"Ann", kProtocolVersion, false},  // a connected player's name: no reply
    };
    // Each case opens a new connection, since a refused one is closed and cannot be tried again.
    // Both outcomes end in that close; only whether a handshake reply comes first differs.
    for (const Case& c : cases) {
        RawClient client(port());
        HandshakePacket hello;
        hello.playerName = c.name;
        hello.version = c.version;
        client.send(eMessageTypeHandshake, hello);
        auto reply = client.read();
        EXPECT_EQ(bool(reply), c.answered) << std::string(c.version.begin(), c.version.end());
        if (reply) {
            EXPECT_EQ(reply->type, eMessageTypeHandshake);
        }
        EXPECT_TRUE(client.closedByServer());
    }
    // Refusing Eve leaves the ban list as it was, with one entry and no duplicate.
    EXPECT_EQ(manager().getBans(), std::vector<std::wstring>{L"Eve"});
    EXPECT_TRUE(logs.contains(L"Banned player Eve attempted connection! Refused.\n"));
    EXPECT_TRUE(logs.contains(L"Duplicate player name Ann attempted connection. Refused.\n"));
}

TEST_F(ServerLoopbackTest, ABadBodyLengthClosesOnlyThatSession) {
    auto ann = joined(L"Ann");
    // The lengths cover a negative value, the largest int32_t, and 2097152, which is a plausible
    // positive size but still too long even for a joined client.
    for (int32_t length : {-1, 0x7fffffff, int32_t(2u << 20)}) {
        // The length becomes part of the name, giving "Mal-1", "Mal2147483647" and "Mal2097152",
        // so no pass can be refused as a duplicate of an earlier one.
        auto bad = joined(L"Mal" + std::to_wstring(length));
        // Only the header goes out, with no body after it, so the close has to be decided from the
        // length alone.
        bad->sendHeader(eMessageTypeGeneric, length);
        EXPECT_TRUE(bad->closedByServer()) << length;

        ann->send(eMessageTypeCellChanges, CellKeyList{1, 2});
        auto reply = ann->readUntil(eMessageTypeCellChanges);
        ASSERT_TRUE(reply) << "the other client is still served";
        CellBlockChanges blocks;
        CellAddedObjects objects;
        // Blocks and objects travel in one body and must be read back in this order.
        BinaryArchive::fromBytes(reply->body, blocks, objects);
        EXPECT_TRUE(blocks.empty());
        EXPECT_EQ(reply->body.size(), 74u);
    }
}

// Before the handshake a body may hold at most 4096 bytes: a longer one
// closes the connection at its header. After joining, it is an ordinary length.
TEST_F(ServerLoopbackTest, ABodyOverTheHandshakeCapClosesAConnectionThatHasNotJoined) {
    RawClient stranger(port());
    // 4097 is one byte over the cap, so this pins the boundary itself.
    stranger.sendHeader(eMessageTypeHandshake, 4097);
    EXPECT_TRUE(stranger.closedByServer()) << "closed at the header, without waiting for the body";

    auto ann = joined(L"Ann");
    CellKeyList many;
    for (uint64_t k = 1; k <= 600; ++k)
        many.push_back(k);
    // Guards the test's own premise: if the archive ever packed 600 keys into 4096 bytes or fewer,
    // the request below would no longer show that the cap is lifted after joining.
    ASSERT_GT(BinaryArchive::toBytes(many).size(), 4096u);
    ann->send(eMessageTypeCellChanges, many);
    EXPECT_TRUE(ann->readUntil(eMessageTypeCellChanges)) << "a joined client may send more";
}

TEST_F(ServerLoopbackTest, NonOperatorsKickReachesNoOne) {
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    ann->send(eMessageTypeGeneric, packet(eGenericPacketCommand, ann->id, L"/kick Bob"));
    // Sent on the same connection after the command, so when Bob receives the marker the server
    // has already dealt with the kick. Bob's next generic packet being this chat also shows that
    // the command text was not relayed to him.
    ann->send(eMessageTypeGeneric, packet(eGenericPacketChat, ann->id, L"marker"));
    auto next = nextGeneric(*bob);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, eGenericPacketChat);
    EXPECT_EQ(next->text, L"marker");
    // Both sessions are still there, so the kick had no effect on Ann either.
    EXPECT_EQ(manager().getSessionCount(), 2u);
}

TEST_F(ServerLoopbackTest, OnePingAmongThreeClientsEnds) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (const wchar_t* name : {L"Ann", L"Bob", L"Cid"})
        clients.push_back(joined(name));
    // Each client answers every ping it gets with one of its own, as the game does.
    int pingsSeen = 0;
    // Reads one client's generic packets until the marker text arrives and returns true, or
    // returns false once no packet comes. Pings met on the way are counted and answered. If the
    // server relayed them, each answer would reach the other clients and be answered in turn, and
    // the exchange would never die down.
    auto drainUntilMarker = [&](RawClient& client, const std::wstring& marker) {
        while (auto p = nextGeneric(client)) {
            if (p->type == eGenericPacketPing) {
                ++pingsSeen;
                client.send(eMessageTypeGeneric, packet(eGenericPacketPing, client.id));
                continue;
            }
            if (p->text == marker)
                return true;
        }
        return false;
    };
    clients[0]->send(eMessageTypeGeneric, packet(eGenericPacketPing, clients[0]->id));
    // The marker follows the ping on the same connection, so a relayed ping would reach Bob and
    // Cid before "one" and be counted.
    clients[0]->send(eMessageTypeGeneric, packet(eGenericPacketChat, clients[0]->id, L"one"));
    EXPECT_TRUE(drainUntilMarker(*clients[1], L"one"));
    EXPECT_TRUE(drainUntilMarker(*clients[2], L"one"));
    // A second marker from another client covers the opposite direction: Ann, who sent the ping,
    // reads up to it as well, and Bob is checked again.
    clients[2]->send(eMessageTypeGeneric, packet(eGenericPacketChat, clients[2]->id, L"two"));
    EXPECT_TRUE(drainUntilMarker(*clients[0], L"two"));
    EXPECT_TRUE(drainUntilMarker(*clients[1], L"two"));
    EXPECT_EQ(pingsSeen, 0);
}

TEST_F(ServerLoopbackTest, MessagesBeforeTheHandshakeGetNoAnswer) {
    auto ann = joined(L"Ann");
    RawClient early(port());
    WorldDataPackage join;
    join.playerName = L"Early";
    // These messages are of kinds that a joined client would get answered or relayed, plus one
    // unused number. They are all sent before the handshake, so any answer to them would be read
    // ahead of the handshake reply.
    early.send(eMessageTypeGeneric, packet(eGenericPacketChat, 0, L"too soon"));
    early.send(eMessageTypeCellChanges, CellKeyList{7});
    early.send(eMessageTypeMultiplayerWorldData, join);
    early.send(eMessageTypeVoxelChunk, VoxelChunkPacket{});
    early.sendRaw(12, "junk");
    ASSERT_NE(early.handshake(L"Early"), 0) << "the first answer is the handshake reply";

    // By now the early client has its handshake reply, so its previous messages have been read. If
    // one had been relayed, Ann would find it here ahead of her own answer.
    ann->send(eMessageTypeCellChanges, CellKeyList{7});
    auto next = ann->read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, eMessageTypeCellChanges) << "nothing of the early client reached Ann";
}

TEST_F(ServerLoopbackTest, RelayedPacketsCarryTheSendersIdAndItsTextUnitForUnit) {
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    // The text holds a character outside the 16-bit range, which is one wchar_t or two depending
    // on the platform. Together with the lone surrogate it would be altered by a conversion that
    // validates or replaces code units.
    std::wstring text = L"a\U0001F600b";
    text += wchar_t(0xD800);  // a lone surrogate stays as it is
    text += L"c";
    // Ann's packet claims Bob's id as its source; the relayed copy must carry Ann's id instead.
    GenericPacket forged = packet(eGenericPacketChat, bob->id, text);
    ann->send(eMessageTypeGeneric, forged);
    auto message = bob->readUntil(eMessageTypeGeneric);
    ASSERT_TRUE(message);
    GenericPacket expected = forged;
    expected.sourceId = ann->id;
    // Comparing the whole serialized body, not single fields, also catches a change in any part of
    // the packet other than the id.
    EXPECT_EQ(message->body, BinaryArchive::toBytes(expected));
}

TEST_F(ServerLoopbackTest, WorldEditsAreStoredRelayedAndAnsweredLater) {
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    const uint64_t axis = 2642245;
    // Packs three cell coordinates into one number, with z as the lowest digit in base 2642245.
    // The cube of that base is just below 2^64, so a valid key cannot overflow, and the all-ones
    // key used further down lies above the largest valid one.
    auto key = [&](uint64_t x, uint64_t y, uint64_t z) { return (x * axis + y) * axis + z; };

    // A box of 3 by 2 by 2 across a cell border on x. The wire index runs y
    // fastest, then x, then z: (z * 3 + x) * 2 + y, written out here so an
    // index with its axes swapped puts the voxels elsewhere.
    VoxelChunkPacket chunk;
    chunk.sizeX = 3;
    chunk.sizeY = chunk.sizeZ = 2;
    chunk.originX = 31;
    chunk.originY = chunk.originZ = 5;
    chunk.baseKey = key(10, 10, 10);
    // Pairs of wire index and material. Index 8 has y = 8 % 2 = 0 and 8 / 2 = 4, which gives x = 4
    // % 3 = 1 and z = 4 / 3 = 1. Added to the origin (31, 5, 5) that is voxel (32, 5, 6), expected
    // below with material 12. The entries are deliberately out of index order.
    const std::pair<uint16_t, uint8_t> entries[] = {{0, 7}, {2, 8}, {4, 9}, {1, 10}, {11, 11}, {8, 12}};
    for (const auto& [index, material] : entries)
        chunk.voxels.push_back({1, 2, 3, material, index});
    ann->send(eMessageTypeVoxelChunk, chunk);

    AddedGameObject placed;
    placed.cellKey = key(10, 10, 10);
    placed.typeId = 4;
    placed.placementKey = 12.5;
    ann->send(eMessageTypeAddGameObject, placed);
    // Records a later remove could never match, or outside the world, are not kept.
    AddedGameObject unusable = placed;
    unusable.placementKey = std::nan("");
    ann->send(eMessageTypeAddGameObject, unusable);
    unusable.placementKey = 13.0;
    unusable.position.y = std::numeric_limits<double>::infinity();
    ann->send(eMessageTypeAddGameObject, unusable);
    unusable.position.y = 0.0;
    unusable.cellKey = ~uint64_t(0);
    ann->send(eMessageTypeAddGameObject, unusable);
    // A generated object gets its own placementKey, so it counts as a second object beside the
    // placed one and is not taken for the same record.
    AddedGameObject generated = placed;
    generated.placementKey = 99.0;
    generated.fromGeneration = true;
    ann->send(eMessageTypeAddGameObject, generated);

    auto relayed = bob->readUntil(eMessageTypeVoxelChunk);
    ASSERT_TRUE(relayed);
    // The chunk is relayed byte for byte, while splitting it across cells affects only what is
    // stored.
    EXPECT_EQ(relayed->body, BinaryArchive::toBytes(chunk));
    auto object = bob->read();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->type, eMessageTypeAddGameObject);

    // Cid joins after the edits and never saw the relays, so what he receives can only come from
    // the server's stored changes.
    auto cid = joined(L"Cid");
    cid->send(eMessageTypeCellChanges, CellKeyList{key(10, 10, 10), key(11, 10, 10), key(3, 3, 3)});
    auto reply = cid->readUntil(eMessageTypeCellChanges);
    ASSERT_TRUE(reply);
    CellBlockChanges blocks;
    CellAddedObjects objects;
    BinaryArchive::fromBytes(reply->body, blocks, objects);
    // Three cells were asked for and two come back: the one with no edits is left out of the block
    // map altogether, not returned empty.
    ASSERT_EQ(blocks.size(), 2u);
    using Place = std::tuple<int, int, int>;
    // Turns a cell's changes into a map from place to material, so the comparisons do not depend
    // on the order in which the server stored them.
    auto materials = [&](uint64_t cell) {
        std::map<Place, int> out;
        for (const BlockChange& c : blocks.at(cell))
            out[{c.x, c.y, c.z}] = c.material;
        return out;
    };
    // The base cell keeps its border voxels 32 and 33 as well, so those edits are stored twice: x
    // = 32 appears here and as 0 in the neighbour, x = 33 here and as 1. Dropping either copy
    // would leave the two cells disagreeing along their shared border.
    EXPECT_EQ(
        materials(key(10, 10, 10)),
        (std::map<Place, int>{
            {{31, 5, 5}, 7}, {{32, 5, 5}, 8}, {{33, 5, 5}, 9}, {{31, 6, 5}, 10}, {{33, 6, 6}, 11}, {{32, 5, 6}, 12}}));
    // The border voxels 32 and 33 are the neighbour's 0 and 1.
    EXPECT_EQ(materials(key(11, 10, 10)),
              (std::map<Place, int>{{{0, 5, 5}, 8}, {{1, 5, 5}, 9}, {{1, 6, 6}, 11}, {{0, 5, 6}, 12}}));
    EXPECT_EQ(objects.at(key(10, 10, 10)).size(), 2u) << "generated objects are stored, only not relayed";
    // The neighbour has block changes but no objects and still gets an entry in the object map;
    // at() would throw if it were absent.
    EXPECT_TRUE(objects.at(key(11, 10, 10)).empty());
    EXPECT_FALSE(blocks.count(key(3, 3, 3)));
}

TEST_F(ServerLoopbackTest, VoxelChunksOutOfBoundsAreDropped) {
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    // Sizes, x origin and cell key of one chunk. The cases are a zero, a negative and an oversized
    // edge, a large volume, a far-off origin and a key outside the world. The volume 1000 * 1000 *
    // 1000 still fits an int32_t, so that chunk does not turn negative by overflow and has to be
    // refused for its size.
    struct Case {
        int32_t sx, sy, sz, ox;
        uint64_t key;
    } cases[] = {
        {0, 1, 1, 5, 1},          {-3, 1, 1, 5, 1},          {70000, 1, 1, 5, 1},
        {1000, 1000, 1000, 5, 1}, {1, 1, 1, -2000000000, 1}, {1, 1, 1, 5, ~uint64_t(0)},
    };
    for (const Case& c : cases) {
        VoxelChunkPacket chunk;
        chunk.sizeX = c.sx;
        chunk.sizeY = c.sy;
        chunk.sizeZ = c.sz;
        chunk.originX = c.ox;
        chunk.baseKey = c.key;
        // The chunk holds one ordinary voxel at index 0, so it is not dropped merely for having
        // nothing in it.
        chunk.voxels.push_back({0, 0, 0, 5, 0});
        ann->send(eMessageTypeVoxelChunk, chunk);
    }
    ann->send(eMessageTypeGeneric, packet(eGenericPacketChat, 0, L"marker"));
    auto next = bob->read();
    // Bob may have other messages waiting, so everything before the marker is read and checked.
    // Ann sent the marker after all six chunks, so none of them can arrive later.
    while (next && next->type != eMessageTypeGeneric) {
        EXPECT_NE(next->type, eMessageTypeVoxelChunk);
        next = bob->read();
    }
    ASSERT_TRUE(next);
}

TEST_F(ServerLoopbackTest, KickedPlayersAreClosedByTheServer) {
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    // Calls the manager directly with no session and an id that belongs to no joined client.
    // Unlike the same command sent by a non-operator over a connection, this kick is carried out.
    manager().handleGenericPacket(packet(eGenericPacketCommand, 9999, L"/kick Bob"), nullptr);
    auto notice = bob->readUntil(eMessageTypeClientDisconnect);
    ASSERT_TRUE(notice);
    // The body of a disconnect notice is the player's id as plain decimal text, not an archive.
    // Bob is told of his own removal before the connection closes.
    EXPECT_EQ(notice->body, std::to_string(bob->id));
    EXPECT_TRUE(bob->closedByServer());
    auto left = ann->readUntil(eMessageTypeClientDisconnect);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->body, std::to_string(bob->id));
}

TEST_F(ServerLoopbackTest, PlayerUpdatesAreRelayedFromTheirOwnEndpointOnly) {
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    int udpPort = core->getUdpPort();
    // Builds a serialized update in which only the id and x vary, so x serves as a label telling
    // which datagram got through.
    auto update = [](int32_t id, double x) {
        UDPPlayerUpdatePacket p;
        p.playerId = id;
        p.position = {x, 0.0, 0.0};
        p.animationState = {1};
        return BinaryArchive::toBytes(p);
    };
    auto position = [](const std::string& bytes) {
        UDPPlayerUpdatePacket p;
        BinaryArchive::fromBytes(bytes, p);
        return std::make_pair(p.playerId, p.position.x);
    };
    bob->sendDatagram(update(bob->id, 1.0), udpPort);  // the server learns Bob's endpoint
    ann->sendDatagram(update(ann->id, 2.0), udpPort);
    auto got = bob->readDatagram();
    ASSERT_TRUE(got);
    // The first datagram Bob gets is Ann's 2.0, not his own 1.0 sent back to him.
    EXPECT_EQ(position(*got), std::make_pair(ann->id, 2.0));

    bob->sendDatagram(update(ann->id, 99.0), udpPort);  // Bob speaking for Ann
    ann->sendDatagram("", udpPort);                     // an empty datagram is nothing
    UDPPlayerUpdatePacket tooLong;
    tooLong.playerId = ann->id;
    tooLong.inventoryIds.assign(100, 7);  // 587 bytes: cut to 512, unreadable
    ann->sendDatagram(BinaryArchive::toBytes(tooLong), udpPort);
    ann->sendDatagram(update(ann->id, 3.0), udpPort);
    // Three datagrams that must not be relayed were sent before Ann's 3.0. Getting 3.0 next shows
    // that the 99.0 sent from Bob's endpoint under Ann's id was dropped, and that neither the
    // empty nor the cut datagram stopped the server from reading on.
    got = bob->readDatagram();
    ASSERT_TRUE(got);
    EXPECT_EQ(position(*got), std::make_pair(ann->id, 3.0));
    EXPECT_TRUE(logs.contains(L"Getting data from the UDP archive has failed!"));
}

TEST_F(ServerLoopbackTest, TheHostsSavedWorldAndPlayerAreLoaded) {
    auto worldFolder = folder.path / "saves" / "kept";
    {
        WorldManager saved([](const std::wstring&) { return std::wstring(L"/nonexistent"); });
        saved.addMap(worldFolder.wstring(), true);
        saved.seed = 99;
        saved.generatorName = L"Kept";
        saved.timeOfDay = 1500.0f;
        ASSERT_TRUE(saved.save());
        ClientDataStore players;
        players.setFolder(worldFolder.wstring());
        ClientSaveData host;
        host.playerName = L"Host";
        host.position = {1.0, 2.0, 3.0};
        ASSERT_TRUE(players.savePlayer(host));
    }
    RawClient host(port());
    // Has to come before the set-up message, because the server accepts a set-up only from the
    // endpoint registered here.
    core->registerHostConnection(host.localEndpoint());
    host.handshake(L"Host");
    // The set-up names the folder but gives neither seed, generator nor time, so the values
    // checked below must come from the saved world.
    WorldDataPackage setup;
    setup.playerName = L"Host";
    setup.saveFile = worldFolder.wstring();
    host.send(eMessageTypeSinglePlayerWorldData, setup);
    auto world = host.readUntil(eMessageTypeSinglePlayerWorldData);
    ASSERT_TRUE(world);
    WorldDataPackage answer;
    BinaryArchive::fromBytes(world->body, answer);
    EXPECT_EQ(answer.seed, 99);
    EXPECT_EQ(answer.generatorName, L"Kept");
    EXPECT_EQ(answer.timeOfDay, 1500.0f);
    auto saveMessage = host.read();
    ASSERT_TRUE(saveMessage);
    ClientSaveData save;
    BinaryArchive::fromBytes(saveMessage->body, save);
    EXPECT_EQ(save.position, (Vector3d{1.0, 2.0, 3.0})) << "the player returns where it left";
    // The player store follows the world folder, so later saves of players land beside the world
    // they belong to.
    EXPECT_EQ(core->getPlayerStore().getFolder(), worldFolder.wstring());
}

// A world set up with no seed (0) gets one from the host's calendar clock,
// and the answer carries it, so the client builds the same terrain.
TEST_F(ServerLoopbackTest, AWorldSetUpWithoutASeedGetsTheClocksSeconds) {
    // Replaces the clock with a fixed value wider than 32 bits, which makes the seed predictable
    // and shows how it is narrowed: 0x123456789 becomes 0x23456789.
    manager().setWallClock([] { return int64_t(0x123456789); });
    RawClient host(port());
    core->registerHostConnection(host.localEndpoint());
    host.handshake(L"Host");
    WorldDataPackage setup;
    setup.playerName = L"Host";
    setup.generatorName = L"Creative";
    setup.saveFile = (folder.path / "saves" / "fresh").wstring();
    // Sends the set-up under the given message type and returns the seed from the answer. A reset
    // is answered with the single-player world type too. Reading on through the save data leaves
    // no old messages for the next call to mistake for its own.
    auto answeredSeed = [&](int32_t type) {
        host.send(type, setup);
        auto world = host.readUntil(eMessageTypeSinglePlayerWorldData);
        WorldDataPackage answer;
        if (world)
            BinaryArchive::fromBytes(world->body, answer);
        EXPECT_TRUE(host.readUntil(eMessageTypeClientSaveData));
        return answer.seed;
    };
    EXPECT_EQ(answeredSeed(eMessageTypeSinglePlayerWorldData), 0x23456789) << "the clock's low 32 bits";
    EXPECT_EQ(core->getWorld().seed, 0x23456789);
    // The set-up still has seed 0, so the reset must ask the clock again and not keep the previous
    // world's seed.
    manager().setWallClock([] { return int64_t(4242); });
    EXPECT_EQ(answeredSeed(eMessageTypeWorldReset), 4242);
    EXPECT_EQ(core->getWorld().seed, 4242);
    setup.seed = 77;
    EXPECT_EQ(answeredSeed(eMessageTypeWorldReset), 77) << "a given seed stands";
    EXPECT_EQ(core->getWorld().seed, 77);
}

TEST_F(ServerLoopbackTest, WorldSetUpComesOnlyFromTheHostsOwnConnection) {
    WorldDataPackage setup;
    setup.seed = 321;
    setup.gameMode = 0;
    setup.generatorName = L"Creative";
    setup.saveFile = (folder.path / "saves" / "mine").wstring();

    RawClient stranger(port());
    stranger.handshake(L"Mal");
    setup.playerName = L"Mal";
    // Both set-up messages go out before the join. Had either been obeyed, its answer would come
    // ahead of the player list that opens the join sequence.
    stranger.send(eMessageTypeSinglePlayerWorldData, setup);
    stranger.send(eMessageTypeWorldReset, setup);
    WorldDataPackage join;
    join.playerName = L"Mal";
    stranger.send(eMessageTypeMultiplayerWorldData, join);
    auto first = stranger.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, eMessageTypePlayerList) << "the set-up was ignored";
    EXPECT_NE(core->getWorld().seed, 321);

    // A survival restart is answered, but a remote client does not choose
    // where players' data goes.
    std::wstring storeFolder = core->getPlayerStore().getFolder();
    stranger.send(eMessageTypeSurvivalRestart, setup);
    // The restart is answered with the multiplayer world type followed by the save data, although
    // the request carried a folder and a seed of its own.
    auto restart = stranger.readUntil(eMessageTypeMultiplayerWorldData);
    ASSERT_TRUE(restart);
    auto restartSave = stranger.read();
    ASSERT_TRUE(restartSave);
    EXPECT_EQ(restartSave->type, eMessageTypeClientSaveData);
    EXPECT_EQ(core->getPlayerStore().getFolder(), storeFolder);

    RawClient host(port());
    core->registerHostConnection(host.localEndpoint());
    host.handshake(L"Host");
    setup.playerName = L"Host";
    host.send(eMessageTypeSinglePlayerWorldData, setup);
    std::vector<int32_t> order;
    WorldDataPackage answer;
    while (auto m = host.read()) {
        order.push_back(m->type);
        if (m->type == eMessageTypeSinglePlayerWorldData)
            BinaryArchive::fromBytes(m->body, answer);
        if (m->type == eMessageTypeClientSaveData)
            break;
    }
    EXPECT_EQ(order,
              (std::vector<int32_t>{eMessageTypePlayerList, eMessageTypeClientConnect, eMessageTypePortabilityMap,
                                    eMessageTypeSinglePlayerWorldData, eMessageTypeClientSaveData}));
    EXPECT_TRUE(answer.isOperator);
    EXPECT_EQ(answer.timeOfDay, 800.0f) << "a new world starts at 800";
    EXPECT_EQ(core->getWorld().seed, 321);
    // The folder sent in the set-up becomes the place of the world file, with savedata.dat added
    // to it.
    EXPECT_EQ(core->getWorld().currentSavePath(), setup.saveFile + L"/savedata.dat");
    EXPECT_TRUE(manager().isOp(L"Host"));

    // A world folder outside the save folder is not taken.
    setup.saveFile = (folder.path / "elsewhere").wstring();
    host.send(eMessageTypeWorldReset, setup);
    ASSERT_TRUE(host.readUntil(eMessageTypeClientSaveData));
    // The reset is still answered, but the refused folder adds no second save path.
    EXPECT_EQ(core->getWorld().savePaths.size(), 1u);
}

// An in-process host opens its acceptor before its own client has set the
// world up: a player joining in between waits, and then gets the host's
// world, not the defaults.
class HostedLoopbackTest : public LoopbackFixture {
protected:
    void SetUp() override {
        // The callback changes the settings before the server starts, so no join can be answered
        // ahead of the host's set-up.
        startServer(true, 8, [](Pallidor::Server::ServerSettings& s) { s.waitsForHostSetup = true; });
    }
};

TEST_F(HostedLoopbackTest, AJoinBeforeTheHostsSetUpWaitsForTheHostsWorld) {
    RawClient bo(port());
    bo.handshake(L"Bo");
    WorldDataPackage join;
    join.playerName = L"Bo";
    bo.send(eMessageTypeMultiplayerWorldData, join);
    bo.send(eMessageTypeCellChanges, CellKeyList{5});
    // Bo receives nothing that would tell him he is waiting, so the log is polled instead. The
    // host must not connect before the line appears, or the join might arrive after the set-up and
    // the wait would go untested. The 30 seconds only bound a failing run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!logs.contains(L"joins once the host has set the world up") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(logs.contains(L"joins once the host has set the world up")) << "the join was answered at once";

    RawClient host(port());
    core->registerHostConnection(host.localEndpoint());
    host.handshake(L"Host");
    WorldDataPackage setup;
    setup.playerName = L"Host";
    setup.seed = 321;
    setup.gameMode = 1;
    setup.minPlayers = 2;
    setup.generatorName = L"Creative";
    setup.saveFile = (folder.path / "saves" / "hosted").wstring();
    host.send(eMessageTypeSinglePlayerWorldData, setup);
    ASSERT_TRUE(host.readUntil(eMessageTypeClientSaveData));

    auto world = bo.readUntil(eMessageTypeMultiplayerWorldData);
    ASSERT_TRUE(world);
    WorldDataPackage answer;
    BinaryArchive::fromBytes(world->body, answer);
    // These three values were sent by the host alone, so Bo was given the host's world even though
    // he asked first.
    EXPECT_EQ(answer.seed, 321);
    EXPECT_EQ(answer.gameMode, 1);
    EXPECT_EQ(answer.minPlayers, 2);
    EXPECT_TRUE(bo.readUntil(eMessageTypeClientSaveData));
    EXPECT_TRUE(bo.readUntil(eMessageTypeCellChanges)) << "the messages sent meanwhile are read after the join";

    // Once set up, a join is answered at once.
    RawClient cy(port());
    cy.handshake(L"Cy");
    join.playerName = L"Cy";
    cy.send(eMessageTypeMultiplayerWorldData, join);
    auto cyWorld = cy.readUntil(eMessageTypeMultiplayerWorldData);
    ASSERT_TRUE(cyWorld);
    BinaryArchive::fromBytes(cyWorld->body, answer);
    EXPECT_EQ(answer.seed, 321);
    // Bo's join logged the line once; a second one would mean that Cy had been made to wait too.
    EXPECT_EQ(logs.count(L"joins once the host has set the world up"), 1);
}

TEST_F(ServerLoopbackTest, AFloodingClientIsDroppedAndTheOthersCarryOn) {
    core->shutdown(false);
    startServer(true, 8, [](Pallidor::Server::ServerSettings& s) { s.maxMessagesPerSecond = 20; });
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    // The server may close the connection while the flood is still being
    // written: a refused write is the drop arriving early.
    try {
        // 40 messages are twice the limit of 20, sent in one burst so that they fall within the
        // one-second count.
        for (int i = 0; i < 40; ++i)
            ann->send(eMessageTypeGeneric, packet(eGenericPacketChat, 0, L"spam"));
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(ann->closedByServer());
    // Bob shares the server but not the count: his request is still answered after Ann has been
    // dropped.
    bob->send(eMessageTypeCellChanges, CellKeyList{1});
    EXPECT_TRUE(bob->readUntil(eMessageTypeCellChanges));
    EXPECT_TRUE(logs.contains(L"messages in a second; closed."));
}

TEST_F(ServerLoopbackTest, AClientThatDoesNotReadIsDroppedNotWaitedOn) {
    core->shutdown(false);
    // 256 << 10 is 262144 bytes, small enough for a few of the large messages below to pass it
    // once the sockets stop taking data.
    startServer(true, 8, [](Pallidor::Server::ServerSettings& s) { s.maxQueuedBytes = 256 << 10; });
    auto sender = joined(L"Ann");
    auto sleeper = joined(L"Zzz");  // never reads from here on
    // Far more than the loopback socket buffers hold, so the queue must fill.
    GenericPacket big = packet(eGenericPacketChat, 0, std::wstring(200000, L'x'));
    for (int i = 0; i < 60; ++i)
        sender->send(eMessageTypeGeneric, big);
    // The sender learns of the drop as an ordinary disconnect, which also shows that the server
    // kept serving her while the other client's queue was full.
    auto notice = sender->readUntil(eMessageTypeClientDisconnect);
    ASSERT_TRUE(notice) << "the sleeper was dropped";
    EXPECT_EQ(notice->body, std::to_string(sleeper->id));
    EXPECT_TRUE(logs.contains(L"does not read its messages; dropped."));
}

TEST_F(ServerLoopbackTest, ConnectionsWithoutHandshakeAreCappedAndTimedOut) {
    core->shutdown(false);
    startServer(true, 8, [](Pallidor::Server::ServerSettings& s) {
        s.maxPendingHandshakes = 2;
        s.firstByteTimeoutSeconds = 0.2;
        s.handshakeTimeoutSeconds = 0.2;
    });
    // Declarators are initialized from left to right, so first is the oldest connection, and the
    // third one exceeds the cap of 2.
    RawClient first(port()), second(port()), third(port());
    EXPECT_TRUE(first.closedByServer(5.0)) << "over the cap: the oldest silent one made room";
    EXPECT_TRUE(second.closedByServer(5.0)) << "nothing sent in time";
    EXPECT_TRUE(third.closedByServer(5.0));
    EXPECT_NE(RawClient(port()).join(L"Ann"), 0) << "and the server still accepts";
}

TEST_F(ServerLoopbackTest, AFullServerRefusesAndAcceptsAgainWhenSomeoneLeaves) {
    core->shutdown(false);
    startServer(true, 1);
    auto ann = joined(L"Ann");
    // Held by pointer so that the connection can be ended in the middle of the test with reset().
    auto bob = std::make_unique<RawClient>(port());
    ASSERT_NE(bob->join(L"Bob"), 0) << "max players + 1 sessions, as the host counts itself";
    RawClient cid(port());
    EXPECT_TRUE(cid.closedByServer());
    bob.reset();
    // Waiting for this notice makes sure the server has released Bob's place before Dan tries to
    // take it; without it the two would race.
    ASSERT_TRUE(ann->readUntil(eMessageTypeClientDisconnect));
    EXPECT_NE(RawClient(port()).join(L"Dan"), 0);
}

// Builds the core by hand instead of using the fixture, because it checks the state between
// construction, start and accept.
TEST(ServerSinglePlayer, ListensOnLoopbackAndServesOneClient) {
    // Declared first and therefore destroyed last, so the folder outlives the core that uses it.
    TempFolder folder;
    Pallidor::Server::ServerSettings settings;
    settings.udpPort = 0;
    settings.timeFilePath = (folder.path / "none").wstring();
    settings.saveFolder = folder.path.wstring();
    settings.assetResolver = [](const std::wstring&) { return std::wstring(L"/nonexistent"); };
    // Port 0 lets the system choose a free port, as for UDP above; the clients must ask
    // getTcpPort() for the real one.
    Pallidor::Server::VessanCore core(0, settings);
    core.getPlayerStore().setFolder((folder.path / "w").wstring());
    EXPECT_FALSE(core.listensOnLoopbackOnly()) << "set up for all addresses";
    // Starting with false as the first argument narrows the listener to loopback, so the same
    // query gives a different answer before and after this call.
    ASSERT_TRUE(core.start(false, 10, 9));
    EXPECT_TRUE(core.listensOnLoopbackOnly());
    EXPECT_EQ(core.getThreadCount(), 5);
    core.startAccept();
    RawClient host(core.getTcpPort());
    ASSERT_NE(host.join(L"Solo"), 0);
    // Solo is still connected, so the second client is turned away by the single-player limit and
    // not by its name: it is closed without having sent anything.
    RawClient other(core.getTcpPort());
    EXPECT_TRUE(other.closedByServer());
    core.shutdown(true);
}
