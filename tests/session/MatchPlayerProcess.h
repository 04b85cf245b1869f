#pragma once
// The match player program (MatchPlayer.cpp) as a child of the test: a
// second game joining a server as a named player, its commands written and
// its reports read as they come, never waited for here (the test's own game
// keeps running its frames between two reads). Its log goes to a file.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class MatchPlayerProcess {
public:
    MatchPlayerProcess(const std::string& program, const std::string& name, int port,
                       const std::filesystem::path& logFile)
        : logFile(logFile) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        const std::string portText = std::to_string(port);
        pid = fork();
        if (pid == 0) {
            const int err = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(ends[1], STDIN_FILENO);
            dup2(ends[1], STDOUT_FILENO);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
            execl(program.c_str(), program.c_str(), name.c_str(), portText.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        channel = ends[0];
        fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
    }
    ~MatchPlayerProcess() {
        if (pid > 0 && !hasExited()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (channel >= 0)
            close(channel);
    }
    MatchPlayerProcess(const MatchPlayerProcess&) = delete;
    MatchPlayerProcess& operator=(const MatchPlayerProcess&) = delete;

    bool started() const { return pid > 0 && channel >= 0; }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (channel >= 0)
            ::send(channel, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // The reports that have come, read without waiting.
    void drain() {
        char buffer[4096];
        ssize_t n;
        while (channel >= 0 && (n = recv(channel, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            partial.append(buffer, size_t(n));
            for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
                lines.push_back(partial.substr(0, end));
                partial.erase(0, end + 1);
            }
        }
    }
    // Where the reports stand now: a later look starts there.
    size_t mark() const { return lines.size(); }
    bool saw(const std::string& line, size_t from = 0) const {
        return std::find(lines.begin() + long(std::min(from, lines.size())), lines.end(), line) != lines.end();
    }
    bool sawStart(const std::string& prefix, size_t from = 0) const {
        return std::any_of(lines.begin() + long(std::min(from, lines.size())), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    // The reports and the log, for a failure's message.
    std::string text() const {
        std::string out = "-- reports:\n";
        for (const std::string& l : lines)
            out += l + "\n";
        std::ifstream in(logFile);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (log.size() > 20000)
            log = "..." + log.substr(log.size() - 20000);
        return out + "-- log:\n" + log;
    }
    // The exit code once it ended (128 + the signal when killed), else -1.
    int exitCode() {
        hasExited();
        return code;
    }

    std::vector<std::string> lines;

private:
    bool hasExited() {
        int status = 0;
        if (pid > 0 && code == -1 && waitpid(pid, &status, WNOHANG) == pid)
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code != -1;
    }

    std::filesystem::path logFile;
    pid_t pid = -1;
    int channel = -1;
    int code = -1;
    std::string partial;
};
