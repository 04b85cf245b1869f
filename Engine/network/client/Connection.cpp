/*
 * Opens, connects and closes a client's TCP and UDP sockets. connect starts the work and returns;
 * handleConnect later publishes the outcome through one of two atomic flags that other threads can
 * poll. Errors are collected as codes first and thrown where a step has to report them.
 */
#include "network/client/Connection.h"
#include "core/DebugOutput.h"
#include <boost/asio/connect.hpp>
#include <boost/system/system_error.hpp>

namespace Pallidor::Client {

namespace asio = boost::asio;

namespace {
void connectionInfo(const char* text) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo, "%s", text);
}

void raiseOn(const boost::system::error_code& error, const char* what) {
    if (error)
        throw boost::system::system_error(error, what);
}
}

Connection::Connection(asio::io_context& io) : tcpSock(io), udpSock(io) {
    connectionInfo("Creating Socket\n");
}

void Connection::connect(const tcp::resolver::results_type& endpoints) {
    connectionInfo("Opening UDP Socket to server...\n");
    boost::system::error_code error;
    udpSock.open(udp::v4(), error);
    // Raised outside the try block, so this failure reaches the caller, while a failing bind below
    // is caught and logged.
    raiseOn(error, "open");
    try {
        udpSock.bind(udp::endpoint(asio::ip::address_v4::any(), 0));
        connectionInfo("Connecting to Socket...\n");
        // The handler's copy keeps the connection alive until the connect completes. The object
        // must already be owned by a shared_ptr, or shared_from_this throws.
        auto self = shared_from_this();
        asio::async_connect(tcpSock, endpoints, [self](const boost::system::error_code& e, const tcp::endpoint&) {
            self->handleConnect(e);
        });
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityInfo,
                                                          "[EXCEPTION] - %s\n", e.what());
    }
}

void Connection::handleConnect(const boost::system::error_code& error) {
    if (error) {
        connectFailed.store(true, std::memory_order_release);
        return;
    }
    // Small game messages go out at once instead of waiting to fill a segment.
    boost::system::error_code ignored;
    tcpSock.set_option(tcp::no_delay(true), ignored);
    connectionInfo("Connection established\n");
    // Stored last with release order, so a thread that reads true through isConnected also sees
    // the socket setup done before it.
    connected.store(true, std::memory_order_release);
}

void Connection::cancel() {
    connectionInfo("Canceling Pending IO...\n");
    boost::system::error_code error;
    if (tcpSock.is_open())
        tcpSock.cancel(error);
    raiseOn(error, "cancel");
    if (udpSock.is_open())
        udpSock.cancel(error);
    raiseOn(error, "cancel");
}

void Connection::disconnect() {
    connectionInfo("Disconnecting Socket\n");
    // Returns the shutdown error and closes the socket regardless; the close uses its own error
    // code so it cannot overwrite that result. A socket that is not open returns no error, so a
    // repeated disconnect throws nothing for it.
    auto shutAndClose = [](auto& socket) {
        boost::system::error_code error;
        if (!socket.is_open())
            return error;
        socket.shutdown(std::remove_reference_t<decltype(socket)>::shutdown_both, error);
        // A socket the peer already dropped, or that never connected, is
        // not an error to the one closing it.
        if (error == asio::error::not_connected)
            error.clear();
        boost::system::error_code ignored;
        socket.close(ignored);
        return error;
    };
    // Cleared before the sockets go down, so isConnected already reports false while they are
    // being closed.
    connected.store(false, std::memory_order_release);
    // Both sockets close whatever the first one reports.
    boost::system::error_code tcpError = shutAndClose(tcpSock);
    boost::system::error_code udpError = shutAndClose(udpSock);
    // Thrown only after both sockets are closed; if both shutdowns failed, the TCP error is the
    // one the caller gets.
    raiseOn(tcpError, "shutdown");
    raiseOn(udpError, "shutdown");
}

}
