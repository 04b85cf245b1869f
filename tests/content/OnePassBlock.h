#pragma once
#include <string>

// The passes block of a shader fixture with one pass "Main" of the given
// entry points (an empty geometry entry: no geometry stage).
inline std::string onePassBlock(const std::string& vs, const std::string& ps, const std::string& gs = {}) {
    return "passes\n{\n    pass Main\n    {\n        VS: " + vs + "\n" +
           (gs.empty() ? "" : "        GS: " + gs + "\n") + "        PS: " + ps + "\n    }\n}\n";
}
