/*
 * Plays the server end of one client connection over blocking loopback sockets, leaving the
 * framing to FramedStream. TCP messages need a successful accept() first, and a datagram must be
 * read before one is sent, because reading fills in the address that replies go to.
 */
#include "FakeServer.h"

namespace asio = boost::asio;
using FramedStream::waitReadable;

// Port 0 lets the system pick free ports, so tests running side by side do not collide.
FakeServer::FakeServer()
    : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      peer(io),
      udp(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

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
    FramedStream::sendHeader(peer, type, length);
}

void FakeServer::sendRaw(int32_t type, const std::string& body) {
    FramedStream::send(peer, type, body);
}

std::optional<FakeServer::Message> FakeServer::read(double seconds) {
    bool closed = false;
    return FramedStream::read(peer, seconds, closed);
}

bool FakeServer::closedByClient(double seconds) {
    char scratch[256];
    // Pending bytes are read and dropped, and the time limit starts afresh on each pass; only a
    // read error, end of stream included, counts as closed.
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
    return FramedStream::readDatagram(udp, seconds, clientUdp);
}

void FakeServer::sendDatagram(const std::string& bytes) {
    udp.send_to(asio::buffer(bytes), clientUdp);
}
