/*
 * Plays the client side of the protocol over one TCP and one UDP socket. FramedStream does the
 * framing and the timed reads; the code here adds the order of messages for joining and remembers
 * in eof that the connection has ended.
 */
#include "RawClient.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageType.h"
#include "network/common/WorldDataPackage.h"

using namespace Pallidor::Common;
namespace asio = boost::asio;

// The asio calls used here throw on failure, so a refused connection ends the constructor with an
// exception.
RawClient::RawClient(int tcpPort) : tcp(io), udp(io) {
    tcp.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(tcpPort)});
    tcp.set_option(asio::ip::tcp::no_delay(true));
    udp.open(asio::ip::udp::v4());
    udp.bind({asio::ip::make_address("127.0.0.1"), 0});
}

// Sends a header without a body, so a test can announce a length that it never delivers.
void RawClient::sendHeader(int32_t type, int32_t length) {
    FramedStream::sendHeader(tcp, type, length);
}

void RawClient::sendRaw(int32_t type, const std::string& body) {
    FramedStream::send(tcp, type, body);
}

std::optional<RawClient::Message> RawClient::read(double seconds) {
    if (eof)
        return std::nullopt;
    return FramedStream::read(tcp, seconds, eof);
}

// The deadline holds for each read, not for the whole wait: other messages arriving every 4
// seconds keep a 5 second wait going.
std::optional<RawClient::Message> RawClient::readUntil(int32_t type, double seconds) {
    for (;;) {
        auto message = read(seconds);
        if (!message || message->type == type)
            return message;
    }
}

// The loop also ends when the server merely stays silent until the deadline; eof tells the two
// apart.
bool RawClient::closedByServer(double seconds) {
    while (read(seconds)) {
    }
    return eof;
}

int32_t RawClient::handshake(const std::wstring& name, const std::wstring& version) {
    HandshakePacket packet;
    packet.playerName = name;
    packet.version = version;
    send(eMessageTypeHandshake, packet);
    auto reply = read();
    if (!reply || reply->type != eMessageTypeHandshake)
        return 0;
    HandshakePacket answer;
    BinaryArchive::fromBytes(reply->body, answer);
    // The server returns the id as decimal text in playerName. std::stoi throws if that isn't a
    // number.
    id = std::stoi(std::string(answer.playerName.begin(), answer.playerName.end()));
    return id;
}

// Returns 0 if either step fails, but id keeps its value when only the second one does.
int32_t RawClient::join(const std::wstring& name) {
    if (!handshake(name))
        return 0;
    WorldDataPackage request;
    request.playerName = name;
    send(eMessageTypeMultiplayerWorldData, request);
    if (!readUntil(eMessageTypeClientSaveData))
        return 0;
    return id;
}

void RawClient::sendDatagram(const std::string& bytes, int udpPort) {
    udp.send_to(asio::buffer(bytes), {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(udpPort)});
}

std::optional<std::string> RawClient::readDatagram(double seconds) {
    asio::ip::udp::endpoint from;
    return FramedStream::readDatagram(udp, seconds, from);
}
