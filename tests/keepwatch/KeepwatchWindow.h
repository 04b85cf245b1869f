#pragma once
// Keepwatch as an operator runs it: the program in a terminal (tmux) on a
// server folder of its own, its screen read and its keys sent.
#include "support/TempFolder.h"

#include <utility>  // before asio, whose coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace keepwatch_window {

namespace fs = std::filesystem;

inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A TCP port on every address whose UDP neighbour is free as well.
inline int freePortPair() {
    namespace ip = boost::asio::ip;
    boost::asio::io_context io;
    for (int attempt = 0; attempt < 50; ++attempt) {
        ip::tcp::acceptor tcp(io, ip::tcp::endpoint(ip::address_v4::any(), 0));
        int port = tcp.local_endpoint().port();
        if (port >= 65535)
            continue;
        ip::udp::socket udp(io, ip::udp::v4());
        boost::system::error_code ec;
        udp.bind(ip::udp::endpoint(ip::address_v4::any(), static_cast<unsigned short>(port + 1)), ec);
        if (!ec)
            return port;
    }
    return 0;
}

// Polls until the condition holds; false once a generous deadline passes.
inline bool pollUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Whether a row of the player pane (the left edge of the screen) shows the name.
inline bool playerPaneShows(const std::string& screen, const std::string& name) {
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(name);
        if (at != std::string::npos && at < 12)
            return true;
    }
    return false;
}

// The program in a detached tmux session on a server of its own.
class TmuxSession {
public:
    TmuxSession(const fs::path& folder, const std::string& program) {
        conf = (folder / "tmux.conf").string();
        std::ofstream(conf) << "set -g default-terminal screen\nset -g status off\n";
        pidFile = folder / "keepwatch.pid";
        statusFile = folder / "keepwatch.status";
        static int made = 0;
        tmux = "tmux -L keepwatch_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++made) + " -f " +
               shellQuoted(conf);
        std::string home = (folder / "home").string();
        ok = std::system((tmux + " new-session -d -s kw -x 120 -y 36 -c " + shellQuoted(folder.string()) +
                          " -e XDG_DATA_HOME=" + shellQuoted(home) + " sh -c " + shellQuoted(kWrapper) + " " +
                          shellQuoted(program))
                             .c_str()) == 0;
    }
    ~TmuxSession() { std::system((tmux + " kill-server >/dev/null 2>&1").c_str()); }

    // The program's own exit status, kept by the wrapper shell (tmux's
    // record of a pane's status is not reliable for a program that exits
    // at once after a signal).
    static constexpr const char* kWrapper =
        "\"$0\" </dev/tty & echo $! > keepwatch.pid; wait $!; echo $? > keepwatch.status";

    int programPid() const {
        std::string text;
        if (!waitForFile(pidFile, text))
            return 0;
        return std::atoi(text.c_str());
    }
    std::optional<std::string> exitStatus() const {
        std::string text;
        if (!waitForFile(statusFile, text))
            return std::nullopt;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    std::string screen() const { return run(tmux + " capture-pane -p -t kw"); }
    void keys(const std::string& k) const { std::system((tmux + " send-keys -t kw " + k).c_str()); }

    bool waitFor(const std::function<bool(const std::string&)>& condition) const {
        return pollUntil([&] { return condition(screen()); });
    }
    static bool waitForFile(const fs::path& file, std::string& text) {
        return pollUntil([&] {
            std::ifstream in(file);
            return std::getline(in, text) && !text.empty();
        });
    }
    bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }
    bool waitForText(const std::string& text) const {
        return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    bool ok = false;
    std::string tmux;
    fs::path pidFile, statusFile;
    std::string conf;
};

// A server folder as scripts/run.sh lays it out (the content beside it, the
// settings on a free port pair); the port, or 0 when none is free.
inline int layServerFolder(const fs::path& folder, const std::string& moreSettings = {}) {
    const int port = freePortPair();
    if (port == 0)
        return 0;
    fs::create_directories(folder / "Config");
    fs::create_directory_symlink(VORRICK_SOURCE_DIR "/Assets", folder / "Assets");
    std::ofstream(folder / "Config/dedicated_server.txt") << "Dedicated Server Config\n{\n\ttcpPort = " << port << "\n"
                                                          << moreSettings << "}\n";
    return port;
}

}  // namespace keepwatch_window
