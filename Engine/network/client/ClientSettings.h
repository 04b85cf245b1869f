#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Pallidor::Client {

// What the client sends about its player and, when it hosts, its world. The
// playing state fills it from the user configuration and its own world
// before connecting; the network thread reads it after the handshake.
struct ClientSettings {
    // Sent as it stands in the handshake and the world data.
    std::wstring playerName;
    int32_t gameMode = 0;
    int32_t minPlayers = 1;

    // The hosted world (mode 2 only).
    int32_t worldSeed = 0;
    std::wstring saveFile;
    std::wstring generatorName;
    int32_t generatorVersion = 0;
    int32_t worldSize = 0;

    // A header announcing a longer (or negative) body ends the read loop:
    // the stream cannot be trusted past it.
    size_t maxBodyBytes = size_t(64) << 20;
};

}
