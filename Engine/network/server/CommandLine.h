#pragma once
#include <string>
#include <vector>

namespace Pallidor::Server {

// A chat command line cut into its command word (lowercased) and arguments.
// Words are separated by blanks and newlines; an argument that opens a double
// quote runs on to the closing one, and quotes are dropped from arguments.
class CommandLine {
public:
    // Lines of this many UTF-16 code units or more are not parsed.
    static constexpr size_t kMaxUnits = 256;

    // False when the line is too long or holds no word.
    bool parse(const std::wstring& text);

    std::wstring command;
    std::vector<std::wstring> arguments;
};

}
