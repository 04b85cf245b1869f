#pragma once
#include "network/server/ISession.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/MessageHeader.h"
#include "network/common/WorldDataPackage.h"
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace Pallidor::Common {
struct ClientSaveData;
struct VoxelChunkPacket;
}

namespace Pallidor::Server {

class VessanCore;

// The server's end of one client's TCP connection: reads header and body in
// a loop, hands each message to its handler, and writes the server's
// messages through a queue of its own, so a slow client never holds up the
// thread that sends to it. Every socket operation runs on the session's
// strand.
class Session : public ISession, public std::enable_shared_from_this<Session> {
public:
    using tcp = boost::asio::ip::tcp;

    Session(boost::asio::io_context& io, VessanCore& core, int32_t id);
    ~Session() override;

    tcp::socket& socket() { return sock; }

    // ISession
    int32_t getId() const override { return id; }
    std::wstring getName() const override;
    boost::asio::ip::address getPeerAddress() const override;
    void start() override;
    void send(int32_t messageType, const SharedBytes& body) override;
    void sendDatagram(const SharedBytes& bytes) override;
    std::optional<boost::asio::ip::udp::endpoint> getUdpEndpoint() const override;
    void setUdpEndpoint(const boost::asio::ip::udp::endpoint& endpoint) override;
    void clearUdpEndpoint() override;
    void closeAfterSending() override;
    void close() override;
    void cancel() override;

    // Taken once the connection is accepted, before the session is listed.
    void captureRemoteEndpoint();
    tcp::endpoint getRemoteEndpoint() const { return remote; }
    // A datagram may be taken now (per-second cap on player updates).
    bool takeDatagramAllowance();

    // Accepted and still without an accepted handshake.
    bool isPendingHandshake() const { return !admitted && !ended; }
    // Whether any byte came from the client yet (or waits to be read); probes
    // the socket, so only before start() or on the session's strand.
    bool hasSpoken();
    // What is known from any thread.
    bool spokenYet() const { return spoken; }
    // Closes a pending connection to make room for a newcomer.
    void dropPending();

    static constexpr size_t kMaxNameUnits = 64;
    // Not empty or blank, at most 64 UTF-16 units, no control or direction
    // character nor half of a surrogate pair, and not "SERVER" or "Unknown"
    // in any case.
    static bool isAcceptableName(const std::wstring& name);

    // One message as read from the wire (the read loop's dispatch).
    void handleMessage(int32_t type, std::string_view body);

private:
    struct Outgoing {
        std::array<unsigned char, Common::MessageHeader::kSize> header;
        SharedBytes body;
    };

    void readHeader();
    void handleReadHeader(const boost::system::error_code& error);
    void handleReadBody(const boost::system::error_code& error);
    void armHandshakeTimer(std::chrono::steady_clock::duration wait);
    void writeNext();
    void handleWrite(const boost::system::error_code& error);
    // Ends the session from its own strand, once.
    void end(const char* reason);
    bool overMessageRate();

    void handleHandshake(std::string_view body);
    void handleSinglePlayerWorldData(std::string_view body);
    void handleMultiplayerWorldData(std::string_view body);
    void sendJoinReplies(const Common::ClientSaveData& save);
    void handleCellChanges(std::string_view body);
    void continueCellReply(bool resumeReading);
    void handleVoxelChunk(std::string_view body);
    void handleWorldReset(std::string_view body);
    void handleSurvivalRestart(std::string_view body);

    bool mayConfigureWorld() const;
    bool claimsOwnName(const std::wstring& name, const char* what) const;
    bool useSaveFolder(const std::wstring& saveFile);
    Common::WorldDataPackage buildWorldData();
    Common::ClientSaveData freshSaveData();
    // A world set up with seed 0 asks the host to choose one: the calendar
    // clock's seconds, so no two such worlds are alike. The package then
    // carries the seed back to the client.
    void chooseSeedIfNone(Common::WorldDataPackage& package);
    void sendRecordBytes(int32_t type, std::string bytes);
    void saveLeavingPlayer();

    VessanCore& core;
    const int32_t id;
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    tcp::socket sock;
    tcp::endpoint remote;
    boost::asio::steady_timer handshakeTimer;

    mutable std::mutex stateMutex;  // name and UDP endpoint, read by other threads
    std::wstring name;
    std::optional<boost::asio::ip::udp::endpoint> udpEndpoint;

    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> closing{false};
    std::atomic<size_t> queuedBytes{0};
    std::atomic<bool> admitted{false};
    std::atomic<bool> joined{false};
    std::atomic<bool> stopReading{false};
    std::atomic<bool> spoken{false};
    std::chrono::steady_clock::time_point handshakeDeadline;

    std::array<unsigned char, Common::MessageHeader::kSize> headerBytes{};
    Common::MessageHeader header;
    std::string body;
    std::deque<Outgoing> outgoing;
    bool writing = false;

    struct CellReply {
        std::vector<uint64_t> keys;
        size_t next = 0;
        Common::CellBlockChanges blocks;
        Common::CellAddedObjects objects;
    };
    std::unique_ptr<CellReply> cellReply;  // the strand's
    bool joining = false;                  // the strand's: the player file is being read

    std::chrono::steady_clock::time_point rateWindowStart;
    int messagesInWindow = 0;
    std::mutex datagramMutex;
    std::chrono::steady_clock::time_point datagramWindowStart;
    int datagramsInWindow = 0;
};

}
