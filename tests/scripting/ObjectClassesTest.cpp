// The game-object script classes through the shipped script host: the
// method tables of every class against the published list, placeables,
// characters and players made and used from scripts, object actions that
// receive their own class, and the shipped crate's action.
#include "gameplay/ObjectFakes.h"
#include "ScriptFixture.h"

#include <filesystem>
#include <map>
#include <set>

#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "gameplay/Character.h"
#include "gameplay/PlaceableObject.h"
#include "gameplay/Player.h"
#include "scripting/CaldrithFunction.h"
#include "scripting/ScriptClasses.h"
#include "scripting/ScriptingEngine.h"

namespace {

// Compares what the engine's script classes expose with two hand-kept tables, then drives objects
// from both sides of the binding. Expected method names are built from the rows and matched
// against the function keys found in the interpreter's registry. The other tests let a script make
// or receive an object, act on it, and then read the result through a C++ pointer, or go the other
// way round. They share one fixture, which starts the host in a folder of its own and hands out
// its interpreter; a script step has passed when run returns an empty string.
struct MethodEntry {
    const char* scriptClass;
    const char* name;
    // False expects the name in the table called after the class, true in the one with _const
    // added to that name.
    bool readOnly;
};

// Every class's own methods as the script interface publishes them, in
// table order; (RO) entries sit in the read-only table.
constexpr MethodEntry kMethods[] = {
    {"DebugOutput", "DebugPrint", false},
    {"Vec3", "div_scalar", false},
    {"Vec3", "mod", false},
    {"Vec3", "div", true},
    {"Vec3", "x", true},
    {"Vec3", "y", true},
    {"Vec3", "z", true},
    {"BaseGameState", "Render", false},
    {"BaseGameState", "Process", false},
    {"BaseGameState", "Initialize", false},
    {"BaseGameState", "Release", false},
    {"BaseGameState", "loseWindowFocus", false},
    {"BaseGameState", "setWindowFocus", false},
    {"BaseGameState", "windowResize", false},
    {"BaseGameState", "Enter", false},
    {"BaseGameState", "InitialEnter", false},
    {"BaseGameState", "Leave", false},
    {"BaseGameState", "switchGameStateToOne", false},
    {"BaseGameState", "switchGameStateToTwo", false},
    {"BaseGameState", "switchGameStateToThree", false},
    {"GameStatePlaying", "getCurrentControlTool", false},
    {"GameStatePlaying", "canToolAffectMaterial", false},
    {"GameStatePlaying", "BlockSize", true},
    {"GameObject", "getParent", false},
    {"GameObject", "isOnGround", false},
    {"GameObject", "shouldRender", false},
    {"GameObject", "shouldProcess", false},
    {"GameObject", "canBeStacked", false},
    {"GameObject", "scale", false},
    {"GameObject", "getObjectType", true},
    {"PlaceableObject", "playAnimation", false},
    {"Character", "moveForward", false},
    {"Character", "moveBackward", false},
    {"Character", "moveLeft", false},
    {"Character", "moveRight", false},
    {"Character", "moveUp", false},
    {"Character", "moveDown", false},
    {"Character", "jump", false},
    {"Character", "getMovementSpeed", false},
    {"Character", "swingEquippedItem", false},
    {"UIObject", "Initialize", false},
    {"UIManager", "addUIObject", false},
    {"UIManager", "removeUIObject", false},
    {"VoxelWrapper", "setMaterial", false},
    {"VoxelWrapper", "setIsModified", false},
    {"VoxelWrapper", "setCoords", false},
    {"VoxelWrapper", "setDeltas", false},
    {"VoxelWrapper", "getDeltaX", false},
    {"VoxelWrapper", "getDeltaY", false},
    {"VoxelWrapper", "getDeltaZ", false},
    {"VoxelWrapper", "getMaterial", false},
    {"VoxelChunk", "getVoxel", false},
    {"Terrain", "getVoxelChunk", false},
    {"Terrain", "applyFullVoxelChunk", false},
    {"Terrain", "fillBox", false},
    {"PhysicsWorld", "TruncatedCubePosition", true},
    {"PhysicsWorld", "TruncatedPositionPlacement", true},
    {"Caldrith", "UI", true},
    {"Caldrith", "Output", true},
    {"Caldrith", "Terrain", true},
    {"Caldrith", "GameStatePlaying", true},
    {"Caldrith", "PhysicsWorld", true},
};
// Adding or dropping a row stops the build until this number follows. A doubled row in place of a
// lost one would still count 62, which is why the first test also checks for repeats.
static_assert(std::size(kMethods) == 62, "the published list has 62 methods");

struct ClassEntry {
    const char* name;
    // The whole chain is written out, because the test adds each listed name's own methods without
    // looking further up. Player therefore lists four ancestors, not just Character.
    std::vector<const char*> ancestors;  // depth first, as methods are copied
    // Whether the class's own table holds "new". BaseGameState is false although its ancestor
    // System is true: constructors are not expected to be copied down like methods.
    bool constructor;
};

// IWorldRenderable appears as an ancestor without a row of its own. It has no rows in kMethods
// either, so it adds nothing to the expected sets.
const ClassEntry kClasses[] = {
    {"DebugOutput", {}, false},
    {"Vec3", {}, true},
    {"Globals", {}, false},
    {"System", {}, true},
    {"D3DObject", {}, false},
    {"BaseGameState", {"System"}, false},
    {"GameStatePlaying", {"BaseGameState", "System", "D3DObject"}, false},
    {"Tools", {}, false},
    {"GameObject", {"System"}, true},
    {"GameObjectNoPhysics", {"GameObject", "System"}, true},
    {"GameObjectWithPhysics", {"GameObject", "System"}, true},
    {"PlaceableObject", {"GameObjectWithPhysics", "GameObject", "System"}, true},
    {"Character", {"GameObjectNoPhysics", "GameObject", "System"}, true},
    {"Player", {"Character", "GameObjectNoPhysics", "GameObject", "System"}, true},
    {"UIObject", {"System", "D3DObject"}, true},
    {"UIManager", {"System", "D3DObject"}, true},
    {"VoxelWrapper", {}, true},
    {"VoxelChunk", {}, true},
    {"Terrain", {"System", "IWorldRenderable", "D3DObject"}, true},
    {"PhysicsWorld", {"System", "IWorldRenderable", "D3DObject"}, true},
    {"Caldrith", {"System"}, true},
};

// A class without rows, such as Tools, gives an empty set. For Vec3 the read-only call gives div,
// x, y and z, the other one div_scalar and mod.
std::set<std::string> ownMethods(const std::string& scriptClass, bool readOnly) {
    std::set<std::string> names;
    for (const MethodEntry& m : kMethods)
        if (scriptClass == m.scriptClass && m.readOnly == readOnly)
            names.insert(m.name);
    return names;
}

// The function-valued keys of the binding's table of that name, read raw.
std::set<std::string> functionKeys(lua_State* L, const std::string& table) {
    std::set<std::string> keys;
    // The registry is used instead of the globals because the global Caldrith is an object, not
    // its class table. The host must have started, since indexing a missing OOLua table here would
    // raise an error outside any protected call.
    lua_getfield(L, LUA_REGISTRYINDEX, "OOLua");
    lua_getfield(L, -1, table.c_str());
    // A missing class table leaves the set empty, so the caller's comparison reports it as missing
    // methods.
    if (lua_istable(L, -1)) {
        // A nil key starts the traversal. lua_next replaces the key on top with the next key and
        // its value, so inside the loop the value is at -1, the key at -2.
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            // The key's type is tested before lua_tostring, which would turn a number key into a
            // string in place and confuse lua_next. Testing the value leaves out the enumeration
            // constants that share these tables.
            if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
                keys.insert(lua_tostring(L, -2));
            // Drops the value and keeps the key, from which the next lua_next continues.
            lua_pop(L, 1);
        }
    }
    // The last lua_next has removed its key, so on either path the two fetched tables are what is
    // left to pop.
    lua_pop(L, 2);
    return keys;
}

// A started host in an empty folder, with a fake world's services around.
class ScriptedObjects : public ObjectFixture {
protected:
    ScriptedObjects() {
        // The test's name is part of the folder name, which keeps tests apart when they run at the
        // same time in separate processes.
        folder = std::filesystem::temp_directory_path() /
                 ("vorrick_object_classes_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        // The host looks for its start-up script relative to the current directory, so this has to
        // happen before start.
        std::filesystem::current_path(folder);
        globals->contentManager = &content;
        engine = std::make_unique<ScriptingEngine>();
        globals->scriptingEngine = engine.get();
        engine->start();
        // The engine owns the interpreter. This pointer is good until the engine is reset or
        // replaces its interpreter.
        L = engine->state();
    }
    // The current directory is put back before the folder is removed, since Windows does not
    // delete a directory that a process is standing in. This also undoes the change of directory
    // made by the crate test.
    ~ScriptedObjects() override {
        engine.reset();
        content.clearFolder(content.getRoot());
        globals->contentManager = nullptr;
        globals->scriptingEngine = nullptr;
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::string run(const std::string& code) { return script_test::run(L, code); }
    // The engine object behind a script global.
    template <class T>
    T* object(const char* global) {
        lua_getglobal(L, global);
        // Gives null when the global is not a T or a class derived from it, which the copy checks
        // below use to tell a Character from a Player.
        T* found = script::pull<T>(L, -1, false);
        // The pointer outlives the stack slot but owns nothing: for an object a script made, it is
        // good while a script reference keeps that object.
        lua_pop(L, 1);
        return found;
    }

    std::filesystem::path folder, previous;
    ContentManager content;
    std::unique_ptr<ScriptingEngine> engine;
    lua_State* L = nullptr;
};

TEST_F(ScriptedObjects, EveryClassHoldsItsPublishedMethodsAndWhatItInherits) {
    std::set<std::string> listed;
    // A set drops repeats, so equal sizes prove that no class and name pair is listed twice.
    for (const MethodEntry& m : kMethods)
        listed.insert(std::string(m.scriptClass) + "." + m.name);
    EXPECT_EQ(listed.size(), std::size(kMethods)) << "every entry once";

    for (const ClassEntry& c : kClasses) {
        std::set<std::string> writable = ownMethods(c.name, false);
        std::set<std::string> readOnly = ownMethods(c.name, true);
        // Inherited methods are expected as keys of the derived table itself, because functionKeys
        // does not follow the base lookup.
        for (const char* base : c.ancestors) {
            for (const std::string& m : ownMethods(base, false))
                writable.insert(m);
            for (const std::string& m : ownMethods(base, true))
                readOnly.insert(m);
        }
        // For Vec3 the writable set is now div_scalar, mod and new; its read-only set ends up as
        // div, x, y, z, __index and set_owner.
        if (c.constructor)
            writable.insert("new");
        readOnly.insert("__index");
        // The name is made a std::string so that characters are compared, not pointers.
        // DebugOutput is the one class expected without set_owner.
        if (std::string(c.name) != "DebugOutput")
            readOnly.insert("set_owner");
        // Set equality fails on an extra function as well as on a missing one, so a newly bound
        // method needs a row above.
        EXPECT_EQ(functionKeys(L, c.name), writable) << c.name;
        EXPECT_EQ(functionKeys(L, std::string(c.name) + "_const"), readOnly) << c.name;
    }
    // The renderable base is known to the binding but not registered.
    EXPECT_EQ(run("assert(IWorldRenderable == nil and IWorldRenderable_const == nil)"), "");
}

TEST_F(ScriptedObjects, DeclaredSecondBasesTakePartInTheLookup) {
    // A function a script adds to a second base reaches the derived classes
    // through their base lookup.
    ASSERT_EQ(run("function D3DObject.tag() return 'drawn' end"), "");
    // The function was added after registration, so it cannot have been copied. The rawget shows
    // it is absent from the derived table, and the plain access finds it through the bases.
    EXPECT_EQ(run("assert(rawget(GameStatePlaying, 'tag') == nil and GameStatePlaying.tag() == 'drawn')"), "");
    EXPECT_EQ(run("assert(UIObject.new().tag() == 'drawn')"), "");
    // The counter-check: GameObject has System as its one ancestor, so a function of D3DObject
    // must not show up on it.
    EXPECT_EQ(run("assert(GameObject.new().tag == nil)"), "");
}

TEST_F(ScriptedObjects, ScriptsMakeAndUseAPlaceableACharacterAndAPlayer) {
    // The three globals keep these objects alive. The raw pointers taken next are valid until the
    // last statement of the test sets the globals to nil and collects.
    ASSERT_EQ(run("crate = PlaceableObject.new(); walker = Character.new(); me = Player.new()"), "");
    PlaceableObject* crate = object<PlaceableObject>("crate");
    Character* walker = object<Character>("walker");
    Player* me = object<Player>("me");
    ASSERT_TRUE(crate && walker && me);
    EXPECT_EQ(walker, object<GameObject>("walker")) << "a character pulls as its base classes too";

    // A placeable with an animated model plays what the script asks.
    models.clips[L"Open"] = 1.0;
    std::unique_ptr<IObjectModel> lid(models.loadAnimatedModel("Models/lid.fbx"));
    // The crate borrows the model, which lid owns; both pointers are cleared again once the checks
    // are done.
    crate->loadedModel = crate->model = lid.get();
    crate->defaultAnimation = L"Closed";
    crate->objectType = eObjectTypePlaceable;
    crate->isOnGround = true;
    ASSERT_EQ(run("crate:playAnimation('Open', false, 0.2, false); crate:playAnimation('Open', true, 0.2, true)\n"
                  "crate:scale(2, false); crate:scale(1.5, true)\n"
                  "assert(crate:getParent() == nil and crate:isOnGround() and crate:shouldRender())\n"
                  "assert(crate:shouldProcess() and crate:canBeStacked())\n"
                  "assert(crate:getObjectType() == GameObject.eObjectTypePlaceable)"),
              "");
    // The call with both flags false is recorded as one run of Open that falls back to the default
    // clip Closed, the call with both true as a blend into Open.
    EXPECT_EQ(static_cast<FakeRiggedModel*>(lid.get())->played,
              (std::vector<std::wstring>{L"once:Open>Closed", L"blend:Open"}));
    // The second scale call multiplies: 2 from the first times 1.5 gives 3.
    EXPECT_FLOAT_EQ(crate->getScale(), 3.0f);
    crate->loadedModel = crate->model = nullptr;

    // Character moves add to the walk request; the player's swing is sent on.
    for (Character* c : {walker, static_cast<Character*>(me)}) {
        c->services = &services;
        c->health = c->maxHealth = 10.0f;
        // The two speeds differ so that the script's assert shows which one getMovementSpeed
        // returns. 0.25 is exact as a float and as Lua's double, so comparing with == is sound.
        c->movementSpeed = 0.2f;
        c->currentSpeed = 0.25f;  // what it moves at now: the player's sprint, say
        c->yaw = 0.0f;
    }
    const char* moves =
        "%s:moveForward(); %s:moveBackward(); %s:moveForward(); %s:moveRight(true); %s:moveLeft(false)\n"
        "%s:moveUp(true); %s:moveDown(true); %s:jump(); %s:swingEquippedItem()\n"
        "assert(%s:getMovementSpeed() == 0.25)";
    for (const char* who : {"walker", "me"}) {
        std::string code = moves;
        // Replaces the first remaining marker until none is left. This ends because the inserted
        // names contain no marker themselves.
        for (size_t at; (at = code.find("%s")) != std::string::npos;)
            code.replace(at, 2, who);
        EXPECT_EQ(run(code), "") << who;
    }
    for (Character* c : {walker, static_cast<Character*>(me)}) {
        // The calls add up rather than overwrite each other: two steps forward and one back leave
        // a single step, which is -1 on z at yaw 0.
        EXPECT_FLOAT_EQ(c->moveRequest.x, 1.0f);
        EXPECT_FLOAT_EQ(c->moveRequest.y, -1.0f);
        EXPECT_FLOAT_EQ(c->moveRequest.z, -1.0f);
    }
    ASSERT_EQ(playing.packets.size(), 1u) << "a character's swing does nothing, the player's is shown to others";
    // Either swing is accepted. The ASSERT before it guarantees that there is a packet to read.
    EXPECT_TRUE(playing.packets[0].text == L"ItemVSwing" || playing.packets[0].text == L"ItemHSwing");
    EXPECT_EQ(run("walker:scale(2, false)\n"
                  "assert(walker:getParent() == nil and me:getParent() == nil and not walker:isOnGround())\n"
                  "assert(walker:shouldRender() and me:shouldProcess() and me:canBeStacked())\n"
                  "assert(me:getObjectType() == walker:getObjectType())"),
              "");
    EXPECT_FLOAT_EQ(walker->getScale(), 2.0f);

    // Copies: any placeable or character (or a class derived from it), a
    // player only from a writable player.
    EXPECT_EQ(run("copy = PlaceableObject.new(crate); body = Character.new(me); twin = Player.new(me)\n"
                  "assert(body.moveForward and body.swingEquippedItem and twin.moveForward)"),
              "");
    EXPECT_NE(object<Character>("body"), nullptr);
    // The class named in the script decides the type of the copy, not the class of the source.
    EXPECT_EQ(object<Player>("body"), nullptr) << "a character copied from a player is a character";
    EXPECT_TRUE(
        script_test::endsWith(run("Player.new(walker)"), "Could not match 1 parameter constructor for type Player"));
    EXPECT_TRUE(script_test::endsWith(run("Character.new(crate)"),
                                      "Could not match 1 parameter constructor for type Character"));
    // Script-made objects go with their references.
    ASSERT_EQ(run("crate, walker, me, copy, body, twin = nil; collectgarbage('collect')"), "");
}

TEST_F(ScriptedObjects, AnObjectsActionReceivesItsOwnClass) {
    // The action stores its argument and that argument's metatable in globals, where the checks
    // can read them after the call has returned.
    ASSERT_EQ(run("function act(object) got = object; kind = getmetatable(object) end"), "");
    // The text before the first comma names the script function, and self asks for the object to
    // be passed first.
    CaldrithFunction* act = engine->loadFunction("act,self");
    ASSERT_NE(act, nullptr);
    // Each object is held as a plain GameObject, so the engine has to find the real class from the
    // object at run time.
    struct Case {
        std::unique_ptr<GameObject> object;
        const char* scriptClass;
    };
    Case cases[] = {{std::make_unique<PlaceableObject>(), "PlaceableObject"},
                    {std::make_unique<Character>(), "Character"},
                    {std::make_unique<Player>(), "Player"},
                    {std::make_unique<GameObjectWithPhysics>(), "GameObjectWithPhysics"},
                    {std::make_unique<GameObject>(), "GameObject"}};
    for (Case& c : cases) {
        // Both entry points are tried with all five objects, so the placeable call also gets
        // objects that are no placeables.
        for (bool placeable : {true, false}) {
            EXPECT_TRUE(placeable ? engine->callPlaceableFunction(c.object.get(), act)
                                  : engine->callGameObjectFunction(c.object.get(), act))
                << c.scriptClass;
            // The registry keeps each class's metatable under its name. Being equal to it means
            // exactly this class; a base class would fail.
            EXPECT_EQ(run(std::string("assert(kind == debug.getregistry()['") + c.scriptClass + "'])"), "")
                << c.scriptClass << (placeable ? " through the placeable call" : "");
        }
    }
    // The crate answers its own methods in the action.
    ASSERT_EQ(run("function openIt(object) object:playAnimation('Open', false, 0, false); played = true end"), "");
    CaldrithFunction* open = engine->loadFunction("openIt,self");
    // The flag is set after playAnimation, so it proves that the method was found and returned
    // without an error.
    EXPECT_TRUE(engine->callGameObjectFunction(cases[0].object.get(), open));
    EXPECT_EQ(run("assert(played)"), "");

    // An object first handed out as its base class is re-typed when it comes
    // as its own: the one binding object answers the derived methods.
    Player player;
    // The cast hides the real class, so the script first knows the player as a plain GameObject
    // without jump.
    script::pushShared(L, static_cast<GameObject*>(&player), true);
    lua_setglobal(L, "early");
    ASSERT_EQ(run("assert(early.jump == nil)"), "");
    ASSERT_EQ(run("function keep(object) seen = object end"), "");
    CaldrithFunction* keep = engine->loadFunction("keep,self");
    ASSERT_TRUE(engine->callGameObjectFunction(&player, keep));
    // Equality with early shows that no second binding object was made: a reference the script
    // took earlier gains the derived methods too.
    EXPECT_EQ(run("assert(seen == early and early.jump and early.getMovementSpeed)"), "");
    // A parent comes as its own class too.
    GameObject child;
    child.parent = &player;
    ASSERT_TRUE(engine->callGameObjectFunction(&child, keep));
    EXPECT_EQ(run("assert(seen:getParent() == early)"), "");
    // Script references are dropped here while the C++ objects they name still exist.
    ASSERT_EQ(run("got, kind, seen, early = nil; collectgarbage('collect')"), "");
}


// The shipped crate's definition brings the script that defines its action:
// using the crate (the playing state's call for a placeable under the aim)
// runs it with the crate, which plays its opening clip.
TEST_F(ScriptedObjects, UsingTheShippedCrateOpensIt) {
    // The definition and the scripts it names are found by paths relative to the source tree.
    std::filesystem::current_path(VORRICK_SOURCE_DIR);
    GameConfig config{GameConfig::DefaultsOnly{}};
    globals->gameConfig = &config;
    // Has to be set before the definitions load, because their script entries are resolved through
    // this service.
    services.scripts = engine.get();
    DataFile file;
    ASSERT_TRUE(file.load(L"Assets/Data/GameObjects/PlaceableObjects/Storage/storage.txt"));
    // Loading comes first, since the crate is then made by the name its definition gives it.
    objects->loadDefinitions(file);
    PlaceableObject* crate = make<PlaceableObject>(L"Supply Crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->primaryAction, nullptr) << "the action names a function the shipped scripts define";

    models.clips[L"Open"] = 1.0;
    std::unique_ptr<IObjectModel> lid(models.loadAnimatedModel("Models/lid.fbx"));
    // The model the definition gave the crate is kept, to be put back for the last call and so
    // that lid is no longer referenced.
    IObjectModel* still = crate->loadedModel;
    crate->loadedModel = crate->model = lid.get();
    crate->defaultAnimation = L"Closed";
    EXPECT_TRUE(engine->callPlaceableFunction(crate, crate->primaryAction));
    // The shipped action blends into Open, plays it once and falls back to the default clip
    // Closed.
    EXPECT_EQ(static_cast<FakeRiggedModel*>(lid.get())->played, (std::vector<std::wstring>{L"blendonce:Open>Closed"}));
    // A crate of a still model has nothing to play, and the action still runs.
    crate->loadedModel = crate->model = still;
    EXPECT_TRUE(engine->callPlaceableFunction(crate, crate->primaryAction));
    // The configuration is a local of this test, so the shared record must let go of it before it
    // is destroyed.
    globals->gameConfig = nullptr;
}

}  // namespace
