/*
 * Describes to the binding layer, with one ScriptClass specialisation per type, how engine objects
 * appear in Lua. registerClass reads a description to build the class's tables: Bases decides
 * which inherited methods are copied in and how a pull converts the pointer, while construct,
 * enums and operators are detected at compile time and add "new", constants or metamethods.
 * classInfo turns deletable into a destroy function and carries engineOnly along, and set_owner
 * checks both before a script may own an object.
 */
#pragma once
// The engine classes scripts see, in their registration order, with their
// bases and the shape of their tables. The method tables and constructors
// are in the EngineClasses*.cpp files.
#include "app/states/BaseGameState.h"
#include "app/states/GameStatePlaying.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/System.h"
#include "gameplay/Character.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameObjectNoPhysics.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/PlaceableObject.h"
#include "gameplay/Player.h"
#include "render/D3DObject.h"
#include "render/IWorldRenderable.h"
#include "scripting/Caldrith.h"
#include "scripting/ScriptBinding.h"
#include "scripting/Tools.h"
#include "scripting/Vec3.h"
#include "ui/UIManager.h"
#include "ui/UIObject.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/VoxelChunk.h"
#include "world/terrain/VoxelWrapper.h"

namespace script {

// registerClass keeps a pointer to each Method entry inside a Lua closure, so the arrays behind
// these spans must stay in place for as long as the interpreter runs.
#define VORRICK_SCRIPT_METHODS(T)                \
    static std::span<const Method<T>> methods(); \
    static std::span<const Method<T>> readOnlyMethods();

template <>
struct ScriptClass<DebugOutput> {
    // Used as global table name and registry key, with "DebugOutput_const" for the read-only pair.
    // Names must be unique, because registerClass returns early when the registry already has one.
    static constexpr const char* name = "DebugOutput";
    using Bases = TypeList<>;
    static constexpr bool deletable = false;
    static constexpr bool hasSetOwner = false;  // the process-wide logger
    VORRICK_SCRIPT_METHODS(DebugOutput)
    static void enums(lua_State* state, int table);
};

template <>
struct ScriptClass<Vec3> {
    static constexpr const char* name = "Vec3";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(Vec3)
    static int construct(lua_State* state);
    // Called twice, first with the read-only metatable and then with the writable one, so it must
    // write to the table it is given for both kinds of vector to have the operators.
    static void operators(lua_State* state, int metatable);
};

template <>
struct ScriptClass<EngineGlobals> {
    // Scripts see this name and not the C++ type's; the read-only table is therefore
    // "Globals_const".
    static constexpr const char* name = "Globals";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    // Makes set_owner refuse to give the object to a script although a destroy function exists;
    // passing Cpp_owns is still accepted.
    static constexpr bool engineOnly = true;
    VORRICK_SCRIPT_METHODS(EngineGlobals)
};

template <>
struct ScriptClass<System> {
    static constexpr const char* name = "System";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(System)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<D3DObject> {
    static constexpr const char* name = "D3DObject";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(D3DObject)
};

template <>
struct ScriptClass<BaseGameState> {
    static constexpr const char* name = "BaseGameState";
    using Bases = TypeList<System>;
    static constexpr bool deletable = true;
    static constexpr bool engineOnly = true;
    VORRICK_SCRIPT_METHODS(BaseGameState)
};

// The ancestor walk is depth first: BaseGameState, System, then D3DObject. Methods of all three
// are copied into this class's tables, and a call converts the object to the part that owns the
// method.
template <>
struct ScriptClass<GameStatePlaying> {
    static constexpr const char* name = "GameStatePlaying";
    using Bases = TypeList<BaseGameState, D3DObject>;
    static constexpr bool deletable = true;
    static constexpr bool engineOnly = true;
    VORRICK_SCRIPT_METHODS(GameStatePlaying)
};

template <>
struct ScriptClass<Tools> {
    static constexpr const char* name = "Tools";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(Tools)
    static void enums(lua_State* state, int table);
};

template <>
struct ScriptClass<GameObject> {
    static constexpr const char* name = "GameObject";
    using Bases = TypeList<System>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(GameObject)
    static int construct(lua_State* state);
    // The constants go into GameObject's own method table, yet derived classes find them: a miss
    // on Player reaches baseLookup, which goes on through the global tables of Character and
    // GameObjectNoPhysics to GameObject.
    static void enums(lua_State* state, int table);
};

template <>
struct ScriptClass<GameObjectNoPhysics> {
    static constexpr const char* name = "GameObjectNoPhysics";
    using Bases = TypeList<GameObject>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(GameObjectNoPhysics)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<GameObjectWithPhysics> {
    static constexpr const char* name = "GameObjectWithPhysics";
    using Bases = TypeList<GameObject>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(GameObjectWithPhysics)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<PlaceableObject> {
    static constexpr const char* name = "PlaceableObject";
    using Bases = TypeList<GameObjectWithPhysics>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(PlaceableObject)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<Character> {
    static constexpr const char* name = "Character";
    using Bases = TypeList<GameObjectNoPhysics>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(Character)
    static int construct(lua_State* state);
};

// If Lua already knows an object as a GameObject, repush as a Player re-types the same userdata,
// since Player is not among GameObject's ancestors. The other way round it stays a Player, because
// GameObject is among Player's.
template <>
struct ScriptClass<Player> {
    static constexpr const char* name = "Player";
    using Bases = TypeList<Character>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(Player)
    static int construct(lua_State* state);
};

// With two bases, the System and D3DObject parts can lie at different addresses; enterViews enters
// both, so a lookup by either pointer can find the userdata.
template <>
struct ScriptClass<UIObject> {
    static constexpr const char* name = "UIObject";
    using Bases = TypeList<System, D3DObject>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(UIObject)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<UIManager> {
    static constexpr const char* name = "UIManager";
    using Bases = TypeList<System, D3DObject>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(UIManager)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<VoxelWrapper> {
    static constexpr const char* name = "VoxelWrapper";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(VoxelWrapper)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<VoxelChunk> {
    static constexpr const char* name = "VoxelChunk";
    using Bases = TypeList<>;
    // Without engineOnly, set_owner lets a script take a chunk unless its userdata carries the
    // engine-kept flag.
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(VoxelChunk)
    static int construct(lua_State* state);
};

// The terrain is drawn by a renderer of its own and the physics world
// through the debug lines, so their renderable base is a declared one only:
// neither object has such a part to hand out.
template <>
struct ScriptClass<Terrain> {
    // For a declared base that is not a C++ base, baseView tries a dynamic cast. When that gives
    // null, calling a renderable method raises "this Terrain has no IWorldRenderable part" and
    // enterViews skips that view.
    static constexpr const char* name = "Terrain";
    using Bases = TypeList<System, IWorldRenderable>;
    static constexpr bool deletable = true;
    static constexpr bool engineOnly = true;
    VORRICK_SCRIPT_METHODS(Terrain)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<PhysicsWorld> {
    static constexpr const char* name = "PhysicsWorld";
    using Bases = TypeList<System, IWorldRenderable>;
    static constexpr bool deletable = true;
    static constexpr bool engineOnly = true;
    VORRICK_SCRIPT_METHODS(PhysicsWorld)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<Caldrith> {
    static constexpr const char* name = "Caldrith";
    using Bases = TypeList<System>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(Caldrith)
    static int construct(lua_State* state);
};

// Known to the binding as the base of the terrain and the physics world
// (its identity serves their base checks), but never registered.
template <>
struct ScriptClass<IWorldRenderable> {
    // With no metatable under this name, push gives nil. The method spans are still read, because
    // registering Terrain or PhysicsWorld copies them into those classes' tables.
    static constexpr const char* name = "IWorldRenderable";
    using Bases = TypeList<D3DObject>;
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(IWorldRenderable)
};

#undef VORRICK_SCRIPT_METHODS

// The twenty-one registration steps in their fixed order.
void registerEngineClasses(lua_State* state);

// A game object the engine keeps, handed to a script as its own script
// class (a crate as a PlaceableObject, the player as a Player); nil for none.
void pushGameObject(lua_State* state, GameObject* object);

}  // namespace script
