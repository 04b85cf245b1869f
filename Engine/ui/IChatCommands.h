#pragma once
#include <string>

// The command interpreter behind the chat window and the console: runs one
// line and answers the text to show (empty for none). The game's command
// table implements it.
class IChatCommands {
public:
    virtual ~IChatCommands() = default;
    virtual std::wstring execute(const std::wstring& line, bool fromConsole) = 0;
};
