#include "FakeServer.h"
#include "network/common/MessageHeader.h"
#include <poll.h>

namespace asio = boost::asio;
using Pallidor::Common::MessageHeader;

FakeServer::FakeServer()
    : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      peer(io),
      udp(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

bool FakeServer::waitReadable(int fd, double seconds) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, int(seconds * 1000)) == 1;
}

bool FakeServer::accept(double seconds) {
    if (!waitReadable(acceptor.native_handle(), seconds))
        return false;
    acceptor.accept(peer);
    // Header and body go out as two writes: without this the body would wait
    // for the client's delayed acknowledgement.
    peer.set_option(asio::ip::tcp::no_delay(true));
    return true;
}

void FakeServer::sendHeader(int32_t type, int32_t length) {
    MessageHeader header{type, length};
    unsigned char bytes[MessageHeader::kSize];
    header.encode(bytes);
    asio::write(peer, asio::buffer(bytes, sizeof bytes));
}

void FakeServer::sendRaw(int32_t type, const std::string& body) {
    sendHeader(type, static_cast<int32_t>(body.size()));
    if (!body.empty())
        asio::write(peer, asio::buffer(body));
}

bool FakeServer::readExactly(void* data, size_t size, double seconds) {
    auto* out = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        if (!waitReadable(peer.native_handle(), seconds))
            return false;
        boost::system::error_code error;
        size_t n = peer.read_some(asio::buffer(out + done, size - done), error);
        if (error)
            return false;
        done += n;
    }
    return true;
}

std::optional<FakeServer::Message> FakeServer::read(double seconds) {
    unsigned char bytes[MessageHeader::kSize];
    if (!readExactly(bytes, sizeof bytes, seconds))
        return std::nullopt;
    MessageHeader header = MessageHeader::decode(bytes);
    Message message;
    message.type = header.type;
    message.body.resize(size_t(header.bodyLength));
    if (header.bodyLength > 0 && !readExactly(message.body.data(), message.body.size(), seconds))
        return std::nullopt;
    return message;
}

bool FakeServer::closedByClient(double seconds) {
    char scratch[256];
    while (waitReadable(peer.native_handle(), seconds)) {
        boost::system::error_code error;
        peer.read_some(asio::buffer(scratch), error);
        if (error)
            return true;
    }
    return false;
}

void FakeServer::closeClient() {
    boost::system::error_code ignored;
    peer.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    peer.close(ignored);
}

std::optional<std::string> FakeServer::readDatagram(double seconds) {
    if (!waitReadable(udp.native_handle(), seconds))
        return std::nullopt;
    std::string bytes(2048, '\0');
    size_t n = udp.receive_from(asio::buffer(bytes), clientUdp);
    bytes.resize(n);
    return bytes;
}

void FakeServer::sendDatagram(const std::string& bytes) {
    udp.send_to(asio::buffer(bytes), clientUdp);
}
