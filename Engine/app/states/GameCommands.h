#pragma once
#include "core/System.h"
#include <map>
#include <string>
#include <vector>

class GameConfig;
class ICommandHost;
namespace Pallidor::Common {
struct GenericPacket;
}

// The interpreter of the lines typed into the chat window and the console,
// and of the command lines the server sends. A line whose first word holds
// "/" is a command; anything else is chat. Main thread only.
class GameCommands : public System {
public:
    // Characters of a line that are interpreted; the rest is cut.
    static constexpr size_t kLineChars = 1031;
    // Characters of a formatted reply or help line.
    static constexpr size_t kReplyChars = 255;

    // Reads the help texts from the file (an empty path skips it); a file
    // that cannot be read leaves "/help" empty.
    explicit GameCommands(const std::wstring& helpFile);
    ~GameCommands() override = default;

    // Runs one line. `typedLocally` is false for lines from the server: they
    // pass the operator gate and "/time" and "/announce" are not sent back.
    void execute(std::wstring& reply, const std::wstring& line, bool typedLocally);
    // A command line relayed in a generic packet: run only when the server
    // sent it itself or it is one of the few harmless ones; false when
    // refused. The reply is dropped.
    bool executeRelayed(const Pallidor::Common::GenericPacket& packet);

    void setHost(ICommandHost* commandHost) { host = commandHost; }
    void setConfig(GameConfig* gameConfig) { config = gameConfig; }
    const std::map<std::wstring, std::wstring>& helpTexts() const { return help; }

    // Splits at blanks and line feeds; a word holding a double quote opens
    // an argument that runs to the next quote, given without the quotes.
    static std::vector<std::wstring> splitLine(const std::wstring& line);

    virtual void onCommand(const std::wstring& name, const std::wstring& text);

private:
    void run(std::wstring& reply, const std::wstring& line, const std::vector<std::wstring>& words, bool typedLocally);

    std::map<std::wstring, std::wstring> help;
    ICommandHost* host = nullptr;
    GameConfig* config = nullptr;
};
