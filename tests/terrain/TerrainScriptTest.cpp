/*
 * Runs callPlaceBlock and callRemoveBlock against a real Lua state whose functions each test
 * defines from source text. The script functions store their arguments in globals, which the test
 * reads back after the calls. The stack height is compared at the end, since a result or error
 * message left behind would pile up on the caller's stack.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include "TerrainFixtures.h"
#include "scripting/TerrainScript.h"

using namespace terrain_test;

namespace {

struct Script {
    explicit Script(const char* source) : state(luaL_newstate()) {
        luaL_openlibs(state);
        EXPECT_EQ(luaL_dostring(state, source), 0);
    }
    ~Script() { lua_close(state); }
    // Pops what it read, so it can be used between stack checks without shifting them. A global
    // that is missing or not convertible to a number reads as 0.
    double global(const char* name) {
        lua_getglobal(state, name);
        const double v = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return v;
    }
    lua_State* state;
};

}  // namespace

TEST(TerrainScript, BlockCallsPassTheirArgumentsAndLeaveTheStackAsItWas) {
    Script script(
        "function placeBlock(material, n) lastMaterial = material; lastNumber = n; return 1, 2, 3 end\n"
        "function removeBlock(n) removed = n; return true end\n");
    lua_pushnumber(script.state, 99);  // something of the caller's
    for (int i = 0; i < 40; ++i) {     // far more calls than the stack has room for results
        ASSERT_TRUE(callPlaceBlock(script.state, 255, 0.0));
        ASSERT_TRUE(callRemoveBlock(script.state, 7.0));
    }
    EXPECT_EQ(lua_gettop(script.state), 1);
    EXPECT_EQ(script.global("lastMaterial"), 255.0);
    EXPECT_EQ(script.global("lastNumber"), 0.0);
    EXPECT_EQ(script.global("removed"), 7.0);
}

TEST(TerrainScript, ScriptErrorsAreLoggedAndBecomeFalse) {
    LogCapture log;
    Script script("function placeBlock(material, n) error('no room for ' .. material) end\n");
    EXPECT_FALSE(callPlaceBlock(script.state, 12, 0.0));
    EXPECT_TRUE(log.contains(L"no room for 12"));
    EXPECT_FALSE(callRemoveBlock(script.state, 0.0));  // not defined
    EXPECT_TRUE(log.contains(L"attempt to call a nil value"));
    EXPECT_EQ(lua_gettop(script.state), 0);
    EXPECT_FALSE(callRemoveBlock(nullptr, 0.0));
}
