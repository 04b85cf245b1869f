#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

class CaldrithFunction;
class GameObject;
class IScriptContent;

// One argument of a call into a script function by name.
struct ScriptArgument {
    enum class Kind { Integer, Number, Boolean, Text };
    ScriptArgument(int value) : kind(Kind::Integer), integer(value) {}
    ScriptArgument(std::int64_t value) : kind(Kind::Integer), integer(value) {}
    ScriptArgument(double value) : kind(Kind::Number), number(value) {}
    ScriptArgument(bool value) : kind(Kind::Boolean), boolean(value) {}
    ScriptArgument(const char* value) : kind(Kind::Text), text(value ? value : "") {}
    ScriptArgument(std::string value) : kind(Kind::Text), text(std::move(value)) {}

    Kind kind;
    std::int64_t integer = 0;
    double number = 0.0;
    bool boolean = false;
    std::string text;
};

// What the engine asks of the script host. The host (ScriptingEngine) sits
// above the libraries whose classes it exposes to scripts, so the game
// states and the game objects reach it through this interface, published as
// EngineGlobals::scriptingEngine. Main thread only. No call throws: script
// errors are logged and give false.
class IScriptHost {
public:
    virtual ~IScriptHost() = default;

    // Calls the global script function `name` with the arguments; results
    // are dropped. A missing function or a script error is logged (channel
    // Parsing, priority Error) and gives false.
    virtual bool callFunction(const std::string& name, std::initializer_list<ScriptArgument> arguments) = 0;
    // The script function of an object's content reference (null allowed:
    // false), given the object first when the reference names "self".
    virtual bool callPlaceableFunction(GameObject* object, CaldrithFunction* function) = 0;
    virtual bool callGameObjectFunction(GameObject* object, CaldrithFunction* function) = 0;
    // Runs a script file (a path as given, not resolved); false on any error.
    virtual bool runFile(const std::string& path) = 0;
    // Script content for object definitions ("path" and "primaryAction").
    virtual IScriptContent* content() = 0;
    // "Reload Assets": a new interpreter is started (the classes, "Caldrith"
    // and the start-up script again) and replaces the old one; the host
    // object itself stays, so the published pointer stays valid. Script
    // content then reloads itself into the new interpreter. False when the
    // new one did not start: the old interpreter runs on untouched, and
    // script content must not be reloaded.
    virtual bool reload() = 0;
};
