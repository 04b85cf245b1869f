#pragma once
// An X server of a test's own, for tests that send input or move the
// pointer: on a display shared with other tests their windows and moves
// would get in the way.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// An X server of the test's own (Xvfb), so window tests run side by side:
// each finds its windows, and sends its input, on its own screen.
class OwnDisplay {
public:
    OwnDisplay() = default;
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    ~OwnDisplay() { stop(); }

    static bool available() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

    // Starts the server and waits until it says which display it took.
    bool start(double seconds) {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // Gone with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        // The server writes its display number and a newline once it takes connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (number.find('\n') == std::string::npos && number.size() < 16) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fds[0], POLLIN, 0};
            const int r = poll(&p, 1, int(left.count()));
            if (r < 0 && errno == EINTR)
                continue;
            char c[16];
            const ssize_t n = r > 0 ? read(fds[0], c, sizeof(c)) : 0;
            if (n <= 0)
                break;
            number.append(c, size_t(n));
        }
        close(fds[0]);
        const size_t end = number.find('\n');
        if (end == 0 || end == std::string::npos || number.find_first_not_of("0123456789") != end) {
            stop();
            return false;
        }
        name = ":" + number.substr(0, end);
        return true;
    }
    void stop() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        // It ends at once on the signal; a hung one is killed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            poll(nullptr, 0, 20);
        }
        pid = -1;
    }

    pid_t pid = -1;
    std::string name;  // as DISPLAY takes it
};
