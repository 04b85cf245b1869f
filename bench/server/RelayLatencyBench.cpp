// Relay latency and CPU of the server core on loopback. The server runs in a
// child process (so its CPU time is its own); simulated clients send player
// updates ten times a second over UDP and a voxel edit every second over
// TCP, each stamped with its send time, and measure when the relayed copies
// arrive at the other clients.
//
//   server_relay_bench [seconds per run, default 5]

#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageHeader.h"
#include "network/common/MessageType.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/server/VessanCore.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"
#include "world/saves/ClientDataStore.h"
#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Pallidor::Common;
namespace asio = boost::asio;

namespace {
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Child: a host loop ticking the core until the parent closes the pipe.
[[noreturn]] void runServer(int portPipe, int stopPipe, const std::filesystem::path& folder) {
    DebugOutput* log = DebugOutput::getInstance();
    log->setOwnerThread();
    log->setDebuggerSink(nullptr);
    log->setNarrowSink(nullptr);
    Pallidor::Server::ServerSettings settings;
    settings.udpPort = 0;
    settings.listenAddress = "127.0.0.1";
    settings.maxPendingHandshakes = 64;
    settings.timeFilePath = (folder / "none").wstring();
    settings.saveFolder = folder.wstring();
    settings.assetResolver = [](const std::wstring&) { return std::wstring(L"/nonexistent"); };
    {
        Pallidor::Server::VessanCore core(0, settings);
        core.getPlayerStore().setFolder((folder / "world").wstring());
        core.start(true, 64, 1);
        core.startAccept();
        int ports[2] = {core.getTcpPort(), core.getUdpPort()};
        if (write(portPipe, ports, sizeof ports) != sizeof ports)
            _exit(2);
        for (;;) {
            pollfd p{stopPipe, POLLIN, 0};
            if (poll(&p, 1, 10) > 0)
                break;
            core.tick();
            log->flushQueue();
        }
        core.shutdown(false);
        log->flushQueue();
    }
    _exit(0);
}

struct Client {
    asio::io_context io;
    asio::ip::tcp::socket tcp{io};
    asio::ip::udp::socket udp{io};
    int32_t id = 0;
    std::string inbox;
    std::vector<double> udpLatencyMs, tcpLatencyMs;

    void sendMessage(int32_t type, const std::string& body) {
        MessageHeader header;
        header.type = type;
        header.bodyLength = int32_t(body.size());
        unsigned char bytes[MessageHeader::kSize];
        header.encode(bytes);
        std::array<asio::const_buffer, 2> buffers{asio::buffer(bytes), asio::buffer(body)};
        asio::write(tcp, buffers);
    }
    // One whole message from the inbox, if there is one.
    bool takeMessage(int32_t& type, std::string& body) {
        if (inbox.size() < MessageHeader::kSize)
            return false;
        MessageHeader header = MessageHeader::decode(reinterpret_cast<const unsigned char*>(inbox.data()));
        if (inbox.size() < MessageHeader::kSize + size_t(header.bodyLength))
            return false;
        type = header.type;
        body = inbox.substr(MessageHeader::kSize, size_t(header.bodyLength));
        inbox.erase(0, MessageHeader::kSize + size_t(header.bodyLength));
        return true;
    }
    void receiveTcp() {
        char buffer[65536];
        boost::system::error_code ec;
        size_t n = tcp.read_some(asio::buffer(buffer), ec);
        if (!ec)
            inbox.append(buffer, n);
    }
    void awaitMessage(int32_t wanted, std::string* out = nullptr) {
        for (;;) {
            int32_t type;
            std::string body;
            while (takeMessage(type, body))
                if (type == wanted) {
                    if (out)
                        *out = body;
                    return;
                }
            receiveTcp();
        }
    }
};

std::string stampedUpdate(int32_t id) {
    UDPPlayerUpdatePacket update;
    update.playerId = id;
    update.position = {double(nowNs()), 0.0, 0.0};
    update.animationState = {1};
    return BinaryArchive::toBytes(update);
}

std::string stampedEdit() {
    uint64_t stamp = uint64_t(nowNs());
    VoxelChunkPacket chunk;
    chunk.sizeX = chunk.sizeY = chunk.sizeZ = 2;
    chunk.originX = chunk.originY = chunk.originZ = 10;
    chunk.baseKey = (uint64_t(100) * 2642245 + 5) * 2642245 + 100;
    auto byte = [&](int i) { return uint8_t(stamp >> (8 * i)); };
    chunk.voxels.push_back({byte(0), byte(1), byte(2), byte(3), 0});
    chunk.voxels.push_back({byte(4), byte(5), byte(6), byte(7), 1});
    return BinaryArchive::toBytes(chunk);
}

int64_t stampOf(const VoxelChunkPacket& chunk) {
    if (chunk.voxels.size() < 2)
        return 0;
    const VoxelChunkEntry &a = chunk.voxels[0], &b = chunk.voxels[1];
    uint64_t s = uint64_t(a.deltaX) | uint64_t(a.deltaY) << 8 | uint64_t(a.deltaZ) << 16 | uint64_t(a.material) << 24 |
                 uint64_t(b.deltaX) << 32 | uint64_t(b.deltaY) << 40 | uint64_t(b.deltaZ) << 48 |
                 uint64_t(b.material) << 56;
    return int64_t(s);
}

void runClient(Client& c, int index, int tcpPort, int udpPort, std::atomic<int>& ready, int total, double seconds) {
    asio::ip::udp::endpoint server(asio::ip::make_address("127.0.0.1"), uint16_t(udpPort));
    c.tcp.connect({asio::ip::make_address("127.0.0.1"), uint16_t(tcpPort)});
    c.tcp.set_option(asio::ip::tcp::no_delay(true));
    c.udp.open(asio::ip::udp::v4());
    c.udp.bind({asio::ip::make_address("127.0.0.1"), 0});
    std::wstring name = L"Bench" + std::to_wstring(index);
    HandshakePacket hello;
    hello.playerName = name;
    hello.version = kProtocolVersion;
    c.sendMessage(eMessageTypeHandshake, BinaryArchive::toBytes(hello));
    std::string body;
    c.awaitMessage(eMessageTypeHandshake, &body);
    HandshakePacket answer;
    BinaryArchive::fromBytes(body, answer);
    c.id = std::stoi(std::string(answer.playerName.begin(), answer.playerName.end()));
    WorldDataPackage join;
    join.playerName = name;
    c.sendMessage(eMessageTypeMultiplayerWorldData, BinaryArchive::toBytes(join));
    c.awaitMessage(eMessageTypeClientSaveData);
    c.udp.send_to(asio::buffer(stampedUpdate(c.id)), server);  // the server learns the endpoint

    ++ready;
    while (ready.load() < total)
        std::this_thread::yield();

    int64_t start = nowNs(), end = start + int64_t(seconds * 1e9);
    // Spread the clients over the 100 ms period.
    int64_t nextUpdate = start + int64_t(index) * 100000000 / total, nextEdit = nextUpdate;
    // Past the end, keep reading a little for what is still in flight.
    while (nowNs() < end + 300000000) {
        int64_t now = nowNs();
        if (now < end && now >= nextUpdate) {
            c.udp.send_to(asio::buffer(stampedUpdate(c.id)), server);
            nextUpdate += 100000000;
        }
        if (now < end && now >= nextEdit) {
            c.sendMessage(eMessageTypeVoxelChunk, stampedEdit());
            nextEdit += 1000000000;
        }
        int64_t wait = std::max<int64_t>(0, std::min(nextUpdate, nextEdit) - nowNs()) / 1000000;
        pollfd fds[2] = {{c.udp.native_handle(), POLLIN, 0}, {c.tcp.native_handle(), POLLIN, 0}};
        if (poll(fds, 2, int(std::min<int64_t>(wait, 20))) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char buffer[2048];
            asio::ip::udp::endpoint from;
            size_t n = c.udp.receive_from(asio::buffer(buffer), from);
            int64_t arrived = nowNs();
            UDPPlayerUpdatePacket update;
            try {
                BinaryArchive::fromBytes(std::string_view(buffer, n), update);
                if (update.playerId != c.id)
                    c.udpLatencyMs.push_back((arrived - int64_t(update.position.x)) / 1e6);
            } catch (const ArchiveError&) {
            }
        }
        if (fds[1].revents & POLLIN) {
            c.receiveTcp();
            int64_t arrived = nowNs();
            int32_t type;
            std::string message;
            while (c.takeMessage(type, message))
                if (type == eMessageTypeVoxelChunk) {
                    VoxelChunkPacket chunk;
                    BinaryArchive::fromBytes(message, chunk);
                    c.tcpLatencyMs.push_back((arrived - stampOf(chunk)) / 1e6);
                }
        }
    }
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}
}

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    std::printf("%-8s %-10s %10s %10s %10s %10s %12s %14s\n", "clients", "", "udp p50", "udp p99", "edit p50",
                "edit p99", "relays/s", "server CPU/cl");
    for (int clients : {1, 8, 32}) {
        auto folder = std::filesystem::temp_directory_path() / ("relay_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        int portPipe[2], stopPipe[2];
        if (pipe(portPipe) || pipe(stopPipe))
            return 1;
        pid_t child = fork();
        if (child == 0) {
            close(portPipe[0]);
            close(stopPipe[1]);
            runServer(portPipe[1], stopPipe[0], folder);
        }
        close(portPipe[1]);
        close(stopPipe[0]);
        int ports[2];
        if (read(portPipe[0], ports, sizeof ports) != sizeof ports)
            return 1;

        std::vector<std::unique_ptr<Client>> pool;
        for (int i = 0; i < clients; ++i)
            pool.push_back(std::make_unique<Client>());
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back(runClient, std::ref(*pool[i]), i, ports[0], ports[1], std::ref(ready), clients,
                                 seconds);
        for (auto& t : threads)
            t.join();
        close(stopPipe[1]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        std::filesystem::remove_all(folder);

        std::vector<double> udp, tcp;
        for (auto& c : pool) {
            udp.insert(udp.end(), c->udpLatencyMs.begin(), c->udpLatencyMs.end());
            tcp.insert(tcp.end(), c->tcpLatencyMs.begin(), c->tcpLatencyMs.end());
        }
        double cpu =
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        std::printf("%-8d %-10s %8.3fms %8.3fms %8.3fms %8.3fms %12.0f %13.2f%%\n", clients, "", percentile(udp, 0.5),
                    percentile(udp, 0.99), percentile(tcp, 0.5), percentile(tcp, 0.99),
                    double(udp.size() + tcp.size()) / seconds, 100.0 * cpu / seconds / clients);
        std::fflush(stdout);
    }
    return 0;
}
