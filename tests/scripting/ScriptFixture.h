#pragma once
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"

namespace script_test {

// Log lines, captured on the test thread.
struct LogCapture {
    LogCapture() {
        DebugOutput::getInstance()->setOwnerThread();
        DebugOutput::getInstance()->setDebuggerSink([this](const std::wstring& line) { lines.push_back(line); });
    }
    ~LogCapture() { DebugOutput::getInstance()->setDebuggerSink(nullptr); }
    int count(const std::wstring& text) const {
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; }));
    }
    bool contains(const std::wstring& text) const { return count(text) > 0; }
    std::vector<std::wstring> lines;
};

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
