#include "scripting/TerrainScript.h"

#include <lua.hpp>

#include <string>

#include "core/DebugOutput.h"

namespace {

// Calls a global with the arguments already pushed above it. Results are
// dropped: left on the stack they would pile up one call after another.
bool callGlobal(lua_State* state, int top, int arguments) {
    const int status = lua_pcall(state, arguments, LUA_MULTRET, 0);
    bool ok = status == 0;
    if (status == LUA_ERRRUN || status == LUA_ERRERR || status == LUA_ERRMEM) {
        const char* text = lua_tostring(state, -1);
        const std::string message = text ? text : (status == LUA_ERRMEM ? "out of memory" : "script error");
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelParsing, ePriorityError, "%s\n",
                                                          message.c_str());
        ok = false;
    }
    lua_settop(state, top);
    return ok;
}

}  // namespace

bool callPlaceBlock(lua_State* state, std::uint8_t material, double number) {
    if (!state) return false;
    const int top = lua_gettop(state);
    lua_getglobal(state, "placeBlock");
    lua_pushinteger(state, material);
    lua_pushnumber(state, number);
    return callGlobal(state, top, 2);
}

bool callRemoveBlock(lua_State* state, double number) {
    if (!state) return false;
    const int top = lua_gettop(state);
    lua_getglobal(state, "removeBlock");
    lua_pushnumber(state, number);
    return callGlobal(state, top, 1);
}
