#include "app/states/ChatCommandLine.h"
#include "app/states/GameCommands.h"

std::wstring ChatCommandLine::execute(const std::wstring& line, bool) {
    last = line;
    std::wstring reply;
    commands().execute(reply, line, true);
    return reply;
}

std::wstring ChatCommandLine::repeatLast() {
    if (last.empty())
        return {};
    std::wstring reply;
    commands().execute(reply, last, true);
    return reply;
}
