/*
 * Turns the current call stack into a text file with one line per frame that has a name, a source
 * file and a line number. Frames keep their index from the trace, so gaps in the numbering show
 * where some were skipped.
 */
#include "core/CrashLog.h"
#include "core/StringUtils.h"
#include "core/FileSystem.h"

#include <boost/stacktrace.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

void writeCrashLog(const std::wstring& fileName) {
    std::string text;
    // Skip this function's own frame; at most 25 frames.
    boost::stacktrace::stacktrace trace(1, 25);
    for (size_t i = 0; i < trace.size(); ++i) {
        const boost::stacktrace::frame& f = trace[i];
        std::string name = f.name();
        std::string file = f.source_file();
        size_t line = f.source_line();
        if (name.empty() || file.empty() || line == 0)
            continue;
        // Keeps a very long name from pushing the file and line out of buf.
        if (name.size() > 1024)
            name.resize(1024);
        std::string base = std::filesystem::path(file).filename().string();
        char buf[1200];
        std::snprintf(buf, sizeof buf, "# %zu %-45s %-30s %-8s%zu\n", i, name.c_str(), base.c_str(), "Line: ", line);
        text += buf;
    }
    std::string bytes = "\xEF\xBB\xBF" + text;
    FileSystem::writeFileAtomic(std::filesystem::path(toNarrow(fileName)), bytes);
}
