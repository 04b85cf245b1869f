#pragma once
#include <string>

class CaldrithFunction;

// Script content loaded through the content manager for object definitions.
class IScriptContent {
public:
    virtual ~IScriptContent() = default;
    // Loads (and so runs once) a script file; false when it cannot be loaded.
    virtual bool loadScriptFile(const std::string& path) = 0;
    // A script-function reference kept by the content manager, or null.
    virtual CaldrithFunction* loadFunction(const std::string& name) = 0;
};
