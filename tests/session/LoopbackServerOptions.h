#pragma once
#include "Keepwatch/ServerController.h"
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
