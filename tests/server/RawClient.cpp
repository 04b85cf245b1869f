#include "RawClient.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageHeader.h"
#include "network/common/MessageType.h"
#include "network/common/WorldDataPackage.h"
#include <chrono>
#include <poll.h>
#include <stdexcept>

using namespace Pallidor::Common;
namespace asio = boost::asio;

RawClient::RawClient(int tcpPort) : tcp(io), udp(io) {
    tcp.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(tcpPort)});
    tcp.set_option(asio::ip::tcp::no_delay(true));
    udp.open(asio::ip::udp::v4());
    udp.bind({asio::ip::make_address("127.0.0.1"), 0});
}

void RawClient::sendHeader(int32_t type, int32_t length) {
    MessageHeader header;
    header.type = type;
    header.bodyLength = length;
    unsigned char bytes[MessageHeader::kSize];
    header.encode(bytes);
    asio::write(tcp, asio::buffer(bytes));
}

void RawClient::sendRaw(int32_t type, const std::string& body) {
    sendHeader(type, static_cast<int32_t>(body.size()));
    if (!body.empty())
        asio::write(tcp, asio::buffer(body));
}

bool RawClient::waitReadable(int fd, double seconds) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
}

bool RawClient::readExactly(void* data, size_t size, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t done = 0;
    while (done < size) {
        double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !waitReadable(tcp.native_handle(), left))
            return false;
        boost::system::error_code ec;
        size_t n = tcp.read_some(asio::buffer(static_cast<char*>(data) + done, size - done), ec);
        if (ec) {
            eof = true;
            return false;
        }
        done += n;
    }
    return true;
}

std::optional<RawClient::Message> RawClient::read(double seconds) {
    if (eof)
        return std::nullopt;
    unsigned char bytes[MessageHeader::kSize];
    if (!readExactly(bytes, sizeof bytes, seconds))
        return std::nullopt;
    MessageHeader header = MessageHeader::decode(bytes);
    Message message;
    message.type = header.type;
    if (header.bodyLength < 0 || header.bodyLength > (64 << 20))
        throw std::runtime_error("server sent an implausible body length");
    message.body.resize(size_t(header.bodyLength));
    if (header.bodyLength > 0 && !readExactly(message.body.data(), message.body.size(), seconds))
        return std::nullopt;
    return message;
}

std::optional<RawClient::Message> RawClient::readUntil(int32_t type, double seconds) {
    for (;;) {
        auto message = read(seconds);
        if (!message || message->type == type)
            return message;
    }
}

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
    id = std::stoi(std::string(answer.playerName.begin(), answer.playerName.end()));
    return id;
}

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
    if (!waitReadable(udp.native_handle(), seconds))
        return std::nullopt;
    std::string buffer(2048, '\0');
    asio::ip::udp::endpoint from;
    size_t n = udp.receive_from(asio::buffer(buffer), from);
    buffer.resize(n);
    return buffer;
}
