#pragma once
#include <stdexcept>
#include <string>

// The binding layer's own error for a value of the wrong type. Method
// callers report it under the name "OOLUA::Type_error".
class ScriptTypeError : public std::runtime_error {
public:
    explicit ScriptTypeError(const std::string& what) : std::runtime_error(what) {}
};
