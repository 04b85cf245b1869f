#include "app/states/ChatCommandLine.h"
#include "app/states/GameCommands.h"
#include "core/DebugOutput.h"

namespace {

// The line and its reply go to the log as well as the window: the chat's
// lines fade within seconds, the log keeps what a command answered.
void logLine(const wchar_t* format, const std::wstring& text) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelUISystem, ePriorityInfo, format, text.c_str());
}

}  // namespace

std::wstring ChatCommandLine::execute(const std::wstring& line, bool) {
    last = line;
    return run(line);
}

std::wstring ChatCommandLine::repeatLast() {
    if (last.empty())
        return {};
    return run(last);
}

std::wstring ChatCommandLine::run(const std::wstring& line) {
    logLine(L"Typed: %s\n", line);
    std::wstring reply;
    commands().execute(reply, line, true);
    if (!reply.empty())
        logLine(L"Reply: %s\n", reply);
    return reply;
}
