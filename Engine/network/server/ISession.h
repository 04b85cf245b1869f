#pragma once
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Pallidor::Server {

// A message body shared by every session it is sent to: encoded once per
// relay, not once per receiver.
using SharedBytes = std::shared_ptr<const std::string>;

// What the session manager needs of one connected client. The server's
// sessions implement it over their socket; tests use a recording fake.
class ISession {
public:
    virtual ~ISession() = default;

    virtual int32_t getId() const = 0;
    // Fixed when the handshake is accepted; empty before.
    virtual std::wstring getName() const = 0;
    virtual boost::asio::ip::address getPeerAddress() const = 0;

    // Arms the first read (the manager calls it on registration).
    virtual void start() = 0;
    // Queues one TCP message (header added by the session). Never blocks:
    // a session whose queue passes its byte cap closes itself later.
    virtual void send(int32_t messageType, const SharedBytes& body) = 0;
    // One datagram to the client's UDP endpoint; nothing while unknown.
    virtual void sendDatagram(const SharedBytes& bytes) = 0;

    virtual std::optional<boost::asio::ip::udp::endpoint> getUdpEndpoint() const = 0;
    virtual void setUdpEndpoint(const boost::asio::ip::udp::endpoint& endpoint) = 0;
    virtual void clearUdpEndpoint() = 0;

    // Kick and ban: the session closes once what is queued has been sent.
    virtual void closeAfterSending() = 0;
    // Ends the session from the server's side: stores the players' data
    // outside match mode, then removes it from the manager.
    virtual void close() = 0;
    // Called by the manager when it removes the session: stop all I/O.
    virtual void cancel() = 0;
};

}
