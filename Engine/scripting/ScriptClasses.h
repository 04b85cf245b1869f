#pragma once
// The engine classes scripts see, in their registration order, with their
// bases and the shape of their tables. The method tables and constructors
// are in the EngineClasses*.cpp files.
#include "app/states/BaseGameState.h"
#include "app/states/GameStatePlaying.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/System.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameObjectNoPhysics.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/PhysicsWorld.h"
#include "render/D3DObject.h"
#include "scripting/Caldrith.h"
#include "scripting/ScriptBinding.h"
#include "scripting/Tools.h"
#include "scripting/Vec3.h"
#include "ui/UIManager.h"
#include "ui/UIObject.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/VoxelChunk.h"
#include "world/terrain/VoxelWrapper.h"

// Script classes whose engine classes do not exist yet: their tables are
// registered (names, bases, search order), but nothing can be one of them.
namespace script::pending {
struct PlaceableObject {};
struct Character {};
struct Player {};
}  // namespace script::pending

namespace script {

#define VORRICK_SCRIPT_METHODS(T)                \
    static std::span<const Method<T>> methods(); \
    static std::span<const Method<T>> readOnlyMethods();

template <>
struct ScriptClass<DebugOutput> {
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
    static void operators(lua_State* state, int metatable);
};

template <>
struct ScriptClass<EngineGlobals> {
    static constexpr const char* name = "Globals";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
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

// Its D3DObject base comes with the renderer-owning playing state.
template <>
struct ScriptClass<GameStatePlaying> {
    static constexpr const char* name = "GameStatePlaying";
    using Bases = TypeList<BaseGameState>;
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
struct ScriptClass<pending::PlaceableObject> {
    static constexpr const char* name = "PlaceableObject";
    using Bases = TypeList<GameObjectWithPhysics>;
    static constexpr bool deletable = false;
    static constexpr bool tablesOnly = true;
};

template <>
struct ScriptClass<pending::Character> {
    static constexpr const char* name = "Character";
    using Bases = TypeList<GameObjectNoPhysics>;
    static constexpr bool deletable = false;
    static constexpr bool tablesOnly = true;
};

template <>
struct ScriptClass<pending::Player> {
    static constexpr const char* name = "Player";
    using Bases = TypeList<pending::Character>;
    static constexpr bool deletable = false;
    static constexpr bool tablesOnly = true;
};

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
    static constexpr bool deletable = true;
    VORRICK_SCRIPT_METHODS(VoxelChunk)
    static int construct(lua_State* state);
};

// The renderable interface base comes with the renderer's terrain pass.
template <>
struct ScriptClass<Terrain> {
    static constexpr const char* name = "Terrain";
    using Bases = TypeList<System>;
    static constexpr bool deletable = true;
    static constexpr bool engineOnly = true;
    VORRICK_SCRIPT_METHODS(Terrain)
    static int construct(lua_State* state);
};

template <>
struct ScriptClass<PhysicsWorld> {
    static constexpr const char* name = "PhysicsWorld";
    using Bases = TypeList<System>;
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

#undef VORRICK_SCRIPT_METHODS

// The twenty-one registration steps in their fixed order.
void registerEngineClasses(lua_State* state);

}  // namespace script
