#pragma once
#include <cstdint>
#include <string>

class ScriptLink;

namespace script {

// The identity of one script class: compared by address in binding objects.
struct ClassInfo {
    const char* name;
    std::string constName;  // name + "_const"
    // The object (viewed as this class) viewed as `as`, when `as` is this
    // class or one of its bases; null otherwise.
    void* (*viewAs)(void* object, const ClassInfo* as);
    // Deletes a script-owned object; null for classes scripts never delete.
    void (*destroy)(void* object);
    // Classes whose objects only the engine makes (the terrain, the physics
    // world, the game states): scripts cannot take them over.
    bool engineOnly;
};

// The full userdata that stands for one engine object in one interpreter.
struct BindingObject {
    void* object;  // viewed as cls; null once the engine deleted the object
    const ClassInfo* cls;
    std::uint32_t flags;
    ScriptLink* link;  // the lifetime hook `object` is registered with, or null
};

constexpr std::uint32_t kReadOnly = 1;
constexpr std::uint32_t kScriptOwned = 2;
// An object the engine handed out and keeps (the host object, the HUD
// manager, the terrain, a world object, a chunk in the terrain's list or a
// voxel inside it): set_owner cannot hand it to the script, whose collection
// would delete what the engine still holds.
constexpr std::uint32_t kEngineKept = 4;

constexpr int kCppOwns = 1;
constexpr int kLuaOwns = 2;

enum class Owner { NoChange, Cpp, Lua };

}  // namespace script
