// Script call figures: a bound engine method called from Lua, a Lua function
// called from C++ by name, and the shipped placeBlock/removeBlock on a real
// one-cell terrain (the chunk copy, the script's voxel edits and the write
// back; the re-contour of the next frame is measured apart).
#include <chrono>
#include <cstdio>

#include "OneCellWorld.h"

using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    script_test::OneCellWorld world;
    DebugOutput::getInstance()->setDebuggerSink([](const std::wstring&) {});
    lua_State* L = world.engine->state();

    // 1. A bound method from Lua: VoxelWrapper:getMaterial in a Lua loop.
    const int methodCalls = 2000000;
    luaL_dostring(L,
                  "w = VoxelWrapper.new(); w:setMaterial(7)\n"
                  "function spin(n) local s = 0; for i = 1, n do s = s + w:getMaterial() end; return s end\n"
                  "function empty(n) local s = 0; for i = 1, n do s = s + 7 end; return s end");
    auto run = [&](const char* fn, int n) {
        lua_getglobal(L, fn);
        lua_pushinteger(L, n);
        const auto start = Clock::now();
        lua_pcall(L, 1, 1, 0);
        const double s = secondsSince(start);
        lua_pop(L, 1);
        return s;
    };
    const double loop = run("empty", methodCalls);
    const double method = run("spin", methodCalls);
    std::printf("bound method from Lua (VoxelWrapper:getMaterial): %.0f calls/s (%.1f ns per call, loop %.1f ns)\n",
                methodCalls / (method - loop), 1e9 * (method - loop) / methodCalls, 1e9 * loop / methodCalls);

    // 2. A Lua function from C++ by name, with two arguments.
    luaL_dostring(L, "function noop(m, n) return m end");
    const int functionCalls = 500000;
    auto start = Clock::now();
    for (int i = 0; i < functionCalls; ++i)
        world.engine->callFunction("noop", {i & 255, 0.0});
    const double calls = secondsSince(start);
    std::printf("Lua function from C++ (ScriptingEngine::callFunction): %.0f calls/s (%.0f ns per call)\n",
                functionCalls / calls, 1e9 * calls / functionCalls);

    // 3. The shipped block edits, placing and removing one block in turn.
    if (!world.cell || !world.engine->runFile(VORRICK_SOURCE_DIR "/Assets/Scripts/Terrain.lua")) {
        std::printf("no terrain script or cell\n");
        return 1;
    }
    world.physics.placementPosition = glm::dvec3(5, 16, 5);
    world.physics.removalPosition = glm::dvec3(5, 16, 5);
    const int edits = 2000;
    double editSeconds = 0.0, recontourSeconds = 0.0;
    for (int i = 0; i < edits; ++i) {
        start = Clock::now();
        const bool ok = (i % 2 == 0) ? world.engine->callFunction("placeBlock", {3, 0.0})
                                     : world.engine->callFunction("removeBlock", {0.0});
        editSeconds += secondsSince(start);
        if (!ok) {
            std::printf("block edit %d failed\n", i);
            return 1;
        }
        start = Clock::now();
        world.terrain->update();
        recontourSeconds += secondsSince(start);
    }
    std::printf(
        "shipped placeBlock/removeBlock (1 voxel): %.1f us per call; next frame's re-contour of the cell: "
        "%.1f us\n",
        1e6 * editSeconds / edits, 1e6 * recontourSeconds / edits);
    return 0;
}
