/*
 * Lets server tests see what a client would receive without opening a socket: the session stores
 * each message and datagram it is given, and the test reads them back, raw or decoded. Flags note
 * which lifecycle calls arrived. Closing goes back through the manager, which therefore has to
 * outlive its sessions.
 */
#pragma once
#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "network/common/GenericPacket.h"
#include "network/server/ISession.h"
#include "network/server/SessionManager.h"
#include "support/LogCapture.h"
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A session that records what the manager sends it.
class FakeSession : public Pallidor::Server::ISession, public std::enable_shared_from_this<FakeSession> {
public:
    struct Message {
        int32_t type;
        std::string body;
    };

    FakeSession(Pallidor::Server::SessionManager& manager, int32_t id, std::wstring name)
        : manager(manager), id(id), name(std::move(name)) {}

    int32_t getId() const override { return id; }
    std::wstring getName() const override { return name; }
    boost::asio::ip::address getPeerAddress() const override { return boost::asio::ip::make_address("127.0.0.1"); }
    void start() override { started = true; }
    void send(int32_t type, const Pallidor::Server::SharedBytes& body) override { messages.push_back({type, *body}); }
    // Dropped while no endpoint is set, so an empty datagram list can mean either that nothing was
    // sent or that the address was still unknown.
    void sendDatagram(const Pallidor::Server::SharedBytes& bytes) override {
        if (endpoint)
            datagrams.push_back(*bytes);
    }
    std::optional<boost::asio::ip::udp::endpoint> getUdpEndpoint() const override { return endpoint; }
    void setUdpEndpoint(const boost::asio::ip::udp::endpoint& e) override { endpoint = e; }
    void clearUdpEndpoint() override { endpoint.reset(); }
    void closeAfterSending() override { closingAfterSend = true; }
    // shared_from_this needs an owning shared_ptr, so create sessions with make_shared; one on the
    // stack would throw here.
    void close() override { manager.removeSession(shared_from_this()); }
    void cancel() override { cancelled = true; }

    // Messages of one type, decoded.
    template <class T>
    std::vector<T> received(int32_t type) const {
        // Decoded anew on each call and kept in order of arrival, so back() is the latest message
        // of that type.
        std::vector<T> out;
        for (const Message& m : messages)
            if (m.type == type) {
                T value;
                BinaryArchive::fromBytes(m.body, value);
                out.push_back(value);
            }
        return out;
    }
    // For messages whose body is bare text, such as the id "2" in a connect notice, which need no
    // decoding.
    std::vector<std::string> bodiesOf(int32_t type) const {
        std::vector<std::string> out;
        for (const Message& m : messages)
            if (m.type == type)
                out.push_back(m.body);
        return out;
    }

    Pallidor::Server::SessionManager& manager;
    int32_t id;
    std::wstring name;
    std::vector<Message> messages;
    std::vector<std::string> datagrams;
    std::optional<boost::asio::ip::udp::endpoint> endpoint;
    bool started = false;
    bool closingAfterSend = false;
    bool cancelled = false;
};

inline Pallidor::Common::GenericPacket makePacket(uint8_t type, int32_t source, const std::wstring& text = L"") {
    Pallidor::Common::GenericPacket p;
    p.type = type;
    p.sourceId = source;
    p.text = text;
    return p;
}
