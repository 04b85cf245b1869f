#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "Platform/GL/HlslWire.h"

namespace gpu {

// The engine's side of the compile server: a child process running the
// program "vorrick-hlslc" (next to this executable, or $VORRICK_HLSLC) that
// compiles one request at a time. A crash, an exit or a request that runs
// over the time limit ends that compile with a message; the next request
// starts a new server. One request at a time per process.
class HlslCompileServer {
public:
    static HlslCompileServer& instance();
    ~HlslCompileServer();

    // False with a message in failure when the server could not be started,
    // stopped, crashed or ran out of time; answer then holds nothing.
    bool compile(const HlslWire::Request& request, HlslWire::Answer& answer, std::string& failure);

    // Tests point these elsewhere; the program path applies from the next start.
    void setProgram(const std::string& path);
    void setTimeLimit(std::chrono::milliseconds limit);
    std::string program();

private:
    HlslCompileServer();
    bool start(std::string& failure);
    // Kills (when asked) and reaps the server; describes how it ended.
    std::string stop(bool kill);
    bool exchange(const std::string& request, std::string& answer, std::string& failure);

    std::mutex mutex;
    std::string programPath;
    std::chrono::milliseconds timeLimit{30000};
    pid_t pid = -1;
    int fd = -1;
};

}  // namespace gpu
