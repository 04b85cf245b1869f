/*
 * Sends damaged message bodies to a running server over loopback connections and checks that it
 * lives through them. Each kind of message starts from a valid serialised body, of which 40
 * altered copies go out through one client; when the server has dropped that client, a new one
 * takes its place. A second client sends nothing until the end, when it must still get an answer,
 * and a newcomer must still be let in. The random generator has a fixed seed, so the choice of
 * mutations can be repeated.
 */
#include "LoopbackFixture.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/ClientSaveData.h"
#include "network/common/HandshakePacket.h"
#include "network/common/StateChangesPacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"
#include <random>

using namespace Pallidor::Common;

// Mutated bodies of every message a client may send, through the real read
// loop and dispatch; the server must neither crash nor stop serving.
class ServerFuzzTest : public LoopbackFixture {
protected:
    void SetUp() override {
        // The rounds go out as fast as the socket takes them. With a low message limit the server
        // could turn them away for their rate before their content is ever parsed.
        startServer(true, 64, [](Pallidor::Server::ServerSettings& s) { s.maxMessagesPerSecond = 100000; });
    }
};

TEST_F(ServerFuzzTest, MutatedBodiesCloseAtMostTheirOwnSession) {
    VoxelChunkPacket chunk;
    chunk.sizeX = chunk.sizeY = chunk.sizeZ = 2;
    chunk.originX = 31;
    chunk.voxels = {{1, 2, 3, 4, 0}, {1, 2, 3, 4, 7}};
    WorldDataPackage world;
    world.playerName = L"F";
    GenericPacket status;
    status.type = eGenericPacketStatus;
    status.text = L"F";
    HandshakePacket hello;
    hello.playerName = L"F";
    hello.version = kProtocolVersion;
    StateChangesPacket changes;
    changes.changes = {1, 2};
    // The bodies are valid to begin with, so a small change can get past the first checks and
    // reach the later stages of parsing, where purely random bytes would mostly fail at once. The
    // same world body serves several message types.
    const std::vector<std::pair<int32_t, std::string>> seeds = {
        {eMessageTypeHandshake, BinaryArchive::toBytes(hello)},
        {eMessageTypeSinglePlayerWorldData, BinaryArchive::toBytes(world)},
        {eMessageTypeMultiplayerWorldData, BinaryArchive::toBytes(world)},
        {eMessageTypeStateChanges, BinaryArchive::toBytes(changes)},
        {eMessageTypeCellChanges, BinaryArchive::toBytes(CellKeyList{1, 2, 3})},
        {eMessageTypeAddGameObject, BinaryArchive::toBytes(AddedGameObject{})},
        {eMessageTypeRemoveGameObject, BinaryArchive::toBytes(AddedGameObject{})},
        {eMessageTypeVoxelChunk, BinaryArchive::toBytes(chunk)},
        {eMessageTypePlayerStatusChange, BinaryArchive::toBytes(status)},
        {eMessageTypeWorldReset, BinaryArchive::toBytes(world)},
        {eMessageTypeSurvivalRestart, BinaryArchive::toBytes(world)},
        {eMessageTypeGeneric, BinaryArchive::toBytes(packet(eGenericPacketHealthChange, 1, L"x"))},
        {eMessageTypeGeneric, BinaryArchive::toBytes(packet(eGenericPacketCommand, 1, L"/op \"F\" x"))},
    };
    auto watcher = joined(L"Watcher");
    std::mt19937 random(20261216);
    for (const auto& [type, original] : seeds) {
        auto client = joined(L"F");
        core->registerHostConnection(client->localEndpoint());  // the host-only paths too
        for (int round = 0; round < 40; ++round) {
            std::string body = original;
            switch (random() % 4) {
                case 0:  // flip a few bytes
                    // The three positions are drawn independently and may coincide, and a byte may
                    // be replaced by its own value, so fewer than three bytes can end up changed.
                    for (int k = 0; k < 3; ++k)
                        body[random() % body.size()] = char(random());
                    break;
                case 1:  // cut short
                    // The new length lies between 0 and size - 1, so at least one byte is lost and
                    // an empty body is possible. The modulo needs a body that is not empty.
                    body.resize(random() % body.size());
                    break;
                case 2:  // a huge count or length just after the header
                    if (body.size() > 48)
                        for (int k = 0; k < 8; ++k)
                            body[40 + 5 + k] = char(0xff);
                    break;
                default:  // trailing junk
                    // Adds one byte value repeated 0 to 31 times; with 0 the valid body goes out
                    // as it is.
                    body.append(random() % 32, char(random()));
                    break;
            }
            bool alive = true;
            try {
                client->sendRaw(type, body);
                // Rounds 7, 15, 23, 31 and 39 wait for an answer. A write to a closed connection
                // can still succeed at first, so a failed send alone would not find each closed
                // session; the last probe falls on the last round of a seed.
                if (round % 8 == 7) {
                    // Probe: a closed session is replaced by a fresh one.
                    client->send(eMessageTypeCellChanges, CellKeyList{1});
                    alive = bool(client->readUntil(eMessageTypeCellChanges, 2.0));
                }
            } catch (const boost::system::system_error&) {
                alive = false;  // the server closed this one already
            }
            if (!alive) {
                // The old connection is given up before the new one joins. A plain assignment
                // would run the join first, while the old client with the same name is still open.
                client.reset();
                client = joined(L"F");
                // The registration goes by the client's endpoint, and a new connection has a new
                // one, so it has to be made again.
                core->registerHostConnection(client->localEndpoint());
            }
        }
    }
    watcher->send(eMessageTypeCellChanges, CellKeyList{1});
    // Messages relayed from the other clients may be waiting ahead of the answer; reading until
    // the wanted type passes over them.
    EXPECT_TRUE(watcher->readUntil(eMessageTypeCellChanges)) << "the server still serves";
    EXPECT_NE(RawClient(port()).join(L"Late"), 0) << "and still accepts";
}
