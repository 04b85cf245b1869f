#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/IScriptHost.h"
#include "gameplay/IScriptContent.h"

struct lua_State;
class Caldrith;

// The script host: one Lua 5.1 interpreter with the engine classes
// registered, the global "Caldrith" and the start-up script. Main thread only.
//
// Engine code calls script functions by name through callFunction, e.g. a
// block edit: host->callFunction("placeBlock", {int(material), 0.0}).
class ScriptingEngine : public IScriptHost, public IScriptContent {
public:
    // A new interpreter with the standard libraries and the binding set-up,
    // and the host's own Caldrith object.
    ScriptingEngine();
    ~ScriptingEngine() override;
    ScriptingEngine(const ScriptingEngine&) = delete;
    ScriptingEngine& operator=(const ScriptingEngine&) = delete;

    // Registers the classes, sets "Caldrith" and runs "Scripts/Terrain.lua"
    // (resolved through GameConfig). True whatever the script did.
    bool start();
    // Full collection, close, then the Caldrith object. Safe to repeat.
    void shutdown();

    bool runFile(const std::string& path) override;
    bool callFunction(const std::string& name, std::initializer_list<ScriptArgument> arguments) override;
    // Both hand the object to the script as its own class (a crate arrives as
    // a "PlaceableObject", a character as a "Character"), so the methods of
    // that class work on it whichever way the engine reached it.
    bool callPlaceableFunction(GameObject* object, CaldrithFunction* function) override;
    bool callGameObjectFunction(GameObject* object, CaldrithFunction* function) override;
    IScriptContent* content() override { return this; }
    bool reload() override;

    // Script content through the ContentManager; failures are logged and
    // contained (false or null), so one bad definition does not stop the rest.
    bool loadScriptFile(const std::string& path) override;
    CaldrithFunction* loadFunction(const std::string& name) override;

    lua_State* state() const { return luaState; }
    // Tells this interpreter apart from earlier ones (script references
    // taken in a closed interpreter are worth nothing).
    std::uint64_t serial() const { return stateSerial; }
    Caldrith* host() const { return caldrith; }

private:
    void open();
    // start's work: false when the classes could not be registered or the
    // start-up script exists and failed.
    bool startInterpreter();
    bool callObjectFunction(GameObject* object, CaldrithFunction* function);

    lua_State* luaState = nullptr;
    Caldrith* caldrith = nullptr;
    std::uint64_t stateSerial = 0;
};

// Calls the global `name` in `state` with the arguments; results dropped, the
// stack left as it was. Errors are logged on channel Parsing (priority Error).
bool callScriptFunction(lua_State* state, const std::string& name, std::initializer_list<ScriptArgument> arguments);
