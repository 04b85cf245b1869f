#pragma once
#include "core/BinaryArchive.h"
#include "support/FramedStream.h"
#include <boost/asio.hpp>
#include <optional>
#include <string>

// A bare protocol client for tests: blocking sockets on 127.0.0.1 with
// deadlines on every read, so a fault fails a test instead of hanging it.
class RawClient {
public:
    using Message = FramedStream::Message;

    explicit RawClient(int tcpPort);

    void sendHeader(int32_t type, int32_t length);
    void sendRaw(int32_t type, const std::string& body);
    template <class T>
    void send(int32_t type, const T& record) {
        sendRaw(type, BinaryArchive::toBytes(record));
    }
    // The next message; none when the connection closed or the deadline passed.
    std::optional<Message> read(double seconds = 5.0);
    // Reads until a message of that type arrives (others are skipped).
    std::optional<Message> readUntil(int32_t type, double seconds = 5.0);
    // True when the server closed the connection (messages still queued are skipped).
    bool closedByServer(double seconds = 5.0);
    bool closed() const { return eof; }

    // Handshake and join as a remote player; returns the id the server gave.
    int32_t join(const std::wstring& name);
    int32_t handshake(const std::wstring& name, const std::wstring& version = L"0.5.3918");

    // UDP from a socket of its own on 127.0.0.1.
    void sendDatagram(const std::string& bytes, int udpPort);
    std::optional<std::string> readDatagram(double seconds = 5.0);

    boost::asio::ip::tcp::endpoint localEndpoint() const { return tcp.local_endpoint(); }
    int32_t id = 0;

private:
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket tcp;
    boost::asio::ip::udp::socket udp;
    bool eof = false;
};
