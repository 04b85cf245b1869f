#pragma once
#include "Keepwatch/ServerController.h"
#include "app/session/PlayingSession.h"
#include "network/server/VessanCore.h"
#include "keepwatch/TempServerHome.h"
#include <functional>
#include <string>

// The dedicated server's controller on free loopback ports, its files in the
// test's own home and its content where the test says.
inline ServerController::Options loopbackServerOptions(const TempServerHome& home,
                                                       std::function<std::wstring(const std::wstring&)> assets) {
    ServerController::Options options;
    options.adjustServer = [&home, assets = std::move(assets)](int& port, Pallidor::Server::ServerSettings& s) {
        port = 0;
        s.udpPort = 0;
        s.listenAddress = "127.0.0.1";
        s.timeFilePath = (home.path() / "no-timedata.txt").wstring();
        s.assetResolver = assets;
    };
    return options;
}

// A session that joins that server as `name`, with a few build threads.
inline PlayingSession::Settings joinSettings(const Pallidor::Server::VessanCore& core, const std::wstring& name) {
    PlayingSession::Settings settings;
    settings.mode = PlayingSession::Mode::Join;
    settings.playerName = name;
    settings.address = "127.0.0.1";
    settings.tcpPort = core.getTcpPort();
    settings.udpPort = core.getUdpPort();
    settings.workerCount = 3;
    return settings;
}
