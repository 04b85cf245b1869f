/*
 * Turns a name of the form "function,arg1,..." into a registry reference to that global Lua
 * function. loadFromFile opens no file: it splits the text after the first slash, looks the
 * function up in the running interpreter and records that interpreter's serial beside the
 * reference. unload resets these fields but releases nothing in Lua.
 */
#include "scripting/CaldrithFunction.h"

#include <lua.hpp>

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "scripting/ScriptingEngine.h"

CaldrithFunction::CaldrithFunction() {
    // Slots that the name does not fill keep the text "nil".
    arguments.fill("nil");
}

bool CaldrithFunction::shouldReload(bool& compareTime) {
    compareTime = false;
    return true;
}

void CaldrithFunction::unload() {
    interpreter = 0;
    reference = -1;
    arguments.fill("nil");
    passSelf = false;
}

int CaldrithFunction::loadFromFile(const std::string& path, bool& loadedFlag, int64_t&) {
    // The resolved path puts a folder in front of the name: the name is what
    // follows the first "/".
    const std::size_t slash = path.find('/');
    const std::string text = slash == std::string::npos ? path : path.substr(slash + 1);

    // For "scripts/dig,self,3," the tokens are "dig", "self", "3" and an empty one, which is
    // dropped after the loop.
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        tokens.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (tokens.size() > 1 && tokens.back().empty())
        tokens.pop_back();  // a trailing comma adds nothing
    name = tokens.front();

    auto* engine = dynamic_cast<ScriptingEngine*>(globals->scriptingEngine);
    lua_State* state = engine ? engine->state() : nullptr;
    if (!state)
        return 1;
    lua_getglobal(state, name.c_str());
    if (lua_isfunction(state, -1)) {
        // luaL_ref pops the function, which leaves the stack level; the failing branch has to pop
        // the value itself.
        reference = luaL_ref(state, LUA_REGISTRYINDEX);
        interpreter = engine->serial();
    } else {
        // Anything but a function (or nothing) leaves no reference; the
        // definition that named it loads on without a primary action.
        if (!lua_isnil(state, -1))
            DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelParsing, ePriorityError,
                                                              "Caldrith Function %s is a %s, not a function\n",
                                                              name.c_str(), luaL_typename(state, -1));
        lua_pop(state, 1);
        return 1;
    }

    int count = 0;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        // The limit is tested before the token is looked at, so a "self" that follows eight
        // arguments is refused too.
        if (count == kMaxArguments) {
            DebugOutput::getInstance()->printChannelPriorityA(
                eDebugChannelParsing, ePriorityError, "Caldrith Function %s has too many parameters\n", name.c_str());
            break;
        }
        if (tokens[i] == "self")
            passSelf = true;
        else
            arguments[static_cast<std::size_t>(count++)] = tokens[i];
    }
    loadedFlag = true;
    return 0;
}
