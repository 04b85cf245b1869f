// Relay latency, loss and CPU of the server core on loopback, beside the
// floor of the same loopback path. The server runs in a child process (so
// its CPU time is its own). Simulated clients sleep between packets as real
// ones do: each sends a player update ten times a second over UDP and a
// voxel edit once a second over TCP, stamped with its send time, and the
// other clients time the relayed copies when they arrive.
//
// The floor is a relay with no server behind it: as many threads as the
// server's, each taking datagrams and sending each on to every other client
// in one sendmmsg, with the same clients. Each case measures its own floor in the same run.
//
// Cases: 32, 100 and 250 clients; 32 clients while 100 players join and
// leave a world that stores 1,000 players (churn); 32 clients while one
// socket floods the UDP port with junk (flood).
//
//   server_relay_bench [seconds per run, default 5] [network threads, default cores - 1, at most 5]
//                      [only the cases whose name starts so, with the 32-client case]

#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "network/common/ClientSaveData.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageHeader.h"
#include "network/common/MessageType.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"
#include "network/server/VessanCore.h"
#include "world/saves/ClientDataStore.h"
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Pallidor::Common;
namespace asio = boost::asio;

namespace {
// Steady clock, so a latency can't go negative when the wall clock is set. Its epoch is also the
// one sleep_until uses, which lets other code turn these counts back into time points. Send and
// arrival stamps are both taken in the bench's own process.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// CPU seconds of a process by /proc: user, kernel, and each thread's sum.
struct ProcessTimes {
    double user = 0, sys = 0;
    // Keyed by thread id as text (the directory name under task), so that summarise can pair the
    // same thread in two snapshots; the value is user plus kernel seconds.
    std::map<std::string, double> threads;
};

// Reads one stat file under /proc. When the file is gone or unreadable the text is empty, the
// result is false and user and sys keep their former values.
bool readTimes(const std::string& statFile, double& user, double& sys) {
    std::ifstream stat(statFile);
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last ')' and not from the start of the line.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    // Skips ") " and lands on field 3, which is why the count below starts at 3; fields 14 and 15
    // are the user and kernel time.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::atof(field.c_str());
        if (i == 15)
            sys = std::atof(field.c_str());
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks become 2.5 s, and times
    // are no finer than 10 ms.
    double ticks = double(sysconf(_SC_CLK_TCK));
    user /= ticks;
    sys /= ticks;
    return true;
}

// The process must still exist, so both snapshots are taken before stopServer reaps it. The
// process totals keep the time of threads that have ended, while the map holds just the threads
// alive now.
ProcessTimes timesOf(pid_t pid) {
    ProcessTimes times;
    std::string base = "/proc/" + std::to_string(pid);
    readTimes(base + "/stat", times.user, times.sys);
    if (DIR* dir = opendir((base + "/task").c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            double user = 0, sys = 0;
            // A thread may end between the directory read and this one; it is then left out.
            if (readTimes(base + "/task/" + entry->d_name + "/stat", user, sys))
                times.threads[entry->d_name] = user + sys;
        }
        closedir(dir);
    }
    return times;
}

// Nothing is ever written to the pipe: the parent closes its end, and poll reports the hang-up
// even though just POLLIN was asked for. The same happens if the parent dies, so the child does
// not outlive it for long. The wait also paces the caller's loop.
bool stopRequested(int stopPipe, int waitMs) {
    pollfd p{stopPipe, POLLIN, 0};
    return poll(&p, 1, waitMs) > 0;
}

// Crosses the pipe as raw bytes, which works because both ends are forks of one program with the
// same layout. The floor leaves tcp at 0.
struct Ports {
    int tcp = 0, udp = 0;
};

// Child: the server core ticked by a host loop until the parent closes the pipe.
[[noreturn]] void runCore(int portPipe, int stopPipe, const std::filesystem::path& folder, int threads,
                          int storedPlayers) {
    DebugOutput* log = DebugOutput::getInstance();
    log->setOwnerThread();
    log->setDebuggerSink(nullptr);
    log->setNarrowSink(nullptr);
    Pallidor::Server::ServerSettings settings;
    // Port 0 lets the system choose a free one; the real number is read back from the core once it
    // has started.
    settings.udpPort = 0;
    settings.listenAddress = "127.0.0.1";
    settings.maxPendingHandshakes = 300;
    settings.maxPendingPerAddress = 300;
    settings.timeFilePath = (folder / "none").wstring();
    settings.saveFolder = folder.wstring();
    settings.assetResolver = [](const std::wstring&) { return std::wstring(L"/nonexistent"); };
    {
        // In a block of its own, so the core is destroyed before _exit, which runs no destructors.
        Pallidor::Server::VessanCore core(0, settings);
        core.getPlayerStore().setFolder((folder / "world").wstring());
        core.tick();  // the first autosave, before anyone is stored
        // Players seen since and not saved: what a leave must not write.
        for (int i = 0; i < storedPlayers; ++i)
            core.getPlayerStore().store(ClientSaveData{L"Stored" + std::to_wstring(i), {double(i), 0, 0}, 0, 0});
        core.start(true, 400, threads);
        core.startAccept();
        // The parent blocks in startServer until these bytes arrive, so no client connects before
        // the core accepts.
        Ports ports{core.getTcpPort(), core.getUdpPort()};
        if (write(portPipe, &ports, sizeof ports) != sizeof ports)
            _exit(2);
        // The pipe wait doubles as the tick's sleep: at most about 100 ticks a second, and a stop
        // is noticed within one of them.
        while (!stopRequested(stopPipe, 10)) {
            core.tick();
            log->flushQueue();
        }
        core.shutdown(false);
        log->flushQueue();
    }
    // _exit and not exit: fork copied the parent's stdio buffer, and flushing it here could print
    // the bench's table header a second time.
    _exit(0);
}

// Child: the floor, a relay with no server: as many threads as the server
// has, each with a socket of the port (as the server's), learn each id's
// endpoint from its datagrams and send each datagram on to all the others
// in one call.
[[noreturn]] void runFloor(int portPipe, int stopPipe, int threads) {
    auto open = [](uint16_t port) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        // Has to be set before bind and on every socket sharing the port, the first included, or
        // the later binds fail. The kernel then picks a socket by a hash of the addresses and
        // ports, so one client's datagrams keep arriving at the same thread.
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(2);
        return fd;
    };
    // The first socket binds to port 0; getsockname then tells which port the system chose, and
    // the remaining sockets bind to that one.
    std::vector<int> sockets{open(0)};
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(sockets[0], reinterpret_cast<sockaddr*>(&address), &length);
    for (int i = 1; i < threads; ++i)
        sockets.push_back(open(ntohs(address.sin_port)));
    Ports ports{0, ntohs(address.sin_port)};
    if (write(portPipe, &ports, sizeof ports) != sizeof ports)
        _exit(2);
    // Guards endpoints, which the threads share: a client heard on one socket must also be reached
    // from the others.
    std::mutex mutex;
    std::map<int32_t, sockaddr_in> endpoints;
    std::atomic<bool> stop{false};
    auto serve = [&](int fd) {
        // Kept outside the loop so that their capacity is reused and a datagram seldom costs an
        // allocation.
        std::vector<mmsghdr> out;
        std::vector<sockaddr_in> receivers;
        char buffer[512];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            // The 50 ms limit lets an idle thread look at the stop flag; without it the join below
            // could wait forever.
            if (poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n =
                recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0)
                continue;
            UDPPlayerUpdatePacket packet;
            try {
                // Decoded just to learn the sender's id. The bytes themselves go out unchanged, so
                // the send stamp inside survives.
                BinaryArchive::fromBytes(std::string_view(buffer, size_t(n)), packet);
            } catch (const std::exception&) {
                continue;
            }
            receivers.clear();
            {
                // The lock covers just the table update and the copying of receivers; the sends
                // happen after it is released, so threads do not wait for each other's system
                // calls.
                std::lock_guard guard(mutex);
                endpoints[packet.playerId] = from;
                for (auto& [id, to] : endpoints)
                    if (id != packet.playerId)
                        receivers.push_back(to);
            }
            // A single iovec serves all the messages, as the payload is the same and just the
            // address differs.
            iovec part{buffer, size_t(n)};
            out.assign(receivers.size(), mmsghdr{});
            for (size_t i = 0; i < receivers.size(); ++i) {
                // Points into receivers, which must therefore not change until the sends below are
                // done.
                out[i].msg_hdr.msg_name = &receivers[i];
                out[i].msg_hdr.msg_namelen = sizeof receivers[i];
                out[i].msg_hdr.msg_iov = &part;
                out[i].msg_hdr.msg_iovlen = 1;
            }
            for (size_t sent = 0; sent < out.size();) {
                int k = sendmmsg(fd, out.data() + sent, unsigned(out.size() - sent), MSG_DONTWAIT);
                // sendmmsg returns how many went out, and an error concerns the first one not
                // sent, which is skipped. With 31 receivers, a call that sends 20 and then one
                // that fails leave sent at 21, and the loop goes on with the 22nd. Nothing is
                // retried, so the loop ends even when the send buffer is full.
                sent += k > 0 ? size_t(k) : 1;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int fd : sockets)
        workers.emplace_back(serve, fd);
    while (!stopRequested(stopPipe, 100)) {
    }
    stop = true;
    for (auto& w : workers)
        w.join();
    _exit(0);
}

// Hides the send time in position.x and the measured flag in position.y, fields a relay passes on
// as they are. A double holds whole nanoseconds exactly up to 2^53, about 104 days of the clock;
// past that the error is still only nanoseconds.
std::string stampedUpdate(int32_t id, bool measured) {
    UDPPlayerUpdatePacket update;
    update.playerId = id;
    update.position = {double(nowNs()), measured ? 1.0 : 0.0, 0.0};
    update.animationState = {1};
    return BinaryArchive::toBytes(update);
}

// An edit has no field for a time, so the 64-bit stamp is cut into eight bytes, low byte first,
// and spread over the deltas and materials of two voxels. stampOf puts them together again and
// must keep to the same order.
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

// Inverse of stampedEdit. Each byte is widened to 64 bits before its shift, as shifting an int by
// 32 or more is undefined. The fifth member of the voxels carries no part of the stamp.
int64_t stampOf(const VoxelChunkPacket& chunk) {
    if (chunk.voxels.size() < 2)
        return 0;
    const VoxelChunkEntry &a = chunk.voxels[0], &b = chunk.voxels[1];
    uint64_t s = uint64_t(a.deltaX) | uint64_t(a.deltaY) << 8 | uint64_t(a.deltaZ) << 16 | uint64_t(a.material) << 24 |
                 uint64_t(b.deltaX) << 32 | uint64_t(b.deltaY) << 40 | uint64_t(b.deltaZ) << 48 |
                 uint64_t(b.material) << 56;
    return int64_t(s);
}

// bodyLength counts the body alone, so a reader adds MessageHeader::kSize to find where the next
// message starts.
std::string framed(int32_t type, const std::string& body) {
    MessageHeader header;
    header.type = type;
    header.bodyLength = int32_t(body.size());
    std::string bytes(MessageHeader::kSize, '\0');
    header.encode(reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes + body;
}

// A blocking protocol client for the set-up steps (handshake, join).
struct Connection {
    // Declared before the socket, which is built on it and has to be destroyed first.
    asio::io_context io;
    asio::ip::tcp::socket tcp{io};
    // Bytes read but not yet taken as messages: TCP keeps no message borders, so one read may end
    // inside a message or hold several.
    std::string inbox;

    // Throws when the server can't be reached. With no_delay a small message leaves at once and
    // does not wait for the acknowledgement of the one before, which would show up as latency.
    explicit Connection(int port) {
        tcp.connect({asio::ip::make_address("127.0.0.1"), uint16_t(port)});
        tcp.set_option(asio::ip::tcp::no_delay(true));
    }
    void send(int32_t type, const std::string& body) { asio::write(tcp, asio::buffer(framed(type, body))); }
    // Blocks until a message of the wanted type is whole and returns its body; messages of other
    // types that come first are dropped. A closed connection makes read_some throw, which ends the
    // loop.
    std::string await(int32_t wanted) {
        for (;;) {
            while (inbox.size() >= MessageHeader::kSize) {
                MessageHeader h = MessageHeader::decode(reinterpret_cast<const unsigned char*>(inbox.data()));
                size_t whole = MessageHeader::kSize + size_t(h.bodyLength);
                if (inbox.size() < whole)
                    break;
                std::string body = inbox.substr(MessageHeader::kSize, size_t(h.bodyLength));
                // Removed before the type is checked, so unwanted messages leave the buffer too.
                inbox.erase(0, whole);
                if (h.type == wanted)
                    return body;
            }
            char buffer[65536];
            size_t n = tcp.read_some(asio::buffer(buffer));
            inbox.append(buffer, n);
        }
    }
    // Handshake and join under that name; the id the server gave.
    int32_t join(const std::wstring& name) {
        HandshakePacket hello;
        hello.playerName = name;
        hello.version = kProtocolVersion;
        send(eMessageTypeHandshake, BinaryArchive::toBytes(hello));
        HandshakePacket answer;
        // The answer carries the new id as decimal digits in its playerName, which the last line
        // narrows character by character and parses.
        BinaryArchive::fromBytes(await(eMessageTypeHandshake), answer);
        WorldDataPackage request;
        request.playerName = name;
        send(eMessageTypeMultiplayerWorldData, BinaryArchive::toBytes(request));
        // The body is not needed; waiting for it means the join has been answered before the
        // caller goes on.
        await(eMessageTypeClientSaveData);
        return std::stoi(std::string(answer.playerName.begin(), answer.playerName.end()));
    }
};

struct Client {
    std::unique_ptr<Connection> connection;  // none against the floor
    int udp = -1;
    int32_t id = 0;
    std::string inbox;
    // Due times in nowNs nanoseconds, set by startGroups and moved on by runGroup.
    int64_t nextUpdate = 0, nextEdit = 0;
    // The base for the expected number of arrivals, and so for the loss.
    int64_t updatesSent = 0;
};

// One per group and written by that group's thread alone, so it needs no lock; it is read after
// the thread is joined.
struct Samples {
    std::vector<double> udpMs, editMs;
    int64_t updatesReceived = 0;
};

// The cases in main fill this by position, so the order of the fields matters: {32, false, true,
// 100} is 32 clients against the server with edits and 100 joins.
struct Run {
    int clients = 0;
    bool floor = false;
    bool edits = true;
    int churn = 0;       // joins and leaves during the run
    bool flood = false;  // junk datagrams at the UDP port during the run
};

struct Result {
    // loss and userShare are fractions from 0 to 1, the latencies milliseconds, and the CPU
    // figures seconds of CPU per second of wall time.
    double udpP50 = 0, udpP99 = 0, editP50 = 0, editP99 = 0, loss = 0, cpuCores = 0, userShare = 0;
    double busiestThreadCores = 0, clientCpuCores = 0;
    int serverThreads = 0;
    int64_t churned = 0, junkSent = 0;
    int64_t serverDrops = 0, clientDrops = 0;  // full receive buffers, by side
};

// Datagrams dropped so far by full receive buffers of the loopback sockets
// bound to the given ports (the kernel's per-socket count in /proc/net/udp).
int64_t receiveDrops(const std::set<int>& ports) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    int64_t drops = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode, refs, pointer;
        long long dropped = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode >>
            refs >> pointer >> dropped;
        auto colon = local.find(':');
        if (!fields || colon == std::string::npos)
            continue;
        // The local column is address and port in hexadecimal: "0100007F:1F90" gives port 8080.
        if (ports.count(int(std::stoul(local.substr(colon + 1), nullptr, 16))))
            drops += dropped;
    }
    return drops;
}

int localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Sorts the caller's vector in place and takes the element at p times the size, rounded down: of
// 10 samples, 0.5 takes index 5, the sixth smallest. The clamp keeps a p of 1 inside the vector.
// An empty one gives 0, as for the edits of a floor run.
double percentile(std::vector<double>& v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One group of clients served by one thread: sleeps until the next send or
// a socket becomes readable.
void runGroup(std::vector<Client*> group, sockaddr_in server, int64_t start, int64_t end, bool edits,
              Samples& samples) {
    int ep = epoll_create1(0);
    for (size_t i = 0; i < group.size(); ++i) {
        epoll_event e{};
        e.events = EPOLLIN;
        // The tag tells client and socket at once: for index 3, 6 is its UDP socket and 7 its TCP
        // socket. Halving it gives the index, and its parity the kind.
        e.data.u64 = i * 2;
        epoll_ctl(ep, EPOLL_CTL_ADD, group[i]->udp, &e);
        if (group[i]->connection) {
            int fd = group[i]->connection->tcp.native_handle();
            // The connection was blocking for the join; from here a full send buffer must not stop
            // the thread, which serves other clients too.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            e.data.u64 = i * 2 + 1;
            epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        }
    }
    constexpr int kBatch = 64;
    std::vector<std::array<char, 512>> buffers(kBatch);
    std::vector<iovec> parts(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    std::array<epoll_event, 64> events;
    // Reads on for 300 ms after the last send, so that copies still on their way are not taken for
    // lost. summarise adds the same 0.3 s to its wall time, so the two have to change together.
    while (nowNs() < end + 300'000'000) {
        int64_t now = nowNs();
        int64_t next = end + 300'000'000;
        for (Client* c : group) {
            if (now < end && now >= c->nextUpdate) {
                // Stamped at the actual send and not at the due time, so a late wake-up of this
                // thread does not count as relay latency.
                std::string bytes = stampedUpdate(c->id, true);
                sendto(c->udp, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&server),
                       sizeof server);
                // Counted whatever sendto returned, so a datagram that could not leave shows up as
                // loss.
                ++c->updatesSent;
                // Steps from the due time and not from now, so delays do not add up: a send due at
                // 100 ms and made at 103 ms is followed by one due at 200 ms.
                c->nextUpdate += 100'000'000;
            }
            if (edits && c->connection && now < end && now >= c->nextEdit) {
                std::string bytes = framed(eMessageTypeVoxelChunk, stampedEdit());
                // MSG_NOSIGNAL turns a connection closed by the server into an error; the default
                // SIGPIPE would end the whole bench.
                if (::send(c->connection->tcp.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
                    std::perror("edit");
                c->nextEdit += 1'000'000'000;
            }
            next = std::min(next, c->nextUpdate);
            if (edits && c->connection)
                next = std::min(next, c->nextEdit);
        }
        // Recomputed after the sends, which took time themselves, and held at 0 because a negative
        // timeout would make epoll_wait block without limit.
        int64_t waitNs = std::max<int64_t>(0, next - nowNs());
        // Rounded up to whole milliseconds: 1.2 ms waits 2. Rounding down would wake the thread
        // early and have it spin with a timeout of 0 until the send is due.
        int n = epoll_wait(ep, events.data(), int(events.size()), int((waitNs + 999'999) / 1'000'000));
        for (int k = 0; k < n; ++k) {
            Client& c = *group[events[k].data.u64 / 2];
            if (events[k].data.u64 % 2 == 0) {
                // A few batches per wake-up, so a socket that keeps filling
                // does not hold up the group's sends (epoll wakes again).
                for (int round = 0; round < 4; ++round) {
                    for (int i = 0; i < kBatch; ++i) {
                        parts[i] = {buffers[i].data(), buffers[i].size()};
                        // recvmmsg writes its results into these headers, so they are set afresh
                        // for each batch.
                        messages[i] = mmsghdr{};
                        messages[i].msg_hdr.msg_iov = &parts[i];
                        messages[i].msg_hdr.msg_iovlen = 1;
                    }
                    int got = recvmmsg(c.udp, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
                    if (got <= 0)
                        break;
                    // Taken once, right after the call, so decoding the batch does not count
                    // towards the latency of its later datagrams.
                    int64_t arrived = nowNs();
                    for (int i = 0; i < got; ++i) {
                        UDPPlayerUpdatePacket update;
                        try {
                            BinaryArchive::fromBytes(std::string_view(buffers[i].data(), messages[i].msg_len), update);
                        } catch (const ArchiveError&) {
                            continue;
                        }
                        // Skips the client's own updates and the unmeasured ones that
                        // connectClients sent, whose y is 0.
                        if (update.playerId == c.id || update.position.y != 1.0)
                            continue;
                        ++samples.updatesReceived;
                        samples.udpMs.push_back(double(arrived - int64_t(update.position.x)) / 1e6);
                    }
                    // A batch that is not full means the socket was drained, so another call would
                    // most likely come back empty.
                    if (got < kBatch)
                        break;
                }
            } else {
                char buffer[65536];
                ssize_t got;
                // Empties the socket first and takes the time after, so all messages of one
                // wake-up share an arrival time.
                while ((got = ::recv(c.connection->tcp.native_handle(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                    c.inbox.append(buffer, size_t(got));
                int64_t arrived = nowNs();
                while (c.inbox.size() >= MessageHeader::kSize) {
                    MessageHeader h = MessageHeader::decode(reinterpret_cast<const unsigned char*>(c.inbox.data()));
                    size_t whole = MessageHeader::kSize + size_t(h.bodyLength);
                    if (c.inbox.size() < whole)
                        break;
                    if (h.type == eMessageTypeVoxelChunk) {
                        VoxelChunkPacket chunk;
                        BinaryArchive::fromBytes(std::string_view(c.inbox).substr(MessageHeader::kSize, h.bodyLength),
                                                 chunk);
                        samples.editMs.push_back(double(arrived - stampOf(chunk)) / 1e6);
                    }
                    // Runs for other message types as well, so the loop moves on; a part of a
                    // message stays for the next wake-up.
                    c.inbox.erase(0, whole);
                }
            }
        }
    }
    (void)start;
    close(ep);
}

// The server (or the floor) in its child process, as the clients reach it.
struct ServerProcess {
    pid_t child = 0;
    int portPipe = -1, stopPipe = -1;  // the parent's ends
    Ports ports;
    sockaddr_in address{};  // its UDP endpoint
    std::filesystem::path folder;
};

ServerProcess startServer(const Run& run, int threads) {
    ServerProcess server;
    // Named after the bench's process, so two benches at once do not share a folder. The runs of
    // one bench reuse the name, as stopServer removes the folder after each.
    server.folder = std::filesystem::temp_directory_path() / ("relay_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(server.folder);
    int portPipe[2], stopPipe[2];
    if (pipe(portPipe) || pipe(stopPipe))
        std::exit(1);
    // No other thread of the bench runs at this point, since measure joins all of its threads
    // before it returns. That matters because a forked child has just the calling thread, and a
    // lock held by another would stay locked in it.
    server.child = fork();
    if (server.child == 0) {
        close(portPipe[0]);
        // The child has to give up its copy of the write end: while one is open the pipe does not
        // hang up, and the child would not see the parent's close.
        close(stopPipe[1]);
        if (run.floor)
            runFloor(portPipe[1], stopPipe[0], threads);
        // Neither this nor runFloor returns, so the child does not go on into the parent's code
        // below.
        runCore(portPipe[1], stopPipe[0], server.folder, threads, run.churn ? 1000 : 0);
    }
    // With the parent's copy closed, a child that dies early ends the read below with 0 bytes, and
    // the bench exits instead of hanging.
    close(portPipe[1]);
    close(stopPipe[0]);
    server.portPipe = portPipe[0];
    server.stopPipe = stopPipe[1];
    if (read(server.portPipe, &server.ports, sizeof server.ports) != sizeof server.ports)
        std::exit(1);
    server.address.sin_family = AF_INET;
    server.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.address.sin_port = htons(uint16_t(server.ports.udp));
    return server;
}

// Each client's UDP socket, joined over TCP unless against the floor, and its
// endpoint made known before the measured run.
std::vector<std::unique_ptr<Client>> connectClients(const Run& run, const ServerProcess& server) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < run.clients; ++i) {
        auto c = std::make_unique<Client>();
        c->udp = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0, so the system picks one; localPort asks for it later to look up this socket's
        // drops.
        bind(c->udp, reinterpret_cast<sockaddr*>(&local), sizeof local);
        int size = 1 << 20;
        // A large buffer, so that drops tell of the relay and not of a bench thread that was
        // briefly late. The system may cap the size asked for.
        setsockopt(c->udp, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (run.floor) {
            // The floor hands out no ids. They just have to differ, since the floor keeps its
            // endpoints by id.
            c->id = i + 1;
        } else {
            c->connection = std::make_unique<Connection>(server.ports.tcp);
            c->id = c->connection->join(L"Bench" + std::to_wstring(i));
        }
        clients.push_back(std::move(c));
    }
    for (auto& c : clients) {
        // Marked as not measured, so that copies of it arriving late are not counted.
        std::string bytes = stampedUpdate(c->id, false);
        sendto(c->udp, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server.address),
               sizeof server.address);
    }
    // Time for these first updates to be handled, so that the first measured one already has all
    // its receivers.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return clients;
}

// The measured window, start and end in steady-clock nanoseconds.
struct Window {
    int64_t start = 0, end = 0;
};

// Sends spread over the 100 ms period (and the edits over the second); the
// clients split into up to eight groups, each on a thread of its own.
std::vector<std::thread> startGroups(const Run& run, std::vector<std::unique_ptr<Client>>& clients,
                                     const ServerProcess& server, Window window, std::vector<Samples>& samples) {
    for (int i = 0; i < run.clients; ++i) {
        // With 32 clients the updates are 3.125 ms apart and the edits 31.25 ms. Without the
        // spread all clients would send at once, and the latency would be mostly that of the
        // burst's own queue.
        clients[size_t(i)]->nextUpdate = window.start + int64_t(i) * 100'000'000 / run.clients;
        clients[size_t(i)]->nextEdit = window.start + int64_t(i) * 1'000'000'000 / run.clients;
    }
    const int groups = std::min(run.clients, 8);
    // Sized before any thread starts: each thread keeps a reference to its element, which a later
    // resize would leave dangling.
    samples.assign(static_cast<size_t>(groups), Samples{});
    std::vector<std::thread> threads;
    for (int g = 0; g < groups; ++g) {
        std::vector<Client*> group;
        // Dealt out in turn, so each group's sends are spread as well: of 32 clients the first
        // group gets 0, 8, 16 and 24, due 25 ms apart. The pointers are borrowed, so the clients
        // have to outlive the threads.
        for (int i = g; i < run.clients; i += groups)
            group.push_back(clients[size_t(i)].get());
        threads.emplace_back(runGroup, group, server.address, window.start, window.end, run.edits && !run.floor,
                             std::ref(samples[size_t(g)]));
    }
    return threads;
}

// What disturbs the server during the window: players joining and leaving,
// junk at the UDP port.
struct Disturbances {
    std::thread churner, flooder;
    std::atomic<int64_t> churned{0}, junk{0};

    // The threads keep references to run, server and this object, so join has to be called before
    // any of them goes away.
    void start(const Run& run, const ServerProcess& server, Window window, double seconds) {
        if (run.churn > 0)
            churner = std::thread([this, &run, &server, window, seconds] {
                // Stored players come back and leave again: each join reads, each
                // leave writes, while 1,000 stored players wait unsaved.
                int64_t gap = int64_t(seconds * 1e9) / run.churn;
                for (int k = 0; k < run.churn; ++k) {
                    // Each join has its own time from the start of the window: over 5 s, 100 joins
                    // are 50 ms apart and number 3 is due at 150 ms. A slow join does not move the
                    // later ones, which go at once if already due.
                    std::this_thread::sleep_until(
                        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(window.start + k * gap)));
                    try {
                        // Leaving is the destructor closing the connection at the end of the try
                        // block. A join that throws is not counted, and the next one still takes
                        // place.
                        Connection c(server.ports.tcp);
                        c.join(L"Stored" + std::to_wstring(k));
                        ++churned;
                    } catch (const std::exception&) {
                    }
                }
            });
        if (run.flood)
            flooder = std::thread([this, &server, window] {
                int fd = socket(AF_INET, SOCK_DGRAM, 0);
                std::string bytes = "junk junk junk junk junk junk";
                while (nowNs() < window.start)
                    std::this_thread::yield();
                while (nowNs() < window.end) {
                    // 20,000 a second, in bursts of 20 every millisecond.
                    for (int i = 0; i < 20; ++i)
                        if (sendto(fd, bytes.data(), bytes.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&server.address), sizeof server.address) > 0)
                            ++junk;
                    // Sleeps at least a millisecond and the sends take time too, so the real rate
                    // lies somewhat below 20,000 a second; junk holds what was really sent.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                close(fd);
            });
    }
    void join() {
        // A disturbance the run did not ask for has no thread, and joining such an object would
        // throw.
        if (churner.joinable())
            churner.join();
        if (flooder.joinable())
            flooder.join();
    }
};

void stopServer(ServerProcess& server, std::vector<std::unique_ptr<Client>>& clients) {
    // Closing the pipe is the signal to stop. The wait comes next, so the child has finished with
    // its folder before that is removed.
    close(server.stopPipe);
    int status = 0;
    waitpid(server.child, &status, 0);
    close(server.portPipe);
    for (auto& c : clients)
        close(c->udp);
    std::filesystem::remove_all(server.folder);
}

// CPU of both sides over the window.
struct CpuSpan {
    // The server is measured through /proc, as getrusage gives a child's time only once it has
    // ended and been waited for. The bench's own figure covers all of its threads, the disturbing
    // ones included.
    ProcessTimes serverBefore, serverAfter;
    rusage benchBefore{}, benchAfter{};
};

// Latency percentiles and loss over every group's samples, and the CPU over
// the measured seconds and the last 300 ms of reading.
Result summarise(const Run& run, const std::vector<Samples>& samples,
                 const std::vector<std::unique_ptr<Client>>& clients, CpuSpan& cpu, double seconds) {
    Result result;
    Samples all;
    for (const Samples& s : samples) {
        all.udpMs.insert(all.udpMs.end(), s.udpMs.begin(), s.udpMs.end());
        all.editMs.insert(all.editMs.end(), s.editMs.begin(), s.editMs.end());
        all.updatesReceived += s.updatesReceived;
    }
    int64_t expected = 0;
    // Each update should reach everyone but its sender: 32 clients sending 50 updates each make
    // 1,600 sent and 49,600 expected.
    for (auto& c : clients)
        expected += c->updatesSent * (run.clients - 1);
    double wall = seconds + 0.3;
    double user = cpu.serverAfter.user - cpu.serverBefore.user, sys = cpu.serverAfter.sys - cpu.serverBefore.sys;
    double busiest = 0.0;
    // A thread that was not there at the first snapshot counts from 0; one that ended before the
    // second is not seen here, though its time is in the process totals.
    for (const auto& [tid, total] : cpu.serverAfter.threads)
        busiest = std::max(busiest, total - (cpu.serverBefore.threads.count(tid) ? cpu.serverBefore.threads[tid] : 0.0));
    result.udpP50 = percentile(all.udpMs, 0.5);
    result.udpP99 = percentile(all.udpMs, 0.99);
    result.editP50 = percentile(all.editMs, 0.5);
    result.editP99 = percentile(all.editMs, 0.99);
    result.loss = expected > 0 ? 1.0 - double(all.updatesReceived) / double(expected) : 0.0;
    result.cpuCores = (user + sys) / wall;
    result.userShare = user + sys > 0 ? user / (user + sys) : 0;
    result.busiestThreadCores = busiest / wall;
    result.serverThreads = int(cpu.serverAfter.threads.size());
    result.clientCpuCores =
        (cpuSeconds(cpu.benchAfter.ru_utime) + cpuSeconds(cpu.benchAfter.ru_stime) -
         cpuSeconds(cpu.benchBefore.ru_utime) - cpuSeconds(cpu.benchBefore.ru_stime)) /
        wall;
    return result;
}

Result measure(const Run& run, double seconds, int threads) {
    ServerProcess server = startServer(run, threads);
    std::vector<std::unique_ptr<Client>> clients = connectClients(run, server);
    // 50 ms ahead, so the group threads are set up and waiting when the first send is due.
    const int64_t start = nowNs() + 50'000'000;
    const Window window{start, start + int64_t(seconds * 1e9)};
    std::vector<Samples> samples;
    std::vector<std::thread> groups = startGroups(run, clients, server, window, samples);
    // The first CPU snapshot waits for the window to open, which keeps the cost of the joins out
    // of the figures.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(window.start)));
    CpuSpan cpu;
    cpu.serverBefore = timesOf(server.child);
    getrusage(RUSAGE_SELF, &cpu.benchBefore);
    Disturbances disturbances;
    disturbances.start(run, server, window, seconds);
    for (auto& t : groups)
        t.join();
    std::set<int> clientPorts;
    for (auto& c : clients)
        clientPorts.insert(localPort(c->udp));
    // Before stopServer, as the counts vanish with the sockets.
    const int64_t serverDrops = receiveDrops({server.ports.udp});
    const int64_t clientDrops = receiveDrops(clientPorts);
    getrusage(RUSAGE_SELF, &cpu.benchAfter);
    // Taken before the disturbances are joined, so a churner that runs late does not stretch the
    // span beyond the wall time summarise divides by.
    cpu.serverAfter = timesOf(server.child);
    // Before the server stops, so the last joins still have one to talk to.
    disturbances.join();
    stopServer(server, clients);

    Result result = summarise(run, samples, clients, cpu, seconds);
    result.serverDrops = serverDrops;
    result.clientDrops = clientDrops;
    result.churned = disturbances.churned;
    result.junkSent = disturbances.junk;
    return result;
}

// Gives -1 when the system has no figure. It is printed before and after the runs to show whether
// the machine was busy with other work.
double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}
}

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    int cores = int(std::thread::hardware_concurrency());
    // Leaves one core to the clients: 4 cores give 3 threads, 8 give 5. When the count of cores is
    // unknown it is 0, and the clamp turns the resulting -1 into 1.
    int threads = argc > 2 ? std::atoi(argv[2]) : std::clamp(cores - 1, 1, 5);
    std::printf("server relay on loopback: %.0f s per run, %d network threads, %d cores, load average %.1f\n", seconds,
                threads, cores, loadAverage());
    std::printf("latencies in ms from send to arrival at another client; CPU in cores (CPU seconds per second)\n\n");
    std::printf("%-16s %8s %8s %8s %8s %8s %9s %9s %9s  %s\n", "case", "floor99", "udp p50", "udp p99", "edit p50",
                "edit p99", "loss", "srv CPU", "bench CPU", "goal");
    struct Case {
        const char* name;
        Run run;
        const char* goal;
        // A negative value means the figure is not checked. A lossCap of 0 is a real limit and
        // asks for no loss at all.
        double udpMargin, editMargin, lossCap, cpuCap;
    } cases[] = {
        {"32 clients", {32}, "udp p99 <= floor+1, edit p99 <= floor+2", 1.0, 2.0, -1.0, -1.0},
        {"100 clients", {100}, "no loss, udp p99 <= floor+2, CPU < 1 core", 2.0, -1.0, 0.0, 1.0},
        {"250 clients", {250}, "loss <= 1 %, keeps serving", -1.0, -1.0, 0.01, -1.0},
        {"churn 32+100", {32, false, true, 100}, "udp p99 as without churn", -1.0, -1.0, -1.0, -1.0},
        {"flood 32+20k/s", {32, false, true, 0, true}, "udp p99 <= floor+1, no loss", 1.0, -1.0, 0.0, -1.0},
    };
    // By number of clients, so the three cases with 32 clients share one floor measurement.
    std::map<int, Result> floors;
    // Filled by the plain 32-client case, which the churn case is compared with. That case
    // therefore has to come earlier in the table, and the name filter below lets it through.
    double p99Without = 0.0;
    const char* only = argc > 3 ? argv[3] : nullptr;  // cases whose name starts so, and their floor
    for (const Case& c : cases) {
        // rfind from position 0 matches just at the start of the name: "churn" runs the plain 32
        // clients and then the churn case.
        if (only && std::string(c.name).rfind(only, 0) != 0 && !(c.run.clients == 32 && !c.run.churn && !c.run.flood))
            continue;
        if (!floors.count(c.run.clients)) {
            // Edits are off, since the floor has no TCP side.
            Run floorRun{c.run.clients, true, false};
            floors[c.run.clients] = measure(floorRun, seconds, threads);
            const Result& f = floors[c.run.clients];
            std::printf("%-16s %8s %8.2f %8.2f %8s %8s %8.3f%% %9.2f %9.2f  (a relay with no server)\n",
                        ("floor " + std::to_string(c.run.clients)).c_str(), "", f.udpP50, f.udpP99, "-", "-",
                        100.0 * f.loss, f.cpuCores, f.clientCpuCores);
            if (f.serverDrops || f.clientDrops)
                std::printf("%-16s receive buffers full: %lld datagrams at the relay, %lld at the clients\n", "",
                            static_cast<long long>(f.serverDrops), static_cast<long long>(f.clientDrops));
            std::fflush(stdout);
        }
        double floor99 = floors[c.run.clients].udpP99;
        Result r = measure(c.run, seconds, threads);
        bool met = true;
        if (c.udpMargin >= 0)
            met = met && r.udpP99 <= floor99 + c.udpMargin;
        // Edits are held against the UDP floor too, as the floor measures no edits; the wider
        // margin is theirs.
        if (c.editMargin >= 0)
            met = met && r.editP99 <= floor99 + c.editMargin;
        if (c.lossCap >= 0)
            met = met && r.loss <= c.lossCap;
        if (c.cpuCap >= 0)
            met = met && r.cpuCores < c.cpuCap;
        // Replaces the result so far; nothing is lost by it, as the churn case has all four limits
        // switched off.
        if (c.run.churn)
            met = r.udpP99 <= p99Without + 1.0;  // "unchanged": within a millisecond of the same run without churn
        if (c.run.clients == 32 && !c.run.churn && !c.run.flood)
            p99Without = r.udpP99;
        std::printf("%-16s %8.2f %8.2f %8.2f %8.2f %8.2f %8.3f%% %9.2f %9.2f  %s: %s\n", c.name, floor99, r.udpP50,
                    r.udpP99, r.editP50, r.editP99, 100.0 * r.loss, r.cpuCores, r.clientCpuCores, c.goal,
                    met ? "met" : "NOT met");
        std::printf(
            "%-16s where the server's time went: %.0f %% user, %.0f %% kernel; busiest of %d threads %.2f "
            "cores",
            "", 100.0 * r.userShare, 100.0 * (1.0 - r.userShare), r.serverThreads, r.busiestThreadCores);
        if (c.run.churn)
            std::printf("; %lld joins and leaves", static_cast<long long>(r.churned));
        if (c.run.flood)
            std::printf("; %lld junk datagrams", static_cast<long long>(r.junkSent));
        if (r.serverDrops || r.clientDrops)
            std::printf("; receive buffers full: %lld datagrams at the server, %lld at the clients",
                        static_cast<long long>(r.serverDrops), static_cast<long long>(r.clientDrops));
        std::printf("\n");
        // Shows each row as soon as its case is done, and leaves the buffer empty for the next
        // fork.
        std::fflush(stdout);
    }
    std::printf("\nload average after the runs %.1f\n", loadAverage());
    return 0;
}
