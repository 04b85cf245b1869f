/*
 * Turns block edits into calls of two global script functions, widening the material id to an int
 * on the way.
 */
#include "scripting/TerrainScript.h"

#include "scripting/ScriptingEngine.h"

bool callPlaceBlock(lua_State* state, std::uint8_t material, double number) {
    return callScriptFunction(state, "placeBlock", {static_cast<int>(material), number});
}

bool callRemoveBlock(lua_State* state, double number) {
    return callScriptFunction(state, "removeBlock", {number});
}
