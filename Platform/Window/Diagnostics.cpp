/*
 * Runs a program without a shell, its output going to a report file, and blocks the caller until
 * it ends or the time is up. Only a failed start gives a nonzero result; a timeout, an exit code
 * other than 127 or a failed wait gives 0.
 */
#include "Platform/Window/Diagnostics.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Diagnostics {
int run(const std::filesystem::path& reportFolder, const Command& command) {
    if (command.argv.empty())
        return EINVAL;
    std::error_code ec;
    std::filesystem::create_directories(reportFolder, ec);
    const std::string report = (reportFolder / command.reportName).string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to come after the open of the report, as the actions run in the order added; errors then
    // land in the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // These pointers borrow the strings of command.argv, and the list must end in a null.
    std::vector<char*> argv;
    for (const auto& a : command.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return rc;

    // A missing program makes the child exit 127 at once on some libcs: that
    // still counts as a start failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(command.timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0)
            return 0;
        // Checked about every 20 ms, so the limit can be overrun slightly. The second waitpid
        // reaps the killed child, which would otherwise stay a zombie.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return ENOENT;
    return 0;
}
}
