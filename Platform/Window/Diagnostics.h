#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The graphics diagnostics run after a failed device start: a fixed program
// with a fixed argument list (no shell), its output written as a report into
// a folder, waited for a bounded time and then stopped.
namespace Diagnostics {
struct Command {
    std::vector<std::string> argv{"glxinfo", "-B"};
    std::string reportName = "glxinfo.txt";
    double timeoutSeconds = 5.0;
};
// 0 when the program started (whatever it then did), else the errno value.
int run(const std::filesystem::path& reportFolder, const Command& command = {});
}
