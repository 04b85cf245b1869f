#pragma once
#include "ui/IChatCommands.h"
#include <functional>
#include <string>

class GameCommands;

// The chat window's and the console's lines run through the game's command
// table, as typed on this machine; the last line is kept for "Repeat Last
// Console Command". Each line and its reply are logged.
class ChatCommandLine : public IChatCommands {
public:
    // The table is looked up for every line (the game may replace it).
    explicit ChatCommandLine(std::function<GameCommands&()> commands) : commands(std::move(commands)) {}

    std::wstring execute(const std::wstring& line, bool fromConsole) override;
    // Runs the last line again; the reply (empty without a last line).
    std::wstring repeatLast();
    const std::wstring& lastLine() const { return last; }

private:
    std::wstring run(const std::wstring& line);

    std::function<GameCommands&()> commands;
    std::wstring last;
};
