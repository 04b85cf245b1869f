#pragma once
#include <cstdint>

struct lua_State;

// The two script functions through which block edits are made ("placeBlock"
// with a material id and a number, "removeBlock" with a number). A script
// error is logged and becomes false; the script stack is left as it was.
bool callPlaceBlock(lua_State* state, std::uint8_t material, double number);
bool callRemoveBlock(lua_State* state, double number);
