#pragma once
// The game's TCP framing (header, then body) and its datagrams over blocking
// test sockets on 127.0.0.1, with a deadline on every wait so a fault fails
// a test instead of hanging it.
#include <boost/asio.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>

#include "network/common/MessageHeader.h"

namespace FramedStream {

struct Message {
    int32_t type = 0;
    std::string body;
};

inline bool waitReadable(int fd, double seconds) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
}

inline void sendHeader(boost::asio::ip::tcp::socket& socket, int32_t type, int32_t length) {
    Pallidor::Common::MessageHeader header{type, length};
    unsigned char bytes[Pallidor::Common::MessageHeader::kSize];
    header.encode(bytes);
    boost::asio::write(socket, boost::asio::buffer(bytes, sizeof bytes));
}

inline void send(boost::asio::ip::tcp::socket& socket, int32_t type, const std::string& body) {
    sendHeader(socket, type, static_cast<int32_t>(body.size()));
    if (!body.empty())
        boost::asio::write(socket, boost::asio::buffer(body));
}

// All of size bytes before the deadline; closed is set when the peer has
// closed its end (or the socket failed).
inline bool readExactly(boost::asio::ip::tcp::socket& socket, void* data, size_t size,
                        std::chrono::steady_clock::time_point deadline, bool& closed) {
    size_t done = 0;
    while (done < size) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !waitReadable(socket.native_handle(), left))
            return false;
        boost::system::error_code error;
        const size_t n = socket.read_some(boost::asio::buffer(static_cast<char*>(data) + done, size - done), error);
        if (error) {
            closed = true;
            return false;
        }
        done += n;
    }
    return true;
}

// The next message; none at the deadline or when the peer closed (closed
// is then set). A body length no peer of ours sends throws.
inline std::optional<Message> read(boost::asio::ip::tcp::socket& socket, double seconds, bool& closed) {
    using Pallidor::Common::MessageHeader;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    unsigned char bytes[MessageHeader::kSize];
    if (!readExactly(socket, bytes, sizeof bytes, deadline, closed))
        return std::nullopt;
    const MessageHeader header = MessageHeader::decode(bytes);
    if (header.bodyLength < 0 || header.bodyLength > (64 << 20))
        throw std::runtime_error("the peer sent an implausible body length");
    Message message;
    message.type = header.type;
    message.body.resize(size_t(header.bodyLength));
    if (!message.body.empty() && !readExactly(socket, message.body.data(), message.body.size(), deadline, closed))
        return std::nullopt;
    return message;
}

// One datagram and its sender; none at the deadline.
inline std::optional<std::string> readDatagram(boost::asio::ip::udp::socket& socket, double seconds,
                                               boost::asio::ip::udp::endpoint& from) {
    if (!waitReadable(socket.native_handle(), seconds))
        return std::nullopt;
    std::string bytes(2048, '\0');
    bytes.resize(socket.receive_from(boost::asio::buffer(bytes), from));
    return bytes;
}

}  // namespace FramedStream
