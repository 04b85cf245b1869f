/*
 * Runs the shader compiler as a child process and exchanges framed messages with it over a socket
 * pair that serves as the child's standard input and output. compile starts the child when no
 * descriptor is open, then exchange sends the request and collects the answer under one deadline.
 * Each failure in exchange goes through stop, which closes the socket, reaps the child and resets
 * fd and pid, so the next compile starts a new one. start, stop and exchange expect the caller to
 * hold the mutex.
 */
#include "Platform/GL/HlslCompileServer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gpu {

namespace {
constexpr const char* kProgramName = "vorrick-hlslc";
// A frame is a 4-byte little-endian length and that many bytes.
constexpr uint32_t kMaxAnswer = 256u << 20;

// readlink adds no terminating zero, so the string is built from the returned length. A program at
// /opt/app/tool gives /opt/app/vorrick-hlslc. If the link cannot be read, the bare name remains,
// and posix_spawn resolves it against the working directory, not PATH.
std::string besideThisProgram() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return kProgramName;
    std::string path(self, size_t(n));
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + kProgramName;
}

// A payload of 300 bytes (0x012C) is preceded by the bytes 2C 01 00 00.
std::string frame(const std::string& payload) {
    std::string out;
    uint32_t n = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        out += char((n >> (8 * i)) & 0xFF);
    return out + payload;
}
}  // namespace

HlslCompileServer& HlslCompileServer::instance() {
    static HlslCompileServer server;
    return server;
}

HlslCompileServer::HlslCompileServer() {
    const char* env = std::getenv("VORRICK_HLSLC");
    // A variable that is set but empty counts as unset.
    programPath = env && *env ? env : besideThisProgram();
}

HlslCompileServer::~HlslCompileServer() {
    std::lock_guard<std::mutex> lock(mutex);
    // Closing the socket ends the server's loop; it exits by itself.
    stop(false);
}

// Waits for a compile in progress, since both take the mutex. The running child is killed because
// it would otherwise go on serving requests with the old program.
void HlslCompileServer::setProgram(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    programPath = path;
    stop(true);
}

void HlslCompileServer::setTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> lock(mutex);
    timeLimit = limit;
}

std::string HlslCompileServer::program() {
    std::lock_guard<std::mutex> lock(mutex);
    return programPath;
}

bool HlslCompileServer::start(std::string& failure) {
    int fds[2];
    // Close-on-exec keeps the engine's end out of the child; a copy there would stop the child
    // from ever seeing the end of its input. The duplicates made on 0 and 1 do not inherit the
    // flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        failure = std::string("no socket for the shader compiler: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string path = programPath;
    char* argv[] = {path.data(), nullptr};
    pid_t child = -1;
    int rc = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept this end open, recv would not report the end of the stream after the
    // child died.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        failure = "the shader compiler '" + path + "' could not be started: " + std::strerror(rc);
        return false;
    }
    // Blocking calls could outlast the deadline, so waiting is left to poll in exchange.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid = child;
    fd = fds[0];
    return true;
}

std::string HlslCompileServer::stop(bool kill) {
    // The socket must close before the wait: without a kill, the child leaves its loop only when
    // its input ends, and waitpid would otherwise block for good.
    if (fd >= 0)
        close(fd);
    fd = -1;
    if (pid <= 0)
        return {};
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid = -1;
    if (r < 0)
        return "the shader compiler ended";
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        return "the shader compiler crashed (signal " + std::to_string(sig) + ", " + strsignal(sig) + ")";
    }
    return "the shader compiler stopped (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

// Sends and receives in the same loop, so neither side stalls on a full socket buffer. in grows
// until it holds the header and n payload bytes: for n = 300 the answer is complete at 304.
bool HlslCompileServer::exchange(const std::string& request, std::string& answer, std::string& failure) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    std::string out = frame(request);
    size_t sent = 0;
    std::string in;
    for (;;) {
        size_t need = 4;
        if (in.size() >= 4) {
            uint32_t n = 0;
            for (int i = 0; i < 4; ++i)
                n |= uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
            if (n > kMaxAnswer) {
                failure = stop(true) + " after sending an answer too large to read";
                return false;
            }
            need = 4 + size_t(n);
            if (in.size() >= need) {
                answer = in.substr(4, n);
                return true;
            }
        }
        // The cast cuts down to whole milliseconds, so a remainder below one already counts as a
        // timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            stop(true);
            failure = "the shader compiler did not finish within " + std::to_string(timeLimit.count()) +
                      " ms and was stopped";
            return false;
        }
        // POLLOUT is asked for only while bytes remain to be sent; a writable socket would
        // otherwise wake poll at once and spin the loop.
        pollfd p{fd, short(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
        int ready = poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR) {
            failure = stop(true);
            return false;
        }
        if (ready <= 0)
            continue;
        if ((p.revents & POLLOUT) && sent < out.size()) {
            // With MSG_NOSIGNAL a vanished child shows up as an EPIPE error instead of a SIGPIPE
            // that would end the engine.
            ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                failure = stop(false);
                return false;
            }
        }
        // A hang-up is read too, since an answer sent just before the exit may still be in the
        // socket; recv returns 0 only after that.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n > 0) {
                in.append(buffer, size_t(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The server's end closed: it is gone or going.
                failure = stop(false);
                return false;
            }
        }
    }
}

bool HlslCompileServer::compile(const HlslWire::Request& request, HlslWire::Answer& answer, std::string& failure) {
    std::lock_guard<std::mutex> lock(mutex);
    if (fd < 0 && !start(failure))
        return false;
    std::string bytes;
    if (!exchange(HlslWire::encode(request), bytes, failure))
        return false;
    if (!HlslWire::decode(bytes, answer)) {
        stop(true);
        failure = "the shader compiler sent an answer that could not be read";
        return false;
    }
    return true;
}

}  // namespace gpu
