// Block edits through scripts on a real terrain (one cell, no GPU): the
// script calls by name, an inline placeBlock, and the shipped Terrain.lua.
#include "OneCellWorld.h"
#include "ScriptFixture.h"
#include "scripting/TerrainScript.h"

using namespace script_test;

namespace {

// Joins the gtest base to the shared world. gtest builds a new fixture object for each TEST_F, so
// edits made by one test don't show in the cell of the next.
struct OneCell : ::testing::Test, script_test::OneCellWorld {};

TEST(TerrainScript, BlockCallsPassTheirArgumentsAndLeaveTheStackAsItWas) {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    // The stubs keep their arguments in globals that the test reads back afterwards. They also
    // return three values and one, so calls that kept their results would leave 40 * (3 + 1) = 160
    // values on the stack after the loop.
    ASSERT_EQ(run(state,
                  "function placeBlock(material, n) lastMaterial = material; lastNumber = n; return 1, 2, 3 end\n"
                  "function removeBlock(n) removed = n; return true end\n"),
              "");
    // With a value already on the stack, a call that emptied the whole stack would be noticed as
    // well as one that left something behind.
    lua_pushnumber(state, 99);      // something of the caller's
    for (int i = 0; i < 40; ++i) {  // far more calls than the stack has room for results
        ASSERT_TRUE(callPlaceBlock(state, 255, 0.0));
        ASSERT_TRUE(callRemoveBlock(state, 7.0));
    }
    EXPECT_EQ(lua_gettop(state), 1);
    EXPECT_EQ(number(state, "lastMaterial"), 255.0);
    EXPECT_EQ(number(state, "lastNumber"), 0.0);
    EXPECT_EQ(number(state, "removed"), 7.0);
    lua_close(state);
}

TEST(TerrainScript, ScriptErrorsAreLoggedAndBecomeFalse) {
    LogCapture log;
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    // error() puts the script position in front of its message, so the log is searched for the
    // text rather than compared with it.
    ASSERT_EQ(run(state, "function placeBlock(material, n) error('no room for ' .. material) end\n"), "");
    EXPECT_FALSE(callPlaceBlock(state, 12, 0.0));
    EXPECT_TRUE(log.contains(L"no room for 12"));
    EXPECT_FALSE(callRemoveBlock(state, 0.0));  // not defined
    EXPECT_TRUE(log.contains(L"attempt to call a nil value"));
    // The state started empty, so a top of 0 shows that both failed calls also took their error
    // message off the stack.
    EXPECT_EQ(lua_gettop(state), 0);
    EXPECT_FALSE(callRemoveBlock(nullptr, 0.0));
    lua_close(state);
}

TEST_F(OneCell, AScriptEditsTheTerrainThroughAChunk) {
    ASSERT_NE(cell, nullptr);
    const std::uint32_t triangles = cell->triangleCount;
    // The chunk is 2 by 1 by 1 voxels with its corner at (5, 16, 5), so local x 0 and 1 land on
    // the cell's x 5 and 6. The pcalls turn a refused set_owner into a true global instead of
    // aborting the edit. held and heldChunk are globals so that they outlive the function and can
    // be tried after the chunk was applied.
    ASSERT_EQ(run(engine->state(),
                  "function placeBlock(material, n)\n"
                  "  local terrain = Caldrith:Terrain()\n"
                  "  local chunk = terrain:getVoxelChunk(Vec3.new(2, 1, 1), Vec3.new(5, 16, 5), Vec3.new(0))\n"
                  "  for x = 0, 1 do\n"
                  "    local v = chunk:getVoxel(x, 0, 0)\n"
                  "    v:setMaterial(material); v:setIsModified(true)\n"
                  "  end\n"
                  "  held = chunk:getVoxel(0, 0, 0)\n"
                  "  refusedVoxel = not pcall(held.set_owner, held, Lua_owns)\n"
                  "  refusedChunk = not pcall(chunk.set_owner, chunk, Lua_owns)\n"
                  "  terrain:applyFullVoxelChunk(chunk)\n"
                  "  heldChunk = chunk\n"
                  "end\n"),
              "");
    ASSERT_TRUE(engine->callFunction("placeBlock", {2, 0.0}));
    terrain->update();  // re-contours the dirty cell
    EXPECT_EQ(cell->voxelAt(5, 16, 5).material, 2);
    EXPECT_EQ(cell->voxelAt(6, 16, 5).material, 2);
    // x = 7 is the first voxel past the two-wide chunk and must keep its old material.
    EXPECT_EQ(cell->voxelAt(7, 16, 5).material, 0);
    // What the terrain keeps, the script cannot take over.
    EXPECT_EQ(run(engine->state(), "assert(refusedVoxel and refusedChunk)"), "");
    // The count is compared only after update(), because applying the chunk changes voxels while
    // the triangles follow with the contouring.
    EXPECT_NE(cell->triangleCount, triangles);
    // The applied chunk is gone, and so are the script's references into it.
    EXPECT_TRUE(endsWith(run(engine->state(), "held:setMaterial(1)"),
                         "Tried to use a VoxelWrapper that the engine has deleted"));
    // run() returns the error text, or an empty string on success. Lua puts the script position
    // first, hence the comparison of the ending alone.
    EXPECT_TRUE(endsWith(run(engine->state(), "heldChunk:getVoxel(0, 0, 0)"),
                         "Tried to use a VoxelChunk that the engine has deleted"));
    // A nil chunk has to come back as a script error; the wording is left open.
    EXPECT_NE(run(engine->state(), "Caldrith:Terrain():applyFullVoxelChunk(nil)"), "");
}

TEST_F(OneCell, TheShippedScriptPlacesAndRemovesBlocks) {
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(engine->runFile(VORRICK_SOURCE_DIR "/Assets/Scripts/Terrain.lua"));
    // Triangle count of the untouched surface, the reference for the three edits below.
    const std::uint32_t flat = cell->triangleCount;

    // callFunction passes no coordinates: the script gets the spot from the physics world, so the
    // test sets the position there before each call.
    physics.placementPosition = glm::dvec3(5, 16, 5);  // the air above the surface
    ASSERT_TRUE(engine->callFunction("placeBlock", {3, 0.0}));
    terrain->update();
    EXPECT_EQ(cell->voxelAt(5, 16, 5).material, 3);
    EXPECT_NE(cell->triangleCount, flat);

    // Removing the very block that was placed has to restore the contour, so the count must equal
    // flat again and not merely change.
    physics.removalPosition = glm::dvec3(5, 16, 5);
    ASSERT_TRUE(engine->callFunction("removeBlock", {0.0}));
    terrain->update();
    EXPECT_EQ(cell->voxelAt(5, 16, 5).material, 0);
    EXPECT_EQ(cell->triangleCount, flat);

    // Dig below the surface: a hole in the contour.
    physics.removalPosition = glm::dvec3(8, 15, 8);
    ASSERT_TRUE(engine->callFunction("removeBlock", {0.0}));
    terrain->update();
    EXPECT_EQ(cell->voxelAt(8, 15, 8).material, 0);
    EXPECT_NE(cell->triangleCount, flat);
    // A script can log a failure and still let the call succeed, so the captured lines are
    // searched too.
    for (const std::wstring& line : log.lines)
        EXPECT_EQ(line.find(L"Error"), std::wstring::npos) << line;
}

TEST_F(OneCell, BlockEditsWithoutAWorldFailQuietly) {
    ASSERT_TRUE(engine->runFile(VORRICK_SOURCE_DIR "/Assets/Scripts/Terrain.lua"));
    // The pointers are cleared after the script has loaded, so only the two calls meet the missing
    // world. They must still return true, which means the script ends without raising an error.
    EngineGlobals::getInstance()->terrain = nullptr;
    EngineGlobals::getInstance()->physicsWorld = nullptr;
    EXPECT_TRUE(engine->callFunction("placeBlock", {3, 0.0}));
    EXPECT_TRUE(engine->callFunction("removeBlock", {0.0}));
}

}  // namespace
