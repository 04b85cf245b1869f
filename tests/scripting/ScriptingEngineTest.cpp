// The script host with the engine's classes: registration, constants,
// globals, method tables, object references and script content.
#include "support/RecordingRenderer.h"
#include "gameplay/GameplayServices.h"
#include "ScriptFixture.h"

#include <filesystem>
#include <fstream>

#include "app/states/GameStatePlaying.h"
#include "core/ContentManager.h"
#include "gameplay/GameObject.h"
#include "scripting/Caldrith.h"
#include "scripting/CaldrithFunction.h"
#include "scripting/LuaFile.h"
#include "scripting/ScriptClasses.h"
#include "scripting/ScriptingEngine.h"
#include "ui/UIManager.h"
#include "ui/UIObject.h"

using namespace script_test;

namespace {

// A started host in an empty folder: no start-up script to run.
struct Host : ::testing::Test {
    Host() {
        folder = std::filesystem::temp_directory_path() /
                 ("vorrick_scripting_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Each test starts in a folder without scripts, so a test that needs some puts them there
        // through write.
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        engine = std::make_unique<ScriptingEngine>();
        EngineGlobals::getInstance()->scriptingEngine = engine.get();
        // The result is kept for a test to check, because the fatal assertions of the test library
        // cannot be used in a constructor.
        started = engine->start();
        L = engine->state();
    }
    ~Host() override {
        engine.reset();
        // Leaving the folder comes before removing it, as Windows refuses to delete a process's
        // current directory.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    // Creates missing parent folders and replaces an existing file. The stream is a temporary that
    // closes at the end of its statement, so the text is on disk before the engine reads it.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name) << text;
    }
    // Declared first, so the old globals record is gone before the constructor body asks for one,
    // and the test's own record is destroyed after the other members.
    FreshGlobals fresh;
    // Built before the constructor body runs, so lines logged during start are captured as well.
    LogCapture log;
    std::filesystem::path folder, previous;
    std::unique_ptr<ScriptingEngine> engine;
    bool started = false;
    // Has to be read again from the engine after a successful reload, which replaces the
    // interpreter.
    lua_State* L = nullptr;
};

TEST_F(Host, StartRegistersTheClassesAndGlobalsAndSucceedsWithoutItsScript) {
    EXPECT_TRUE(started);
    EXPECT_TRUE(log.contains(L"Scripts/Terrain.lua"));  // the missing file is logged
    // Caldrith is left out because its global is the host object instead of a class table; it gets
    // its own check after the loop.
    const char* classes[] = {"DebugOutput",
                             "Vec3",
                             "Globals",
                             "System",
                             "D3DObject",
                             "BaseGameState",
                             "GameStatePlaying",
                             "Tools",
                             "GameObject",
                             "GameObjectNoPhysics",
                             "GameObjectWithPhysics",
                             "PlaceableObject",
                             "Character",
                             "Player",
                             "UIObject",
                             "UIManager",
                             "VoxelWrapper",
                             "VoxelChunk",
                             "Terrain",
                             "PhysicsWorld"};
    for (const char* name : classes) {
        const std::string n = name;
        EXPECT_EQ(run(L, "assert(type(" + n + ") == 'table' and type(" + n + "_const) == 'table')"), "") << n;
        // Looks the class up by name in the registry. Each pass pushes two values, which the pop
        // at its end removes.
        luaL_getmetatable(L, name);
        EXPECT_TRUE(lua_istable(L, -1)) << n;
        luaL_getmetatable(L, (n + "_const").c_str());
        EXPECT_TRUE(lua_istable(L, -1)) << n;
        lua_pop(L, 2);
    }
    EXPECT_EQ(run(L, "assert(type(Caldrith) == 'userdata' and type(Caldrith_const) == 'table')"), "");
    EXPECT_EQ(run(L, "assert(IWorldRenderable == nil and IWorldRenderable_const == nil)"), "");
    EXPECT_EQ(run(L, "assert(Cpp_owns == 1 and Lua_owns == 2)"), "");
    EXPECT_EQ(run(L, "assert(require('OOLua').Vec3 == Vec3)"), "");
    // Registering again changes nothing.
    lua_getglobal(L, "Vec3");
    // The address serves as an identity. It can still be compared after the pop because the global
    // keeps the table alive.
    const void* before = lua_topointer(L, -1);
    lua_pop(L, 1);
    script::registerEngineClasses(L);
    lua_getglobal(L, "Vec3");
    EXPECT_EQ(lua_topointer(L, -1), before);
    lua_pop(L, 1);
}

TEST_F(Host, EnumerationConstants) {
    EXPECT_EQ(run(L, "assert(GameObject.eObjectTypePlayer == 7 and GameObject.eObjectTypeMax == 10)"), "");
    EXPECT_EQ(run(L, "assert(DebugOutput.eDebugChannelNetworkClient == 19 and DebugOutput.eDebugChannelMax == 21)"),
              "");
    // No constant may carry 17 or 20. The key is passed as the assert message, so a failure names
    // the offender.
    EXPECT_EQ(run(L, "for k, v in pairs(DebugOutput) do assert(v ~= 17 and v ~= 20, k) end"), "");
    EXPECT_EQ(run(L, "assert(DebugOutput.ePrioritySevere == 5 and Tools.eToolInvalid == -1 and Tools.eToolMax == 6)"),
              "");
    // Seen from a derived class only through the base lookup.
    EXPECT_EQ(run(L, "assert(rawget(GameObjectNoPhysics, 'eObjectTypePlayer') == nil)"), "");
    EXPECT_EQ(run(L, "assert(GameObjectNoPhysics.new().eObjectTypePlayer == 7)"), "");
}

TEST_F(Host, Vec3ConstructorsOperatorsAndMethods) {
    // Division works by component and lets 1 / 0 become infinity. mod cuts each component to an
    // integer and takes the C++ remainder, with the sign of the dividend: 7.9 gives 7 % 3 = 1 and
    // -7.9 gives -7 % 3 = -1, where Lua's own % would give 2.
    EXPECT_EQ(run(L,
                  "a = Vec3.new(); b = Vec3.new(2); c = Vec3.new(1, 2, 3); d = Vec3.new(c)\n"
                  "assert(a:x() == 0 and b:y() == 2 and c:z() == 3 and d:y() == 2)\n"
                  "s = Vec3.new(1, 2, 3) + Vec3.new(4, 5, 6); assert(s:x() == 5 and s:y() == 7 and s:z() == 9)\n"
                  "q = Vec3.new(1, 1, 1) / Vec3.new(0, 2, 4); assert(q:x() == math.huge and q:y() == 0.5)\n"
                  "m = Vec3.new(7.9, -7.9, 2):mod(3); mx, my, mz = m:x(), m:y(), m:z()"),
              "");
    EXPECT_EQ(number(L, "mx"), 1);
    EXPECT_EQ(number(L, "my"), -1);
    EXPECT_EQ(number(L, "mz"), 2);
    EXPECT_EQ(run(L, "Vec3.new(1, 2)"), "Could not match 2 parameter constructor for type Vec3");
    // The colon passes the class table as a hidden first argument, so one written argument counts
    // as two.
    EXPECT_EQ(run(L, "Vec3:new(1)"), "Could not match 2 parameter constructor for type Vec3");
    // Lua would convert the string '1' to a number, but the constructor match does not.
    EXPECT_EQ(run(L, "Vec3.new('1', 2, 3)"), "Could not match 3 parameter constructor for type Vec3");
    EXPECT_NE(run(L, "return Vec3.new(1) + 1"), "");
    // An integer remainder by zero is undefined in C++, so it has to arrive as a script error.
    EXPECT_TRUE(endsWith(run(L, "Vec3.new(5):mod(0)"), "Vec3:mod by 0"));
    // The smallest 32-bit integer has no positive counterpart, so its remainder by -1 overflows
    // and must be refused. The next check shows that -1 is otherwise a valid divisor, with 5
    // giving 0.
    EXPECT_NE(run(L, "Vec3.new(-2147483648):mod(-1)"), "");
    EXPECT_EQ(run(L, "z = Vec3.new(5):mod(-1):x()"), "");
    EXPECT_EQ(number(L, "z"), 0);
    // A read-only vector mixes with a writable one; the result is the script's.
    script::push(L, new Vec3{1, 1, 1}, true, script::Owner::Lua);
    lua_setglobal(L, "ro");
    // 1 + 1 gives 2, and div_scalar, a method of the writable table, works on the result although
    // one operand was read-only. div takes the read-only vector as its argument.
    EXPECT_EQ(run(L, "r = ro + Vec3.new(1); assert(r:x() == 2); r:div_scalar(2); d = Vec3.new(4):div(ro)"), "");
}

TEST_F(Host, VoxelWrapperAndChunkMethods) {
    // Deltas are clamped to 0..255, so -1 becomes 0 and 256 becomes 255. The material keeps its
    // low eight bits instead: 258 - 256 = 2.
    EXPECT_EQ(run(L,
                  "v = VoxelWrapper.new(); v:setDeltas(-1, 256, 3); v:setCoords(70000); v:setMaterial(258)\n"
                  "dx, dy, dz, m = v:getDeltaX(), v:getDeltaY(), v:getDeltaZ(), v:getMaterial()\n"
                  "copy = VoxelWrapper.new(v); cm = copy:getMaterial()"),
              "");
    EXPECT_EQ(number(L, "dx"), 0);
    EXPECT_EQ(number(L, "dy"), 255);
    EXPECT_EQ(number(L, "dz"), 3);
    EXPECT_EQ(number(L, "m"), 2);
    EXPECT_EQ(number(L, "cm"), 2);
    lua_getglobal(L, "v");
    // The coordinate wraps at 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(script::pull<VoxelWrapper>(L, -1, true)->field, 4464);
    lua_pop(L, 1);

    // Made with new because ownership goes to Lua below: the collector deletes the chunk, not this
    // test.
    auto* chunk = new VoxelChunk();
    chunk->sizeX = 2;
    chunk->sizeY = 3;
    chunk->sizeZ = 4;
    // The count must match the three sizes, 2 x 3 x 4 = 24, for every index inside them to have a
    // voxel.
    chunk->voxels.assign(24, VoxelWrapper{});
    script::push(L, chunk, false, script::Owner::Lua);
    lua_setglobal(L, "chunk");
    // getVoxel hands out a reference into the chunk, the same script object each time, so the
    // material set through it must appear in the chunk's own storage.
    EXPECT_EQ(run(L,
                  "a = chunk:getVoxel(1, 2, 3); b = chunk:getVoxel(1, 2, 3); assert(rawequal(a, b))\n"
                  "a:setMaterial(9)"),
              "");
    EXPECT_EQ(chunk->voxels[static_cast<std::size_t>(chunk->linearIndex(1, 2, 3))].voxel.material, 9);
    // Covers the first index past the end on x and y, a negative index on z and one beyond 16
    // bits.
    for (const char* call : {"chunk:getVoxel(2, 0, 0)", "chunk:getVoxel(0, 3, 0)", "chunk:getVoxel(0, 0, -1)",
                             "chunk:getVoxel(70000, 0, 0)"})
        EXPECT_NE(run(L, call).find("outside the chunk of 2 x 3 x 4 voxels"), std::string::npos) << call;
    EXPECT_EQ(run(L, "VoxelChunk.new(chunk); VoxelChunk.new()"), "");
    // The chunk goes with its script reference; its voxel references go with it.
    EXPECT_EQ(run(L, "chunk = nil; collectgarbage(); collectgarbage()"), "");
    // The global a still refers to a voxel of the collected chunk. Using it must raise an error
    // instead of touching freed memory.
    EXPECT_TRUE(endsWith(run(L, "a:setMaterial(1)"), "Tried to use a VoxelWrapper that the engine has deleted"));
}

TEST_F(Host, EngineSingletonsRefuseScriptOwnershipAndShutdownIsClean) {
    EXPECT_TRUE(
        endsWith(run(L, "Caldrith:set_owner(Lua_owns)"), "The engine keeps this Caldrith: a script cannot own it"));
    // Asking for the ownership that already holds is accepted.
    EXPECT_EQ(run(L, "Caldrith:set_owner(Cpp_owns)"), "");
    RecordingRenderer uiRenderer;
    UIManager manager(uiRenderer);
    EngineGlobals::getInstance()->uiManager = &manager;
    // Repeated calls return the same script object, so scripts can compare engine objects and use
    // them as table keys.
    EXPECT_EQ(run(L, "ui = Caldrith:UI(); assert(rawequal(ui, Caldrith:UI()))"), "");
    EXPECT_TRUE(endsWith(run(L, "ui:set_owner(Lua_owns)"), "The engine keeps this UIManager: a script cannot own it"));
    // A service that the globals record does not have reaches the script as nil, not as an error.
    EXPECT_EQ(run(L, "assert(Caldrith:Terrain() == nil and Caldrith:PhysicsWorld() == nil)"), "");
    // A script-made host object is the script's own.
    EXPECT_EQ(run(L, "other = Caldrith.new(); other:set_owner(Lua_owns); other = nil; collectgarbage()"), "");
    // Calling without arguments has its own message, apart from the one for arguments that match
    // no constructor.
    EXPECT_EQ(run(L, "Terrain.new()"),
              "No parameters passed to the constructor of the type Terrain which does not have a default constructor.");
    EXPECT_EQ(run(L, "Terrain.new(1)"), "Could not match 1 parameter constructor for type Terrain");
    engine->shutdown();
    engine->shutdown();  // a second time does nothing
    // The manager is a local and is destroyed before the fixture, so the globals record must not
    // keep its address.
    EngineGlobals::getInstance()->uiManager = nullptr;
}

TEST_F(Host, StateChangeThroughAnEmptyFunctionIsReportedAsTheRuntimeError) {
    RecordingRenderer uiRenderer;
    GameStatePlaying playing(uiRenderer);
    EngineGlobals::getInstance()->playingState = &playing;
    // false and nil ask for no change, so the empty callback is not reached and no error appears.
    EXPECT_EQ(run(L, "p = Caldrith:GameStatePlaying(); p:switchGameStateToTwo(false); p:switchGameStateToTwo(nil)"),
              "");
    // Zero counts as true in Lua, so this call does reach the empty callback. The exception is
    // turned into a script error with this exact text.
    EXPECT_EQ(run(L, "p:switchGameStateToTwo(0)"),
              "Type of exception: std::runtime_error.\n what(): call to empty boost::function.\n"
              " When calling function on proxy type: GameStatePlaying\n");
    int changedTo = -1;
    // The lambda refers to a local of this test, which is why the callback is cleared at the end.
    EngineGlobals::getInstance()->changeState = [&](int state) { changedTo = state; };
    EXPECT_EQ(run(L, "p:switchGameStateToThree('')"), "");
    // The index starts at zero, so the third state arrives as 2. The empty string in the call
    // counts as true, like the zero before.
    EXPECT_EQ(changedTo, 2);
    // "new" of an ancestor, reached through the base lookup.
    EXPECT_EQ(run(L, "assert(p.new == System.new)"), "");
    EXPECT_TRUE(
        endsWith(run(L, "p:set_owner(Lua_owns)"), "The engine keeps this GameStatePlaying: a script cannot own it"));
    EXPECT_EQ(run(L, "p = nil"), "");
    EngineGlobals::getInstance()->playingState = nullptr;
    EngineGlobals::getInstance()->changeState = nullptr;
}

TEST_F(Host, DebugPrintLogsOneErrorLineOnTheLuaChannel) {
    // The percent sign shows that script text is logged as it is and not read as a format string.
    EXPECT_EQ(run(L, "Caldrith:Output():DebugPrint('100% from a script')"), "");
    EXPECT_EQ(log.count(L"100% from a script"), 1);
    EXPECT_TRUE(log.contains(L"[Lua, Error]"));
    EXPECT_EQ(run(L, "assert(Caldrith:Output().set_owner == nil)"), "");
}

TEST_F(Host, ObjectsTheEngineDeletesAreRefusedLater) {
    auto* widget = new UIObject();
    auto* object = new GameObject();
    object->isOnGround = true;
    // Sharing leaves ownership with C++, so the deletes below are the test's to make and the
    // collector does not repeat them.
    script::pushShared(L, widget);
    lua_setglobal(L, "widget");
    script::pushShared(L, object);
    lua_setglobal(L, "object");
    EXPECT_EQ(run(L, "widget:Initialize(1, 2, 3, 4); assert(object:isOnGround())"), "");
    delete widget;  // the engine drops them while the script still holds them
    delete object;
    // The script variable still holds its binding object, which knows that the engine object is
    // gone and raises an error.
    EXPECT_TRUE(
        endsWith(run(L, "widget:Initialize(1, 2, 3, 4)"), "Tried to use a UIObject that the engine has deleted"));
    EXPECT_TRUE(endsWith(run(L, "object:isOnGround()"), "Tried to use a GameObject that the engine has deleted"));
}

TEST_F(Host, WidgetsAddedByScriptsBelongToTheTree) {
    RecordingRenderer uiRenderer;
    UIManager manager(uiRenderer);
    manager.Initialize();
    EngineGlobals::getInstance()->uiManager = &manager;
    // Adding the widget hands its ownership to the tree.
    EXPECT_EQ(run(L,
                  "w = UIObject.new(); w:Initialize(0, 0, 10, 10); ui = Caldrith:UI(); ui:addUIObject(w)\n"
                  "collectgarbage(); assert(w ~= nil)"),
              "");
    // Taking it back is refused, since the tree and the collector would otherwise both delete the
    // widget.
    EXPECT_TRUE(endsWith(run(L, "w:set_owner(Lua_owns)"), "The engine keeps this UIObject: a script cannot own it"));
    EXPECT_EQ(run(L, "ui:removeUIObject(w)"), "");  // deleted by the tree
    EXPECT_TRUE(endsWith(run(L, "w:Initialize(0, 0, 1, 1)"), "Tried to use a UIObject that the engine has deleted"));
    EXPECT_TRUE(endsWith(run(L, "ui:addUIObject(nil)"), "argument 1 must be a UIObject"));
    // The script lets go of the manager while it still exists.
    EXPECT_EQ(run(L, "w = nil; ui = nil; collectgarbage()"), "");
    EngineGlobals::getInstance()->uiManager = nullptr;
}

TEST_F(Host, CallsByNameKeepTheStackAndLogFailures) {
    ASSERT_EQ(run(L, "function placeBlock(m, n) lastM = m; lastN = n; return 1, 2, 3 end"), "");
    // Each call returns three values, so 40 calls would leave 120 on the stack if they were not
    // dropped. That is far beyond the 20 free slots Lua guarantees, and the check after the loop
    // expects none.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(engine->callFunction("placeBlock", {255, 0.0}));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(number(L, "lastM"), 255);
    // A function that does not exist gives false and a log line, and nothing is thrown at the
    // caller.
    EXPECT_FALSE(engine->callFunction("removeBlock", {0.0}));
    EXPECT_TRUE(log.contains(L"attempt to call a nil value"));
    ASSERT_EQ(run(L, "function fails() error('100% broken') end"), "");
    EXPECT_FALSE(engine->callFunction("fails", {}));
    EXPECT_TRUE(log.contains(L"100% broken"));
    EXPECT_EQ(lua_gettop(L), 0);
}

// Script content through the content manager.
struct Content : Host {
    // Runs after the Host constructor, so the engine starts before there is a content manager.
    Content() { EngineGlobals::getInstance()->contentManager = &content; }
    ~Content() override {
        // This destructor runs before Host's, so the script content is released while the
        // interpreter is still open.
        content.clearFolder(content.getRoot());
        EngineGlobals::getInstance()->contentManager = nullptr;
    }
    ContentManager content;
};

TEST_F(Content, FunctionReferencesPassSelfAndTheirEightArguments) {
    // select('#') counts nil arguments too, which the length of a table would not do reliably.
    ASSERT_EQ(run(L, "function act(...) calls = (calls or 0) + 1; got = {...}; count = select('#', ...) end"), "");
    CaldrithFunction* fn = engine->loadFunction("act,self,a,b");
    ASSERT_NE(fn, nullptr);
    GameObject object;
    EXPECT_TRUE(engine->callGameObjectFunction(&object, fn));
    // The object plus eight arguments make nine. Slots the reference leaves open are filled with
    // the string 'nil', not with the value nil.
    EXPECT_EQ(number(L, "count"), 9);
    EXPECT_EQ(run(L, "assert(type(got[1]) == 'userdata' and got[2] == 'a' and got[3] == 'b' and got[4] == 'nil')"), "");
    EXPECT_EQ(run(L, "assert(got[9] == 'nil')"), "");
    EXPECT_EQ(lua_gettop(L), 0);

    // Nine arguments: the first eight stay, one line says so.
    CaldrithFunction* many = engine->loadFunction("act,1,2,3,4,5,6,7,8,9");
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(log.count(L"Caldrith Function act has too many parameters"), 1);
    // The array holds eight entries, so index 7 is the last; the ninth argument is dropped.
    EXPECT_EQ(many->arguments[7], "8");
    EXPECT_FALSE(many->passSelf);
    CaldrithFunction* selfTwice = engine->loadFunction("act,self,self");
    ASSERT_NE(selfTwice, nullptr);
    EXPECT_TRUE(selfTwice->passSelf);
    // self sets a flag and takes no argument slot, so repeating it changes nothing and the first
    // slot stays at its filler.
    EXPECT_EQ(selfTwice->arguments[0], "nil");
    EXPECT_TRUE(engine->callPlaceableFunction(nullptr, selfTwice));  // no object: nil first
    EXPECT_FALSE(engine->callPlaceableFunction(&object, nullptr));
}

TEST_F(Content, BadReferencesAndScriptsAreContained) {
    ASSERT_EQ(run(L, "notAFunction = 5; aTable = {}"), "");
    // The name has to stand for a function when the reference is loaded. A missing global, a
    // number and a table all give null.
    EXPECT_EQ(engine->loadFunction("missing,1"), nullptr);
    EXPECT_EQ(engine->loadFunction("notAFunction"), nullptr);
    EXPECT_EQ(engine->loadFunction("aTable,self"), nullptr);
    EXPECT_TRUE(log.contains(L"Caldrith Function notAFunction is a number, not a function"));

    write("Scripts/broken.lua", "this is not lua");
    write("Scripts/good.lua", "goodRan = true; function later() laterRan = true end");
    write("Scripts/Terrain.lua", "function later() laterRan = true end");  // run again by the reload
    EXPECT_TRUE(engine->loadScriptFile("Scripts/broken.lua"));             // stays loaded, the failure logged
    EXPECT_TRUE(engine->loadScriptFile("Scripts/good.lua"));
    EXPECT_FALSE(engine->loadScriptFile("Scripts/none.lua"));
    EXPECT_TRUE(log.contains(L"Reloading Lua File:"));
    // The good file ran although the broken one was loaded just before it, so one failure does not
    // disturb the next load.
    EXPECT_EQ(run(L, "assert(goodRan)"), "");

    // An object definition's "Scripts" block: a bad entry leaves the object
    // without that script, the next entry still loads.
    ASSERT_EQ(run(L, "function act() end"), "");
    GameplayServices services;
    services.scripts = engine->content();
    GameObject object;
    object.services = &services;
    object.parseScriptEntry(L"path", L"Scripts/broken.lua");
    object.parseScriptEntry(L"primaryAction", L"notAFunction,self");
    // The entry that names a number leaves the action null; the valid entry after it fills it in.
    EXPECT_EQ(object.primaryAction, nullptr);
    object.parseScriptEntry(L"primaryAction", L"act,self");
    EXPECT_NE(object.primaryAction, nullptr);

    // After a reload the reference is taken again in the new interpreter.
    CaldrithFunction* later = engine->loadFunction("later");
    ASSERT_NE(later, nullptr);
    engine->reload();
    // The old pointer belongs to the interpreter that the reload replaced.
    L = engine->state();
    EXPECT_FALSE(engine->callGameObjectFunction(nullptr, later));  // the old interpreter's reference
    // Reloading the content looks the function up again. The CaldrithFunction object stays the
    // same, so pointers held elsewhere keep working.
    content.reloadFolder(content.getRoot());
    EXPECT_TRUE(engine->callGameObjectFunction(nullptr, later));
    EXPECT_EQ(run(L, "assert(laterRan)"), "");
}

TEST_F(Content, AReloadWhoseStartUpScriptFailsKeepsTheRunningScripts) {
    write("Scripts/Terrain.lua", "function dig() dug = (dug or 0) + 1 end");
    // The fixture started without this file, so the reload is what first runs it and defines dig.
    ASSERT_TRUE(engine->reload());
    lua_State* running = engine->state();
    // Identifies the running interpreter and has to stay the same through failed reloads.
    const std::uint64_t serial = engine->serial();
    CaldrithFunction* dig = engine->loadFunction("dig");
    ASSERT_NE(dig, nullptr);
    // The first text does not compile, while the second compiles and fails when it runs. Both must
    // be caught before the running interpreter is given up.
    for (const char* broken : {"function dig( end", "error('no terrain today')"}) {
        write("Scripts/Terrain.lua", broken);
        EXPECT_FALSE(engine->reload()) << broken;
        EXPECT_EQ(engine->state(), running) << broken;
        EXPECT_EQ(engine->serial(), serial) << broken;
        EXPECT_TRUE(engine->callFunction("dig", {})) << broken;
        EXPECT_TRUE(engine->callGameObjectFunction(nullptr, dig)) << "a reference into the running scripts still works";
    }
    // Each of the two rounds calls dig once by name and once through the reference, all in the
    // same interpreter: 2 x 2 = 4.
    EXPECT_EQ(number(running, "dug"), 4);
    EXPECT_EQ(log.count(L"The reloaded scripts did not start; the running ones stay"), 2);

    // Mended, the reload replaces the interpreter; without a start-up script
    // at all it does too.
    write("Scripts/Terrain.lua", "function dig() end");
    EXPECT_TRUE(engine->reload());
    // The serial is compared instead of the state pointer, because a new interpreter could be
    // given the address of the old one.
    EXPECT_NE(engine->serial(), serial);
    std::filesystem::remove(folder / "Scripts" / "Terrain.lua");
    // A start-up script that is absent does not count as one that failed.
    EXPECT_TRUE(engine->reload());
}

}  // namespace
