#pragma once
#include "network/client/ClientSettings.h"
#include "network/client/Vessan.h"
#include <string>

// A second player without a game around it: the protocol client alone,
// joining a server on loopback under a name.
struct BareClient {
    // Starts connecting; `handshake` follows once it is connected.
    static void connect(Pallidor::Client::Vessan& client, const std::wstring& name, int tcpPort, int udpPort) {
        Pallidor::Client::ClientSettings settings;
        settings.playerName = name;
        client.setSettings(settings);
        client.setMode(Pallidor::Client::Vessan::kModeMultiplayer);
        client.startNetworkThreads();
        client.connect("127.0.0.1", std::to_string(tcpPort), std::to_string(udpPort));
    }
    static void handshake(Pallidor::Client::Vessan& client) {
        client.readHeader();
        client.MakeReadyForUDP();
        client.sendHandshake();
    }
};
