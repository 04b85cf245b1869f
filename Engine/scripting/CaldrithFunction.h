#pragma once
#include <array>
#include <string>

#include "core/Content.h"
#include "core/System.h"

struct lua_State;

// A reference to one global script function with up to eight string
// arguments, named "function,arg1,...,arg8" (the token "self" passes the
// object first). The reference belongs to the interpreter it was taken in;
// a reference of an interpreter that has since closed counts as none.
class CaldrithFunction : public Content, public System {
public:
    static constexpr bool kTestExistence = false;
    static constexpr int kMaxArguments = 8;

    CaldrithFunction();
    ~CaldrithFunction() override = default;

    bool shouldReload(bool& compareTime) override;
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    // Forgets the reference without touching the interpreter (it may be closed).
    void unload() override;

    bool hasReference() const { return reference >= 0; }
    const std::string& functionName() const { return name; }

    std::uint64_t interpreter = 0;  // serial of the ScriptingEngine's state
    int reference = -1;             // registry reference, -1 for none
    std::array<std::string, kMaxArguments> arguments;
    bool passSelf = false;

private:
    std::string name;
};
