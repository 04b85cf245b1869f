#pragma once
#include "core/Content.h"
#include "core/System.h"

// A script file as content: loading it runs it in the current interpreter.
// It stays loaded even when the run failed (the failure is logged).
class LuaFile : public Content, public System {
public:
    static constexpr bool kTestExistence = true;

    LuaFile() = default;
    ~LuaFile() override = default;

    // Always reloaded (Reload Assets runs every script again).
    bool shouldReload(bool& compareTime) override;
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override {}
};
