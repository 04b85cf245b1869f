// What the client's one network thread costs per message, against a scripted
// server on loopback: a ping round trip, the handling of a full 125-cell
// change reply (read, check, store), and player updates handled per second.
//
//   netclient_bench [rounds, default 30]

#include "FakeServer.h"
#include "core/DebugOutput.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/ClientSaveData.h"
#include "network/common/GenericPacket.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageType.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/client/Vessan.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace Pallidor::Common;
using Clock = std::chrono::steady_clock;

namespace {
// Counts the player updates the client queued, draining its queue as the
// game's main thread would.
struct CountingDrain {
    Pallidor::Client::Vessan* client = nullptr;
    int updates = 0;
    int count() {
        client->events().drain([this](Pallidor::Client::NetworkEvent& e) {
            if (std::holds_alternative<Pallidor::Client::PlayerUpdateEvent>(e))
                ++updates;
        });
        return updates;
    }
};

template <class Pred>
bool spinUntil(Pred pred, double seconds = 10.0) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!pred())
        if (Clock::now() > deadline)
            return false;
    return true;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    std::printf("%-34s median %9.3f %s   max %9.3f %s   (%zu runs)\n", what, values[values.size() / 2], unit,
                values.back(), unit, values.size());
}
}

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    DebugOutput::getInstance()->setOwnerThread();
    DebugOutput::getInstance()->setDebuggerSink([](const std::wstring&) {});

    FakeServer server;
    Pallidor::Client::Vessan client;
    client.setWorldReady(true);
    auto hooks = std::make_unique<CountingDrain>();
    hooks->client = &client;
    client.setMode(Pallidor::Client::Vessan::kModeMultiplayer);
    client.startNetworkThreads();
    client.connect("127.0.0.1", std::to_string(server.tcpPort()), std::to_string(server.udpPort()));
    if (!server.accept() || !spinUntil([&] { return client.isConnected(); })) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    client.readHeader();
    client.MakeReadyForUDP();
    client.sendHandshake();
    server.read();
    HandshakePacket reply;
    reply.playerName = L"7";
    reply.version = kProtocolVersion;
    server.send(eMessageTypeHandshake, reply);
    server.read();  // the world request

    // Ping round trip: the network thread decodes, answers with a blocking send.
    GenericPacket ping;
    ping.type = eGenericPacketPing;
    std::vector<double> pings;
    for (int i = 0; i < rounds * 20; ++i) {
        auto start = Clock::now();
        server.send(eMessageTypeGeneric, ping);
        if (!server.read())
            return 1;
        pings.push_back(ms(Clock::now() - start) * 1000.0);
    }
    report("ping round trip", pings, "us");

    // A full batch reply: 125 cells of 300 changes and 4 objects each.
    CellBlockChanges blocks;
    CellAddedObjects objects;
    for (uint64_t cell = 0; cell < 125; ++cell) {
        for (int i = 0; i < 300; ++i) {
            BlockChange c;
            c.x = uint8_t(i % 34);
            c.y = uint8_t((i / 34) % 34);
            c.z = uint8_t(i / (34 * 34));
            blocks[cell].insert(c);
        }
        for (int i = 0; i < 4; ++i) {
            AddedGameObject o;
            o.cellKey = cell;
            o.typeId = i;
            o.placementKey = double(cell * 10 + uint64_t(i));
            objects[cell].insert(o);
        }
    }
    std::string replyBytes = BinaryArchive::toBytes(blocks, objects);
    std::vector<double> replies;
    for (int i = 0; i < rounds; ++i) {
        client.clearCellRequestFlags();
        auto start = Clock::now();
        server.sendRaw(eMessageTypeCellChanges, replyBytes);
        if (!spinUntil([&] { return client.hasChangesReceived(); }))
            return 1;
        replies.push_back(ms(Clock::now() - start));
    }
    std::printf("cell change reply: %zu bytes\n", replyBytes.size());
    report("cell change reply handled", replies, "ms");

    // Player updates: bursts small enough for the socket buffer.
    client.sendPlayerUpdate(UDPPlayerUpdatePacket{});  // tells the server our UDP endpoint
    server.readDatagram();
    UDPPlayerUpdatePacket update;
    update.animationState = {1};
    update.inventoryIds.assign(20, 3u);
    std::string datagram = BinaryArchive::toBytes(update);
    // Bursts the socket's default receive buffer holds whole.
    constexpr int kBurst = 100;
    std::vector<double> rates;
    for (int r = 0; r < rounds; ++r) {
        int before = hooks->count();
        auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            server.sendDatagram(datagram);
        if (!spinUntil([&] { return hooks->count() - before >= kBurst; }, 5.0)) {
            std::printf("burst %d: %d of %d updates arrived\n", r, hooks->count() - before, kBurst);
            break;  // a datagram lost on the way: no figure for this run
        }
        rates.push_back(double(kBurst) / std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (!rates.empty())
        report("player updates handled", rates, "/s");
    client.disconnect();
    return 0;
}
