#pragma once
// The binding layer between Lua 5.1 and engine classes, over the plain C API.
//
// Each script class T is described by a specialisation of ScriptClass<T>:
//   static constexpr const char* name;          the script name
//   using Bases = TypeList<...>;                direct bases, in order
//   static constexpr bool deletable;            scripts may own (and delete) it
//   static std::span<const Method<T>> methods(), readOnlyMethods();
// and optionally:
//   static int construct(lua_State*);           "new"
//   static void enums(lua_State*, int table);   constants in the method table
//   static void operators(lua_State*, int metatable);
//   static constexpr bool hasSetOwner = false;  no "set_owner", no "__gc"
//   static constexpr bool engineOnly = true;    never script-owned
//
// A declared base need not be a C++ base of T: the object is then viewed as
// that base only when its dynamic type has one (a cross cast), and has no
// such view otherwise.
//
// Every class gets four tables: the method table (global N), its class
// metatable (registry N), the read-only method table (global N_const) and
// the read-only metatable (registry N_const). A binding object is a full
// userdata (BindingObject) carrying one of the two metatables.
#include <lua.hpp>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/ScriptLink.h"
#include "scripting/BindingObject.h"
#include "scripting/ScriptTypeError.h"

namespace script {

template <class... T>
struct TypeList {};

template <class T>
struct ScriptClass;

template <class T>
struct Method {
    const char* name;
    int (*call)(lua_State* state, T* self);
};

// ---- non-template helpers (ScriptBinding.cpp) ----

// Weak object table, the "OOLua" table with its preload entry, Cpp_owns and Lua_owns.
void setUpState(lua_State* state);
// The binding object at a stack slot, or null for any other value.
BindingObject* toBinding(lua_State* state, int index);
// Marks a metatable as one of the binding's, so pulls can tell its userdata apart.
void tagMetatable(lua_State* state, int index);
// Pushes the live binding object entered under the address and returns it;
// pushes nothing and returns null when there is none.
BindingObject* findLive(lua_State* state, void* address);
// Enters the userdata at `index` under the address unless a live one is there.
void enterWeak(lua_State* state, int index, void* address);
// "__gc" of every class.
int collect(lua_State* state);
[[noreturn]] void raiseReadOnly(lua_State* state, const char* className);
[[noreturn]] void raiseDeleted(lua_State* state, const char* className);
// The constructor errors.
int raiseNoMatch(lua_State* state, const char* className);
int raiseNoDefault(lua_State* state, const char* className);
// Registry entry N of the table "OOLua" set to the value on top (popped).
void setInRegistryTable(lua_State* state, const char* name);
// Makes a binding object writable: its class metatable, read-only bit cleared.
void makeWritable(lua_State* state, int index, BindingObject* binding);

// ---- traits ----

template <class T>
constexpr bool hasSetOwner() {
    if constexpr (requires { ScriptClass<T>::hasSetOwner; })
        return ScriptClass<T>::hasSetOwner;
    else
        return true;
}

template <class T>
constexpr bool engineOnly() {
    if constexpr (requires { ScriptClass<T>::engineOnly; })
        return ScriptClass<T>::engineOnly;
    else
        return false;
}

template <class T, class F>
void forEachBase(F&& f) {
    [&]<class... B>(TypeList<B...>) { (f.template operator()<B>(), ...); }(typename ScriptClass<T>::Bases{});
}

// Bases depth first: a base, then its own bases, in declaration order.
template <class T, class F>
void forEachAncestor(F&& f) {
    forEachBase<T>([&]<class B>() {
        f.template operator()<B>();
        forEachAncestor<B>(f);
    });
}

// The object viewed as its declared base (or ancestor) B; null when the
// object has no B part.
template <class T, class B>
B* baseView(T* object) {
    if constexpr (std::is_base_of_v<B, T>)
        return static_cast<B*>(object);
    else
        return dynamic_cast<B*>(object);
}

template <class T>
ScriptLink* linkOf(T* object) {
    if constexpr (requires { object->scriptLink; })
        return &object->scriptLink;
    else
        return nullptr;
}

template <class T>
const ClassInfo& classInfo();

template <class T>
void* viewAs(void* object, const ClassInfo* as) {
    if (as == &classInfo<T>())
        return object;
    void* result = nullptr;
    T* self = static_cast<T*>(object);
    forEachAncestor<T>([&]<class B>() {
        if (!result && as == &classInfo<B>())
            result = baseView<T, B>(self);
    });
    return result;
}

template <class T>
void destroyObject(void* object) {
    delete static_cast<T*>(object);
}

template <class T>
const ClassInfo& classInfo() {
    static const ClassInfo info{ScriptClass<T>::name, std::string(ScriptClass<T>::name) + "_const", &viewAs<T>,
                                [] {
                                    if constexpr (ScriptClass<T>::deletable)
                                        return &destroyObject<T>;
                                    else
                                        return static_cast<void (*)(void*)>(nullptr);
                                }(),
                                engineOnly<T>()};
    return info;
}

// ---- push and pull ----

template <class T>
void enterViews(lua_State* state, int index, T* object) {
    enterWeak(state, index, object);
    forEachAncestor<T>([&]<class B>() {
        if (B* view = baseView<T, B>(object))
            enterWeak(state, index, view);
    });
}

// A new binding object; nil for no object. `link` overrides the object's own
// lifetime hook (a voxel wrapper lives as long as its chunk).
template <class T>
void push(lua_State* state, T* object, bool readOnly, Owner owner, bool kept = false, ScriptLink* link = nullptr) {
    const ClassInfo& info = classInfo<T>();
    if (!object) {
        lua_pushnil(state);
        return;
    }
    luaL_getmetatable(state, readOnly ? info.constName.c_str() : info.name);
    if (!lua_istable(state, -1)) {  // class not registered in this interpreter
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    auto* binding = static_cast<BindingObject*>(lua_newuserdata(state, sizeof(BindingObject)));
    binding->object = object;
    binding->cls = &info;
    binding->flags =
        (readOnly ? kReadOnly : 0u) | (owner == Owner::Lua ? kScriptOwned : 0u) | (kept ? kEngineKept : 0u);
    binding->link = link ? link : linkOf(object);
    if (binding->link)
        binding->link->attach(&binding->object);
    lua_insert(state, -2);
    lua_setmetatable(state, -2);
    enterViews(state, lua_gettop(state), object);
}

template <class T>
T* pull(lua_State* state, int index, bool strict) {
    BindingObject* binding = toBinding(state, index);
    if (!binding)
        return nullptr;
    if (!binding->object)
        raiseDeleted(state, binding->cls->name);
    if (strict && (binding->flags & kReadOnly))
        raiseReadOnly(state, ScriptClass<T>::name);
    if (binding->cls == &classInfo<T>())
        return static_cast<T*>(binding->object);
    return static_cast<T*>(binding->cls->viewAs(binding->object, &classInfo<T>()));
}

// Writable T only: a read-only one counts as no match (constructors).
template <class T>
T* pullWritableOrNone(lua_State* state, int index) {
    BindingObject* binding = toBinding(state, index);
    if (!binding || (binding->flags & kReadOnly))
        return nullptr;
    return pull<T>(state, index, false);
}

// The binding object the interpreter already has for the object, pushed
// writable (re-typed to T when its class is neither T nor derived from T);
// false and nothing pushed when there is none.
template <class T>
bool repush(lua_State* state, T* object) {
    if (!object)
        return false;
    BindingObject* binding = findLive(state, object);
    forEachAncestor<T>([&]<class B>() {
        B* view = baseView<T, B>(object);
        if (!binding && view && static_cast<void*>(view) != static_cast<void*>(object))
            binding = findLive(state, view);
    });
    if (!binding)
        return false;
    const int index = lua_gettop(state);
    if (binding->cls->viewAs(binding->object, &classInfo<T>())) {
        if (binding->flags & kReadOnly)
            makeWritable(state, index, binding);
        return true;
    }
    ScriptLink* link = linkOf(object);
    if (link && link != binding->link) {
        if (binding->link)
            binding->link->detach(&binding->object);
        link->attach(&binding->object);
        binding->link = link;
    }
    binding->object = object;
    binding->cls = &classInfo<T>();
    binding->flags &= ~kReadOnly;
    luaL_getmetatable(state, classInfo<T>().name);
    lua_setmetatable(state, index);
    enterViews(state, index, object);
    return true;
}

// An engine-owned object handed to a script: its existing binding object,
// else a new writable one with no change of ownership.
template <class T>
void pushShared(lua_State* state, T* object, bool kept = false, ScriptLink* link = nullptr) {
    if (repush(state, object)) {
        if (kept)
            toBinding(state, -1)->flags |= kEngineKept;
        return;
    }
    push(state, object, false, Owner::NoChange, kept, link);
}

// A new object made for the script (constructors, vector results).
template <class T>
int pushOwned(lua_State* state, T* object) {
    push(state, object, false, Owner::Lua);
    return 1;
}

// ---- callers and metamethods ----

// Runs entry (a method of B, one of T's classes) on argument 1 pulled as T.
template <class T, class B, bool Strict>
int callMethod(lua_State* state) {
    const auto* entry = static_cast<const Method<B>*>(lua_touserdata(state, lua_upvalueindex(1)));
    T* self = pull<T>(state, 1, Strict);
    if (!self)
        return luaL_error(state, "%s method \"%s\" called without a %s object (write obj:%s())", ScriptClass<T>::name,
                          entry->name, ScriptClass<T>::name, entry->name);
    const char* kind = nullptr;
    std::string what;
    B* part = baseView<T, B>(self);
    if (!part)
        return luaL_error(state, "this %s has no %s part for \"%s\"", ScriptClass<T>::name, ScriptClass<B>::name,
                          entry->name);
    try {
        return entry->call(state, part);
    } catch (void*) {
        throw;  // the interpreter's own error unwinding
    } catch (const ScriptTypeError& e) {
        kind = "OOLUA::Type_error";
        what = e.what();
    } catch (const std::runtime_error& e) {
        kind = "std::runtime_error";
        what = e.what();
    } catch (...) {
        kind = "Unknown type";
        what = " ";
    }
    lua_pushfstring(state, "Type of exception: %s.\n what(): %s.\n When calling function on proxy type: %s\n", kind,
                    what.c_str(), ScriptClass<T>::name);
    return lua_error(state);
}

template <class T>
int changeToWritable(lua_State* state) {
    const int index = lua_gettop(state);
    if (BindingObject* binding = toBinding(state, index)) {
        luaL_getmetatable(state, ScriptClass<T>::name);
        lua_setmetatable(state, index);
        binding->flags &= ~kReadOnly;
    }
    return 0;
}

template <class T>
int setOwner(lua_State* state) {
    if (!pull<T>(state, 1, false))
        return luaL_error(state, "set_owner needs a %s (write obj:set_owner(owner))", ScriptClass<T>::name);
    BindingObject* binding = toBinding(state, 1);
    lua_remove(state, 1);
    const lua_Integer owner = lua_tointeger(state, -1);
    lua_pop(state, 1);
    if (owner == kCppOwns) {
        binding->flags &= ~kScriptOwned;
        return 0;
    }
    if ((binding->flags & kEngineKept) || binding->cls->engineOnly || !binding->cls->destroy)
        return luaL_error(state, "The engine keeps this %s: a script cannot own it", binding->cls->name);
    binding->flags |= kScriptOwned;
    return 0;
}

// "__index" of the read-only method table: the direct bases' global tables.
template <class T>
int baseLookup(lua_State* state) {
    int found = 0;
    forEachBase<T>([&]<class B>() {
        if (found)
            return;
        lua_getglobal(state, ScriptClass<B>::name);
        if (lua_istable(state, -1)) {
            lua_pushvalue(state, 2);
            lua_gettable(state, -2);
            if (!lua_isnil(state, -1)) {
                lua_replace(state, -2);
                found = 1;
                return;
            }
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    });
    return found;
}

// table[name] = the value on top (popped), without metamethods: a method
// table's metatable would send new keys on to the read-only table.
inline void rawSetField(lua_State* state, int table, const char* name) {
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, table);
}

template <class Caller, class M>
void addClosure(lua_State* state, int table, const M& entry, Caller caller) {
    lua_pushlightuserdata(state, const_cast<M*>(&entry));
    lua_pushcclosure(state, caller, 1);
    rawSetField(state, table, entry.name);
}

// Builds the four tables of T and fills them; nothing when T is already
// registered in this interpreter.
template <class T>
void registerClass(lua_State* state) {
    using C = ScriptClass<T>;
    const ClassInfo& info = classInfo<T>();
    luaL_getmetatable(state, info.name);
    const bool known = !lua_isnil(state, -1);
    lua_pop(state, 1);
    if (known)
        return;
    const int top = lua_gettop(state);

    // Method table and class metatable.
    lua_newtable(state);
    const int methods = lua_gettop(state);
    luaL_newmetatable(state, info.name);
    const int metatable = lua_gettop(state);
    tagMetatable(state, metatable);
    lua_pushvalue(state, methods);
    lua_setglobal(state, info.name);
    lua_pushvalue(state, methods);
    setInRegistryTable(state, info.name);
    lua_pushvalue(state, methods);
    lua_setfield(state, metatable, "__index");
    lua_pushvalue(state, methods);
    lua_setfield(state, metatable, "__newindex");
    if constexpr (hasSetOwner<T>()) {
        lua_pushcfunction(state, &collect);
        lua_setfield(state, metatable, "__gc");
    }
    if constexpr (requires { &C::construct; }) {
        lua_pushcfunction(state, &C::construct);
        rawSetField(state, methods, "new");
    }

    // Read-only method table and read-only metatable.
    lua_newtable(state);
    const int readOnly = lua_gettop(state);
    luaL_newmetatable(state, info.constName.c_str());
    const int readOnlyMetatable = lua_gettop(state);
    tagMetatable(state, readOnlyMetatable);
    lua_pushvalue(state, readOnly);
    lua_setglobal(state, info.constName.c_str());
    lua_pushvalue(state, readOnly);
    setInRegistryTable(state, info.constName.c_str());
    lua_pushcfunction(state, &changeToWritable<T>);
    lua_setfield(state, readOnlyMetatable, "__change_mt_to_none_const");
    lua_pushvalue(state, readOnly);
    lua_setfield(state, readOnlyMetatable, "__index");
    lua_pushvalue(state, readOnly);
    lua_setfield(state, readOnlyMetatable, "__newindex");
    lua_pushvalue(state, readOnly);
    lua_setmetatable(state, readOnly);
    lua_pushcfunction(state, &baseLookup<T>);
    lua_setfield(state, readOnly, "__index");
    if constexpr (hasSetOwner<T>()) {
        lua_pushcfunction(state, &setOwner<T>);
        lua_setfield(state, readOnly, "set_owner");
        lua_pushcfunction(state, &collect);
        lua_setfield(state, readOnlyMetatable, "__gc");
    }
    lua_pushvalue(state, readOnlyMetatable);
    lua_setmetatable(state, methods);
    if constexpr (requires { &C::operators; }) {
        C::operators(state, readOnlyMetatable);
        C::operators(state, metatable);
    }
    if constexpr (requires { &C::enums; })
        C::enums(state, methods);

    // Own methods, then every ancestor's, all through T's callers.
    for (const Method<T>& m : C::methods())
        addClosure(state, methods, m, &callMethod<T, T, true>);
    for (const Method<T>& m : C::readOnlyMethods())
        addClosure(state, readOnly, m, &callMethod<T, T, false>);
    forEachAncestor<T>([&]<class B>() {
        for (const Method<B>& m : ScriptClass<B>::methods())
            addClosure(state, methods, m, &callMethod<T, B, true>);
        for (const Method<B>& m : ScriptClass<B>::readOnlyMethods())
            addClosure(state, readOnly, m, &callMethod<T, B, true>);
    });
    lua_settop(state, top);
}

// ---- argument conversions of the method proxies ----

inline std::int32_t argInt32(lua_State* state, int index) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lua_tointeger(state, index)));
}
inline double argNumber(lua_State* state, int index) {
    return lua_tonumber(state, index);
}
inline float argFloat(lua_State* state, int index) {
    return static_cast<float>(lua_tonumber(state, index));
}
inline bool argBool(lua_State* state, int index) {
    return lua_toboolean(state, index) != 0;
}
inline std::string argText(lua_State* state, int index) {
    size_t length = 0;
    const char* text = lua_type(state, index) == LUA_TSTRING || lua_type(state, index) == LUA_TNUMBER
                           ? lua_tolstring(state, index, &length)
                           : nullptr;
    return text ? std::string(text, length) : std::string();
}
// An object argument the method cannot do without: a script error when absent.
template <class T>
T* argObject(lua_State* state, int index, bool strict = true) {
    T* object = pull<T>(state, index, strict);
    if (!object)
        luaL_error(state, "argument %d must be a %s", index - 1, ScriptClass<T>::name);
    return object;
}

inline int pushInteger(lua_State* state, lua_Integer value) {
    lua_pushinteger(state, value);
    return 1;
}
inline int pushNumber(lua_State* state, double value) {
    lua_pushnumber(state, value);
    return 1;
}
inline int pushBool(lua_State* state, bool value) {
    lua_pushboolean(state, value ? 1 : 0);
    return 1;
}

}  // namespace script
