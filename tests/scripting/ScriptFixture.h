#pragma once
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "support/LogCapture.h"

namespace script_test {

// Runs a chunk protected: "" when it ran, else the interpreter's message.
inline std::string run(lua_State* state, const std::string& code) {
    const int top = lua_gettop(state);
    std::string error;
    if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
        const char* text = lua_tostring(state, -1);
        error = text ? text : "(no message)";
    }
    lua_settop(state, top);
    return error;
}

// Errors raised by methods carry the script position in front.
inline bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline double number(lua_State* state, const char* global) {
    lua_getglobal(state, global);
    const double v = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return v;
}

inline std::string text(lua_State* state, const char* global) {
    lua_getglobal(state, global);
    const char* t = lua_tostring(state, -1);
    std::string v = t ? t : "";
    lua_pop(state, 1);
    return v;
}

// A fresh EngineGlobals record per test.
struct FreshGlobals {
    FreshGlobals() { EngineGlobals::destroyInstance(); }
    ~FreshGlobals() { EngineGlobals::destroyInstance(); }
};

}  // namespace script_test
