#pragma once
#include "core/BinaryArchive.h"
#include "support/FramedStream.h"
#include <boost/asio.hpp>
#include <optional>
#include <string>

// A scripted server for one client: blocking sockets on 127.0.0.1 with a
// deadline on every wait, so a fault fails a test instead of hanging it.
class FakeServer {
public:
    using Message = FramedStream::Message;

    FakeServer();

    int tcpPort() const { return acceptor.local_endpoint().port(); }
    int udpPort() const { return udp.local_endpoint().port(); }

    bool accept(double seconds = 5.0);
    void sendRaw(int32_t type, const std::string& body);
    void sendHeader(int32_t type, int32_t length);
    template <class... T>
    void send(int32_t type, const T&... records) {
        sendRaw(type, BinaryArchive::toBytes(records...));
    }
    // The next message; none at the deadline or when the client closed.
    std::optional<Message> read(double seconds = 5.0);
    // True once the client has closed its end.
    bool closedByClient(double seconds = 5.0);
    void closeClient();

    // Datagrams from the server's UDP socket; the client's endpoint is the
    // sender of the last datagram read.
    std::optional<std::string> readDatagram(double seconds = 5.0);
    void sendDatagram(const std::string& bytes);
    boost::asio::ip::udp::endpoint clientUdp;

private:
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::ip::tcp::socket peer;
    boost::asio::ip::udp::socket udp;
};
