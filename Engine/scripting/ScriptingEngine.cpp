/*
 * Owns the Lua interpreter together with the host object and runs script code in it: whole files,
 * globals by name, and functions held by registry reference. Opening creates the pair, and
 * starting it registers the classes before the start-up script runs, so that the script finds
 * them. The running methods share one pattern: remember the stack top, push, make a protected
 * call, log a failure and restore the top. The serial ties a function reference to the interpreter
 * it was taken in, which is why a reload has to swap state, host and serial together.
 */
#include "scripting/ScriptingEngine.h"

#include <filesystem>

#include <lua.hpp>

#include <atomic>
#include <exception>
#include <string>

#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "scripting/Caldrith.h"
#include "scripting/CaldrithFunction.h"
#include "scripting/LuaFile.h"
#include "scripting/ScriptClasses.h"

namespace {

// Counting starts at 1, so the 0 a ScriptingEngine holds before open matches no interpreter. A
// failed reload uses up a number, which does no harm because serials are just compared for
// equality.
std::atomic<std::uint64_t> nextSerial{1};

void logError(int channel, const char* text) {
    // The interpreter's text is an argument, never a format.
    DebugOutput::getInstance()->printChannelPriorityA(channel, ePriorityError, "%s\n", text);
}

// The message of a failed load or call (popped); Lua's C++ build hands an
// exception that escaped a C function to the protected call as status -1
// without a message, so there may be none.
void logStatus(lua_State* state, int channel, int status) {
    // The text is copied before the pop, since Lua may collect the string once it has left the
    // stack.
    const char* text = lua_tostring(state, -1);
    std::string message = text ? text : (status == LUA_ERRMEM ? "not enough memory" : "script error without a message");
    lua_pop(state, 1);
    logError(channel, message.c_str());
}

// Each of the four kinds pushes exactly one value; callScriptFunction relies on that when it
// passes the list's size as the argument count.
void pushArgument(lua_State* state, const ScriptArgument& argument) {
    switch (argument.kind) {
        case ScriptArgument::Kind::Integer:
            lua_pushinteger(state, static_cast<lua_Integer>(argument.integer));
            break;
        case ScriptArgument::Kind::Number:
            lua_pushnumber(state, argument.number);
            break;
        case ScriptArgument::Kind::Boolean:
            lua_pushboolean(state, argument.boolean ? 1 : 0);
            break;
        case ScriptArgument::Kind::Text:
            // The explicit length keeps zero bytes inside the text, which a plain C string push
            // would cut off.
            lua_pushlstring(state, argument.text.data(), argument.text.size());
            break;
    }
}

}  // namespace

// A name that is not defined pushes nil, so the protected call fails, the error is logged and the
// result is false.
bool callScriptFunction(lua_State* state, const std::string& name, std::initializer_list<ScriptArgument> arguments) {
    if (!state)
        return false;
    const int top = lua_gettop(state);
    bool ok = false;
    try {
        // Room for the arguments, the function and one spare slot. Nothing has been pushed yet, so
        // this early return leaves the stack balanced.
        if (!lua_checkstack(state, static_cast<int>(arguments.size()) + 2))
            return false;
        lua_getglobal(state, name.c_str());
        for (const ScriptArgument& argument : arguments)
            pushArgument(state, argument);
        // The call removes the function and its arguments even when it fails, leaving either the
        // results or a single error value.
        const int status = lua_pcall(state, static_cast<int>(arguments.size()), LUA_MULTRET, 0);
        ok = status == 0;
        if (!ok)
            logStatus(state, eDebugChannelParsing, status);
    } catch (...) {
        logError(eDebugChannelParsing, ("calling " + name + " failed").c_str());
        ok = false;
    }
    lua_settop(state, top);  // results would pile up one call after another
    return ok;
}

ScriptingEngine::ScriptingEngine() {
    open();
}

// Overwrites both pointers without releasing what they held, so a caller with a live pair must set
// it aside first, as reload does. When no interpreter can be created the host object still exists,
// and the running methods return false.
void ScriptingEngine::open() {
    stateSerial = nextSerial.fetch_add(1);
    luaState = luaL_newstate();
    if (luaState) {
        luaL_openlibs(luaState);
        script::setUpState(luaState);
    }
    caldrith = new Caldrith();
}

bool ScriptingEngine::reload() {
    // The new interpreter starts beside the old one and takes its place only
    // once its start-up script ran: an edit that breaks it keeps the running
    // scripts, and every reference into them, as they were.
    lua_State* oldState = luaState;
    // From open onward the members name the new pair, so engine calls made by the start-up script
    // reach the new interpreter.
    Caldrith* oldHost = caldrith;
    const std::uint64_t oldSerial = stateSerial;
    luaState = nullptr;
    caldrith = nullptr;
    open();
    // The null test is needed because startInterpreter reports success when there is no
    // interpreter at all.
    if (!luaState || !startInterpreter()) {
        // This closes the new pair, as the old one is held in the locals. Restoring the old serial
        // afterwards makes existing function references match again.
        shutdown();
        luaState = oldState;
        caldrith = oldHost;
        stateSerial = oldSerial;
        logError(eDebugChannelParsing, "The reloaded scripts did not start; the running ones stay");
        return false;
    }
    lua_gc(oldState, LUA_GCCOLLECT, 0);
    // The old interpreter's global still refers to the old host, so the interpreter is closed
    // before that host is deleted.
    lua_close(oldState);
    delete oldHost;
    return true;
}

ScriptingEngine::~ScriptingEngine() {
    shutdown();
}

bool ScriptingEngine::start() {
    startInterpreter();
    return true;
}

// The result matters to reload, while start ignores it. A failed registration does not stop the
// script from running, but the result stays false.
bool ScriptingEngine::startInterpreter() {
    if (!luaState)
        return true;
    bool ok = true;
    try {
        script::registerEngineClasses(luaState);
        // The host's own object: scripts may use it but never own it.
        script::pushShared(luaState, caldrith, true);
        lua_setglobal(luaState, "Caldrith");
    } catch (...) {
        logError(eDebugChannelParsing, "Registering the script classes failed");
        lua_settop(luaState, 0);
        ok = false;
    }
    std::string path = "Scripts/Terrain.lua";
    // Without a game config the relative path is used as it stands, from the working directory.
    if (const GameConfig* config = System::getGlobals()->gameConfig)
        path = toNarrow(config->getAssetPath(toWide(path)));
    // A missing start-up script is logged by the run and is no failure.
    std::error_code ec;
    // The error code overload does not throw when the path cannot be examined; such a path counts
    // as absent.
    const bool present = std::filesystem::is_regular_file(path, ec);
    // With the classes registered, a script that ran gives true, one that is present but failed
    // gives false, and an absent one gives true.
    return runFile(path) ? ok : ok && !present;
}

// The interpreter goes before the host, because its global "Caldrith" refers to that object.
// Nulling both pointers is what lets the destructor follow an explicit shutdown.
void ScriptingEngine::shutdown() {
    if (luaState) {
        lua_gc(luaState, LUA_GCCOLLECT, 0);
        lua_close(luaState);  // collects every binding object, deleting the script-owned ones
        luaState = nullptr;
    }
    delete caldrith;
    caldrith = nullptr;
}

bool ScriptingEngine::runFile(const std::string& path) {
    if (!luaState)
        return false;
    const int top = lua_gettop(luaState);
    bool ok = false;
    try {
        // Loading only compiles the file and pushes it as a function; its code runs in the
        // protected call below. A missing file shows up here as LUA_ERRFILE.
        int status = luaL_loadfile(luaState, path.c_str());
        if (status == 0) {
            status = lua_pcall(luaState, 0, LUA_MULTRET, 0);
            ok = status == 0;
            if (!ok)
                logStatus(luaState, eDebugChannelParsing, status);
        } else if (status == LUA_ERRSYNTAX || status == LUA_ERRMEM || status == LUA_ERRFILE) {
            logStatus(luaState, eDebugChannelParsing, status);
        }
    } catch (...) {
        logError(eDebugChannelParsing, ("Running " + path + " failed").c_str());
    }
    lua_settop(luaState, top);  // whatever the chunk returned is dropped
    return ok;
}

bool ScriptingEngine::callFunction(const std::string& name, std::initializer_list<ScriptArgument> arguments) {
    return callScriptFunction(luaState, name, arguments);
}

bool ScriptingEngine::callPlaceableFunction(GameObject* object, CaldrithFunction* function) {
    return callObjectFunction(object, function);
}

bool ScriptingEngine::callGameObjectFunction(GameObject* object, CaldrithFunction* function) {
    return callObjectFunction(object, function);
}

// Shared by both public object calls. The function is fetched from the registry by its reference,
// then receives the object, if passSelf is set, followed by its stored arguments.
bool ScriptingEngine::callObjectFunction(GameObject* object, CaldrithFunction* function) {
    if (!function || !luaState)
        return false;
    const int top = lua_gettop(luaState);
    bool ok = false;
    try {
        // The three extra slots cover the function and the object, with one to spare.
        lua_checkstack(luaState, CaldrithFunction::kMaxArguments + 3);
        // A reference taken in another (closed) interpreter is no reference.
        if (function->hasReference() && function->interpreter == stateSerial)
            lua_rawgeti(luaState, LUA_REGISTRYINDEX, function->reference);
        else
            lua_pushnil(luaState);
        // Another kind of value returns false without a log entry, while nil goes on to the
        // protected call so that Lua's own error is logged.
        if (!lua_isfunction(luaState, -1) && !lua_isnil(luaState, -1)) {
            lua_settop(luaState, top);
            return false;
        }
        // The count must equal the values pushed above the function, because Lua finds the
        // function by counting down from the top. With passSelf and two arguments it is 3.
        int count = 0;
        if (function->passSelf) {
            script::pushGameObject(luaState, object);
            ++count;
        }
        for (const std::string& argument : function->arguments) {
            // Arguments reach the script as Lua strings, so one that looks like a number arrives
            // as text.
            lua_pushlstring(luaState, argument.data(), argument.size());
            ++count;
        }
        const int status = lua_pcall(luaState, count, LUA_MULTRET, 0);
        ok = status == 0;
        if (!ok)
            logStatus(luaState, eDebugChannelLua, status);
    } catch (...) {
        logError(eDebugChannelLua, ("Calling " + function->functionName() + " failed").c_str());
        ok = false;
    }
    lua_settop(luaState, top);
    return ok;
}

bool ScriptingEngine::loadScriptFile(const std::string& path) {
    ContentManager* content = System::getGlobals()->contentManager;
    if (!content)
        return false;
    try {
        // A null result counts as failure without a log entry here; a thrown std::exception is
        // logged with its message.
        return content->load<LuaFile>(path) != nullptr;
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelLua, ePriorityError, "Loading %s failed: %s\n",
                                                          path.c_str(), e.what());
    }
    return false;
}

// Null can mean that there is no content manager, that the load threw, or that the load itself
// returned null, so callers must test the result.
CaldrithFunction* ScriptingEngine::loadFunction(const std::string& name) {
    ContentManager* content = System::getGlobals()->contentManager;
    if (!content)
        return nullptr;
    try {
        return content->load<CaldrithFunction>(name);
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelLua, ePriorityError, "Loading %s failed: %s\n",
                                                          name.c_str(), e.what());
    }
    return nullptr;
}
