#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace Pallidor::Server {

// Limits and places of a server core. The defaults serve the game; tests
// use ephemeral ports and their own folders.
struct ServerSettings {
    // -1: the game port + 1; 0: any free port (tests).
    int udpPort = -1;
    // Where the acceptor listens. A core started without accepting other
    // players (single-player) always listens on the loopback address.
    std::string listenAddress = "0.0.0.0";

    // Bodies longer than this (or negative) close the session.
    size_t maxBodyBytes = size_t(1) << 20;
    // Before the handshake only a handshake may come, and it is small.
    size_t maxHandshakeBodyBytes = 4096;
    // Bytes queued for a client that does not read; past it, it is dropped.
    size_t maxQueuedBytes = size_t(32) << 20;
    // TCP messages a client may send in one second before it is dropped.
    int maxMessagesPerSecond = 400;
    // Player updates per second and client; more are dropped.
    int maxDatagramsPerSecond = 100;
    // Connections that have not shaken hands yet, in all and from one
    // address. Past either, a newcomer takes the place of the oldest that has
    // sent nothing yet. When all of them have spoken, a newcomer from the
    // crowded address takes the place of that address's oldest; past the
    // server-wide cap only a newcomer that has spoken does, a silent one is
    // closed.
    size_t maxPendingHandshakes = 16;
    size_t maxPendingPerAddress = 4;
    // A connection must send its first bytes within this, and its whole
    // handshake within the next. A client sends its handshake on the first
    // frame after its connection is up, and a client drawing at under a frame
    // a second must still get in: the wait covers the lobby's own 8 s for a
    // connection (silent connections are held in check by the caps above).
    double firstByteTimeoutSeconds = 10.0;
    double handshakeTimeoutSeconds = 5.0;

    // An in-process host's world is set up by its own client after the
    // acceptor opens: a player who asks to join before that waits for it,
    // or it would get a world without its seed, mode and players required.
    bool waitsForHostSetup = false;

    // Empty: "Data/timedata.txt" through the asset folders.
    std::wstring timeFilePath;
    // Empty: the per-user save folder of the user configuration. Worlds named
    // by a client must lie inside it.
    std::wstring saveFolder;
    // Empty: the asset folders of the user configuration.
    std::function<std::wstring(const std::wstring&)> assetResolver;
};

}
