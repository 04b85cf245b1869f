#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <memory>

namespace Pallidor::Client {

// The client's two sockets to one server. Shared between the client and the
// completions it has pending, so a late completion never meets a freed
// socket. Socket operations other than the client's synchronous sends run on
// the client's network thread.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using tcp = boost::asio::ip::tcp;
    using udp = boost::asio::ip::udp;

    explicit Connection(boost::asio::io_context& io);

    // Opens and binds the UDP socket (0.0.0.0, any port) and starts the TCP
    // connect over the endpoints. Opening the UDP socket throws
    // system_error("open"); other failures are logged.
    void connect(const tcp::resolver::results_type& endpoints);
    void handleConnect(const boost::system::error_code& error);
    // Cancels pending operations on both sockets; system_error("cancel").
    void cancel();
    // Shuts both sockets down and closes them; system_error("shutdown").
    // A socket that never connected (or is closed) has nothing to shut down.
    void disconnect();

    bool isConnected() const { return connected.load(std::memory_order_acquire); }
    // The connect completed with an error (the lobby's time-out still rules).
    bool hasConnectFailed() const { return connectFailed.load(std::memory_order_acquire); }

    tcp::socket& tcpSocket() { return tcpSock; }
    udp::socket& udpSocket() { return udpSock; }

private:
    tcp::socket tcpSock;
    udp::socket udpSock;
    std::atomic<bool> connected{false};
    std::atomic<bool> connectFailed{false};
};

}
