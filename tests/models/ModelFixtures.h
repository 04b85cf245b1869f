#pragma once
#include <fstream>
#include <sstream>
#include <string>

// A model file of the test's own fixtures folder.
inline std::string fixture(const std::string& name) {
    return std::string(VORRICK_SOURCE_DIR) + "/tests/models/fixtures/" + name;
}

// The whole file; empty when it cannot be read.
inline std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
