/*
 * Answers each reload check with yes and runs the script through the engine's script host on load.
 */
#include "scripting/LuaFile.h"

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/IScriptHost.h"

bool LuaFile::shouldReload(bool& compareTime) {
    compareTime = false;
    return true;
}

int LuaFile::loadFromFile(const std::string& path, bool& loadedFlag, int64_t&) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelLua, ePriorityInfo, "Reloading Lua File: %s\n",
                                                      path.c_str());
    // With no script host, nothing runs and the file still counts as loaded.
    if (IScriptHost* host = globals->scriptingEngine)
        host->runFile(path);
    loadedFlag = true;
    return 0;
}
