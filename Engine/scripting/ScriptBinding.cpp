/*
 * Keeps the bookkeeping that ties a C++ object to its Lua userdata. setUpState must run first on a
 * state, because later lookups read the weak table and the "OOLua" table it leaves in the
 * registry. findLive and enterWeak look up and record userdata by object address, and both rely on
 * toBinding, which recognises the binding's userdata by a tag in the metatable. When Lua frees a
 * userdata, collect cuts its lifetime link and deletes the object only if the script owns it.
 */
#include "scripting/ScriptBinding.h"

#include <cstdlib>

namespace script {
namespace {

// Registry keys (addresses only: scripts cannot make these light userdata).
char weakTableKey;
char bindingTagKey;

void pushWeakTable(lua_State* state) {
    lua_pushlightuserdata(state, &weakTableKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
}

int preloadBindingTable(lua_State* state) {
    lua_getfield(state, LUA_REGISTRYINDEX, "OOLua");
    return 1;
}

}  // namespace

void setUpState(lua_State* state) {
    // Pushed objects by address; the values are weak, so the table never
    // keeps a binding object alive.
    lua_pushlightuserdata(state, &weakTableKey);
    // The first table will hold the objects and the second becomes its metatable; the key stays
    // beneath both for the final rawset.
    lua_newtable(state);
    lua_newtable(state);
    lua_pushstring(state, "v");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);

    lua_newtable(state);
    lua_setfield(state, LUA_REGISTRYINDEX, "OOLua");
    lua_getglobal(state, "package");
    // Without the package library there is no preload table and this step is skipped, so open that
    // library first if scripts need require("OOLua").
    if (lua_istable(state, -1)) {
        lua_getfield(state, -1, "preload");
        if (lua_istable(state, -1)) {
            lua_pushcfunction(state, &preloadBindingTable);
            lua_setfield(state, -2, "OOLua");
        }
        lua_pop(state, 1);
    }
    lua_pop(state, 1);

    lua_pushinteger(state, kCppOwns);
    lua_setglobal(state, "Cpp_owns");
    lua_pushinteger(state, kLuaOwns);
    lua_setglobal(state, "Lua_owns");
}

// The index must be absolute, since two values are pushed before the rawset uses it.
void tagMetatable(lua_State* state, int index) {
    lua_pushlightuserdata(state, &bindingTagKey);
    lua_pushboolean(state, 1);
    lua_rawset(state, index);
}

BindingObject* toBinding(lua_State* state, int index) {
    // lua_getmetatable pushes nothing when it fails, so this early return leaves the stack
    // balanced.
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index))
        return nullptr;
    lua_pushlightuserdata(state, &bindingTagKey);
    lua_rawget(state, -2);
    const bool tagged = lua_toboolean(state, -1) != 0;
    lua_pop(state, 2);
    if (!tagged || lua_objlen(state, index) < sizeof(BindingObject))
        return nullptr;
    return static_cast<BindingObject*>(lua_touserdata(state, index));
}

BindingObject* findLive(lua_State* state, void* address) {
    pushWeakTable(state);
    lua_pushlightuserdata(state, address);
    lua_rawget(state, -2);
    lua_remove(state, -2);
    BindingObject* binding = toBinding(state, -1);
    // An entry whose object the engine deleted stands for nothing: a new
    // object at the same address gets a binding object of its own.
    if (!binding || !binding->object) {
        lua_pop(state, 1);
        return nullptr;
    }
    return binding;
}

void enterWeak(lua_State* state, int index, void* address) {
    pushWeakTable(state);
    lua_pushlightuserdata(state, address);
    lua_rawget(state, -2);
    BindingObject* existing = toBinding(state, -1);
    lua_pop(state, 1);
    if (!existing || !existing->object) {
        lua_pushlightuserdata(state, address);
        lua_pushvalue(state, index);
        lua_rawset(state, -3);
    }
    lua_pop(state, 1);
}

int collect(lua_State* state) {
    BindingObject* binding = toBinding(state, 1);
    if (!binding || !binding->object)
        return 0;
    void* object = binding->object;
    // Detach gets the same slot address that push attached, and must run before this userdata's
    // memory goes away.
    if (binding->link)
        binding->link->detach(&binding->object);
    // Both fields are cleared before the delete, so a second call finds a null object and returns
    // without deleting again.
    binding->link = nullptr;
    binding->object = nullptr;
    if ((binding->flags & kScriptOwned) && binding->cls->destroy)
        binding->cls->destroy(object);
    return 0;
}

// The binding's own texts stand as they are, without the caller's position.
void raiseReadOnly(lua_State* state, const char* className) {
    lua_pushfstring(state, "%s \"%s\" %s", "Tried to pull a none constant", className, "pointer from a const pointer");
    lua_error(state);
    std::abort();  // lua_error does not return
}

void raiseDeleted(lua_State* state, const char* className) {
    luaL_error(state, "Tried to use a %s that the engine has deleted", className);
    std::abort();
}

int raiseNoMatch(lua_State* state, const char* className) {
    // The count is read before the message is pushed: with 2 values on the stack the text starts
    // "Could not match 2 parameter constructor".
    lua_pushfstring(state, "%s %d %s %s", "Could not match", lua_gettop(state), "parameter constructor for type",
                    className);
    return lua_error(state);
}

int raiseNoDefault(lua_State* state, const char* className) {
    lua_pushfstring(state, "%s %s %s", "No parameters passed to the constructor of the type", className,
                    "which does not have a default constructor.");
    return lua_error(state);
}

void setInRegistryTable(lua_State* state, const char* name) {
    lua_getfield(state, LUA_REGISTRYINDEX, "OOLua");
    lua_insert(state, -2);
    lua_setfield(state, -2, name);
    lua_pop(state, 1);
}

void makeWritable(lua_State* state, int index, BindingObject* binding) {
    luaL_getmetatable(state, binding->cls->name);
    // Script variables share this one userdata, so every reference to it becomes writable at once.
    // The index must be absolute because the metatable is already on top.
    lua_setmetatable(state, index);
    binding->flags &= ~kReadOnly;
}

}  // namespace script
