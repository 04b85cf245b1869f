// The method tables of the script classes and their constructors.
#include <climits>
#include <cmath>
#include <stdexcept>

#include "scripting/ScriptClasses.h"

namespace script {
namespace {

// A table is a non-owning view. The arrays it points at have static storage, so a returned view
// stays valid for as long as the program runs.
template <class T>
using Table = std::span<const Method<T>>;

// A double cut toward zero to 32 bits; out-of-range values saturate and NaN
// gives 0, so no conversion is undefined.
std::int32_t truncate32(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    // Only values strictly between the two bounds get here, and the cast drops the fraction: 3.9
    // gives 3 and -3.9 gives -3.
    return static_cast<std::int32_t>(v);
}

// Each result is a new heap Vec3 handed to pushOwned, so vector operations leave their operands as
// they were. The return value goes straight back to Lua as the number of results.
int pushVector(lua_State* state, double x, double y, double z) {
    return pushOwned(state, new Vec3{x, y, z});
}
int pushVector(lua_State* state, const glm::dvec3& v) {
    return pushVector(state, v.x, v.y, v.z);
}

// Tests the actual type, so a string such as "5" does not count as a number; lua_isnumber would
// accept it.
bool isNumber(lua_State* state, int index) {
    return lua_type(state, index) == LUA_TNUMBER;
}

// ---- DebugOutput ----

const Method<DebugOutput> debugOutputMethods[] = {
    {"DebugPrint",
     [](lua_State* s, DebugOutput* self) {
         // Argument 1 is the object the method is called on, so a method's own arguments start at
         // index 2 in all the tables here.
         self->DebugPrint(argText(s, 2));
         return 0;
     }},
};

// ---- Vec3 ----

const Method<Vec3> vec3Methods[] = {
    {"div_scalar",
     [](lua_State* s, Vec3* self) {
         // The division is done in doubles, so a divisor of 0 gives infinities or NaN, not a Lua
         // error as in mod below.
         const double n = argNumber(s, 2);
         return pushVector(s, self->x / n, self->y / n, self->z / n);
     }},
    {"mod",
     [](lua_State* s, Vec3* self) {
         const std::int32_t m = argInt32(s, 2);
         // The remainder is taken on whole numbers: each component loses its fraction first, and
         // the result keeps the component's sign. (-7.8, 7.8, 3) mod 3 gives (-1, 1, 0).
         const std::int32_t c[3] = {truncate32(self->x), truncate32(self->y), truncate32(self->z)};
         // Both would trap the processor instead of giving a value.
         if (m == 0)
             return luaL_error(s, "Vec3:mod by 0");
         // The quotient would be 2147483648, one more than 32 bits can hold, even though the
         // remainder is 0. A component below the range also lands here, because truncate32
         // saturates it to INT_MIN.
         if (m == -1 && (c[0] == INT_MIN || c[1] == INT_MIN || c[2] == INT_MIN))
             return luaL_error(s, "Vec3:mod of %d by -1 does not fit 32 bits", INT_MIN);
         return pushVector(s, c[0] % m, c[1] % m, c[2] % m);
     }},
};
// None of these changes the vector: div returns a new one and the other three read a component.
// Neither Vec3 table has an entry that sets a component, so scripts build a new vector instead.
const Method<Vec3> vec3ReadOnly[] = {
    {"div",
     [](lua_State* s, Vec3* self) {
         // Passing false accepts a read-only divisor as well. Components are divided in pairs: (6,
         // 8, 9) by (2, 4, 3) gives (3, 2, 3).
         const Vec3* v = argObject<Vec3>(s, 2, false);
         return pushVector(s, self->x / v->x, self->y / v->y, self->z / v->z);
     }},
    {"x", [](lua_State* s, Vec3* self) { return pushNumber(s, self->x); }},
    {"y", [](lua_State* s, Vec3* self) { return pushNumber(s, self->y); }},
    {"z", [](lua_State* s, Vec3* self) { return pushNumber(s, self->z); }},
};

// One body serves all four arithmetic metamethods; Op is the standard functor applied to each pair
// of components. Multiplication is therefore component by component, (1, 2, 3) * (2, 2, 2) giving
// (2, 4, 6), and not a dot or cross product.
template <class Op>
int vec3Operator(lua_State* s) {
    const Vec3* right = pull<Vec3>(s, 2, false);
    const Vec3* left = pull<Vec3>(s, 1, false);
    // Lua calls the metamethod when either operand has it, so v * 2 and 2 * v both arrive here and
    // are refused. For division by a number there is div_scalar.
    if (!left || !right)
        return luaL_error(s, "Vec3 arithmetic needs a Vec3 on both sides");
    Op op;
    return pushVector(s, op(left->x, right->x), op(left->y, right->y), op(left->z, right->z));
}

// ---- BaseGameState ----

// The state-change function is a function object: empty, it fails the way
// the engine reports it.
void switchState(BaseGameState* state, void (BaseGameState::*change)(bool), bool pressed) {
    // With pressed false nothing happens, not even the handler check, so an empty changeState only
    // shows on a call with true.
    if (!pressed)
        return;
    if (!System::getGlobals()->changeState)
        throw std::runtime_error("call to empty boost::function");
    (state->*change)(true);
}

// Render, Process and Initialize hand the state's integer result back to the script. The other
// entries return 0, which tells Lua that the call has no result.
const Method<BaseGameState> baseGameStateMethods[] = {
    {"Render", [](lua_State* s, BaseGameState* self) { return pushInteger(s, self->Render()); }},
    {"Process", [](lua_State* s, BaseGameState* self) { return pushInteger(s, self->Process()); }},
    {"Initialize", [](lua_State* s, BaseGameState* self) { return pushInteger(s, self->Initialize()); }},
    {"Release",
     [](lua_State*, BaseGameState* self) {
         self->Release();
         return 0;
     }},
    {"loseWindowFocus",
     [](lua_State*, BaseGameState* self) {
         self->loseWindowFocus();
         return 0;
     }},
    {"setWindowFocus",
     [](lua_State*, BaseGameState* self) {
         self->setWindowFocus();
         return 0;
     }},
    {"windowResize",
     [](lua_State* s, BaseGameState* self) {
         self->windowResize(argInt32(s, 2), argInt32(s, 3));
         return 0;
     }},
    {"Enter",
     [](lua_State*, BaseGameState* self) {
         self->Enter();
         return 0;
     }},
    {"InitialEnter",
     [](lua_State*, BaseGameState* self) {
         self->InitialEnter();
         return 0;
     }},
    {"Leave",
     [](lua_State*, BaseGameState* self) {
         self->Leave();
         return 0;
     }},
    {"switchGameStateToOne",
     [](lua_State* s, BaseGameState* self) {
         // The three switch entries differ only in the member pointer; switchState applies the
         // same two checks to each of them.
         switchState(self, &BaseGameState::switchGameStateToOne, argBool(s, 2));
         return 0;
     }},
    {"switchGameStateToTwo",
     [](lua_State* s, BaseGameState* self) {
         switchState(self, &BaseGameState::switchGameStateToTwo, argBool(s, 2));
         return 0;
     }},
    {"switchGameStateToThree",
     [](lua_State* s, BaseGameState* self) {
         switchState(self, &BaseGameState::switchGameStateToThree, argBool(s, 2));
         return 0;
     }},
};

// ---- GameObject ----

const Method<GameObject> gameObjectMethods[] = {
    {"getParent",
     [](lua_State* s, GameObject* self) {
         // Going through pushGameObject types the parent by its most derived class listed there,
         // where a plain pushShared would offer it as a GameObject only.
         pushGameObject(s, self->parent);
         return 1;
     }},
    {"isOnGround", [](lua_State* s, GameObject* self) { return pushBool(s, self->isOnGround); }},
    {"shouldRender", [](lua_State* s, GameObject* self) { return pushBool(s, self->shouldRender); }},
    {"shouldProcess", [](lua_State* s, GameObject* self) { return pushBool(s, self->shouldProcess); }},
    {"canBeStacked", [](lua_State* s, GameObject* self) { return pushBool(s, self->canBeStacked); }},
    {"scale",
     [](lua_State* s, GameObject* self) {
         self->scale(argFloat(s, 2), argBool(s, 3));
         return 0;
     }},
};
// The integer pairs with the eObjectType constants that enums sets for this class further down.
const Method<GameObject> gameObjectReadOnly[] = {
    {"getObjectType", [](lua_State* s, GameObject* self) { return pushInteger(s, self->objectType); }},
};

// ---- PlaceableObject, Character and Player ----

const Method<PlaceableObject> placeableMethods[] = {
    {"playAnimation",
     [](lua_State* s, PlaceableObject* self) {
         self->playAnimation(argText(s, 2), argBool(s, 3), argFloat(s, 4), argBool(s, 5));
         return 0;
     }},
};

// Forward, backward and jump take no argument, while the four sideways and vertical moves pass one
// boolean through to the character.
const Method<Character> characterMethods[] = {
    {"moveForward",
     [](lua_State*, Character* self) {
         self->moveForward();
         return 0;
     }},
    {"moveBackward",
     [](lua_State*, Character* self) {
         self->moveBackward();
         return 0;
     }},
    {"moveLeft",
     [](lua_State* s, Character* self) {
         self->moveLeft(argBool(s, 2));
         return 0;
     }},
    {"moveRight",
     [](lua_State* s, Character* self) {
         self->moveRight(argBool(s, 2));
         return 0;
     }},
    {"moveUp",
     [](lua_State* s, Character* self) {
         self->moveUp(argBool(s, 2));
         return 0;
     }},
    {"moveDown",
     [](lua_State* s, Character* self) {
         self->moveDown(argBool(s, 2));
         return 0;
     }},
    {"jump",
     [](lua_State*, Character* self) {
         self->jump();
         return 0;
     }},
    {"getMovementSpeed", [](lua_State* s, Character* self) { return pushNumber(s, self->currentSpeed); }},
    {"swingEquippedItem",
     [](lua_State*, Character* self) {
         self->swingEquippedItem();
         return 0;
     }},
};

// ---- UIObject and UIManager ----

const Method<UIObject> uiObjectMethods[] = {
    {"Initialize",
     [](lua_State* s, UIObject* self) {
         self->Initialize(argFloat(s, 2), argFloat(s, 3), argFloat(s, 4), argFloat(s, 5));
         return 0;
     }},
};

const Method<UIManager> uiManagerMethods[] = {
    {"addUIObject",
     [](lua_State* s, UIManager* self) {
         // The typed fetch comes first because the flag change below relies on argument 2 being
         // the binding of a UIObject.
         UIObject* widget = argObject<UIObject>(s, 2);
         // The tree deletes its widgets: a script-made one becomes the engine's for good.
         BindingObject* binding = toBinding(s, 2);
         // Clears kScriptOwned and sets kEngineKept in one step, so flags of 2 become 4. It
         // happens before the widget enters the tree, so that the tree and the script's collector
         // do not both have a claim to delete it.
         binding->flags = (binding->flags & ~kScriptOwned) | kEngineKept;
         self->addUIObject(widget);
         return 0;
     }},
    {"removeUIObject",
     [](lua_State* s, UIManager* self) {
         // The binding's flags are left alone. A widget that addUIObject marked kEngineKept keeps
         // that mark after removal, so taking it out of the tree does not give it back to the
         // script.
         self->removeUIObject(pull<UIObject>(s, 2, true));
         return 0;
     }},
};

// ---- VoxelWrapper and VoxelChunk ----

int clampByte(lua_State* s, int index) {
    // lua_tointeger gives 0 for a value it cannot convert, so a missing argument counts as 0. The
    // clamp runs before the cast to int, so a large value cannot wrap back into range.
    const lua_Integer v = lua_tointeger(s, index);
    return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A wrapper obtained from getVoxel refers to the chunk's own element, so the setters here edit the
// chunk directly and not a copy.
const Method<VoxelWrapper> voxelWrapperMethods[] = {
    {"setMaterial",
     [](lua_State* s, VoxelWrapper* self) {
         // The cast keeps the low 8 bits: 257 is passed on as 1. An argument that is not a number
         // becomes material 0.
         self->setMaterial(static_cast<std::uint8_t>(lua_tointeger(s, 2)));
         return 0;
     }},
    {"setIsModified",
     [](lua_State* s, VoxelWrapper* self) {
         self->setIsModified(argBool(s, 2));
         return 0;
     }},
    {"setCoords",
     [](lua_State* s, VoxelWrapper* self) {
         // Only the low 16 bits are kept, so 65537 is passed on as 1.
         self->setCoords(static_cast<std::uint16_t>(lua_tointeger(s, 2)));
         return 0;
     }},
    // Vertex offsets outside a voxel's 0..255 would wrap to the far side.
    {"setDeltas",
     [](lua_State* s, VoxelWrapper* self) {
         // Each offset is clamped by itself: setDeltas(-3, 128, 400) passes on 0, 128 and 255.
         self->setDeltas(clampByte(s, 2), clampByte(s, 3), clampByte(s, 4));
         return 0;
     }},
    {"getDeltaX", [](lua_State* s, VoxelWrapper* self) { return pushInteger(s, self->getDeltaX()); }},
    {"getDeltaY", [](lua_State* s, VoxelWrapper* self) { return pushInteger(s, self->getDeltaY()); }},
    {"getDeltaZ", [](lua_State* s, VoxelWrapper* self) { return pushInteger(s, self->getDeltaZ()); }},
    {"getMaterial", [](lua_State* s, VoxelWrapper* self) { return pushInteger(s, self->getMaterial()); }},
};

const Method<VoxelChunk> voxelChunkMethods[] = {
    // The chunk's own element, valid as long as the chunk.
    {"getVoxel",
     [](lua_State* s, VoxelChunk* self) {
         const int x = argInt32(s, 2), y = argInt32(s, 3), z = argInt32(s, 4);
         // contains comes first so that linearIndex is used only for coordinates it accepts. The
         // index test then covers a voxels array shorter than the dimensions call for, and the
         // cast turns a negative index into a huge one that fails as well.
         if (!self->contains(x, y, z) || static_cast<std::size_t>(self->linearIndex(x, y, z)) >= self->voxels.size())
             return luaL_error(s, "getVoxel(%d, %d, %d) is outside the chunk of %d x %d x %d voxels", x, y, z,
                               self->sizeX, self->sizeY, self->sizeZ);
         // The voxel is registered under the chunk's lifetime hook, which is what ends script
         // references to it together with the chunk.
         pushShared(s, &self->voxels[static_cast<std::size_t>(self->linearIndex(x, y, z))], true, &self->scriptLink);
         return 1;
     }},
};

// ---- Terrain and PhysicsWorld ----

const Method<Terrain> terrainMethods[] = {
    {"getVoxelChunk",
     [](lua_State* s, Terrain* self) {
         // The script passes three vectors in the order size, origin, cell.
         const Vec3* size = argObject<Vec3>(s, 2);
         const Vec3* origin = argObject<Vec3>(s, 3);
         const Vec3* cell = argObject<Vec3>(s, 4);
         // The terrain takes plain arrays of three doubles. The components are copied out, so the
         // script's own vectors are not exposed to the call.
         const double sizes[3] = {size->x, size->y, size->z};
         const double origins[3] = {origin->x, origin->y, origin->z};
         const double cells[3] = {cell->x, cell->y, cell->z};
         // The script receives a shared reference to the chunk the terrain supplies;
         // applyFullVoxelChunk below is the call that ends its life.
         pushShared(s, self->getVoxelChunk(sizes, origins, cells), true);
         return 1;
     }},
    // fillBox(at, size, material): the block edit; true when it went in.
    {"fillBox",
     [](lua_State* s, Terrain* self) {
         // Position comes first and size second here, the reverse of getVoxelChunk, which takes
         // the size before the origin.
         const Vec3* at = argObject<Vec3>(s, 2);
         const Vec3* size = argObject<Vec3>(s, 3);
         const int material = argInt32(s, 4);
         const double ats[3] = {at->x, at->y, at->z};
         const double sizes[3] = {size->x, size->y, size->z};
         return pushBool(s, self->fillBox(ats, sizes, material));
     }},
    // Frees the chunk: its script references (and its voxels') go with it.
    {"applyFullVoxelChunk",
     [](lua_State* s, Terrain* self) {
         // A script that wants to go on editing has to fetch another chunk with getVoxelChunk,
         // since neither this one nor voxels taken from it can be used after the call.
         self->applyFullVoxelChunk(argObject<VoxelChunk>(s, 2));
         return 0;
     }},
};

// Both positions come back as new Vec3 copies. A script keeps the value from the moment of the
// call and has to ask again to see a later one.
const Method<PhysicsWorld> physicsWorldReadOnly[] = {
    {"TruncatedCubePosition",
     [](lua_State* s, PhysicsWorld* self) { return pushVector(s, self->TruncatedCubePosition()); }},
    {"TruncatedPositionPlacement",
     [](lua_State* s, PhysicsWorld* self) { return pushVector(s, self->TruncatedPositionPlacement()); }},
};

// ---- Caldrith ----

const Method<Caldrith> caldrithReadOnly[] = {
    {"UI",
     [](lua_State* s, Caldrith*) {
         // The pointer is read from the globals on each call and not cached, so the script gets
         // the manager that is current at that time. The terrain, playing state and physics world
         // entries work the same way.
         pushShared(s, System::getGlobals()->uiManager, true);
         return 1;
     }},
    {"Output",
     [](lua_State* s, Caldrith*) {
         // This is the one accessor that bypasses EngineGlobals, because the debug output is
         // reached through its own getInstance.
         pushShared(s, DebugOutput::getInstance(), true);
         return 1;
     }},
    {"Terrain",
     [](lua_State* s, Caldrith*) {
         pushShared(s, System::getGlobals()->terrain, true);
         return 1;
     }},
    {"GameStatePlaying",
     [](lua_State* s, Caldrith*) {
         pushShared(s, System::getGlobals()->playingState, true);
         return 1;
     }},
    {"PhysicsWorld",
     [](lua_State* s, Caldrith*) {
         pushShared(s, System::getGlobals()->physicsWorld, true);
         return 1;
     }},
};

// The value for a class that has no entries in one of its two tables: a span of length 0, over
// which a loop runs zero times.
template <class T>
Table<T> none() {
    return {};
}

// table is a stack index. Each value is pushed before rawSetField runs, so an index counted from
// the top would shift by one, while an absolute index keeps its meaning throughout.
void setConstants(lua_State* s, int table, std::initializer_list<std::pair<const char*, int>> constants) {
    for (const auto& [key, value] : constants) {
        lua_pushinteger(s, value);
        rawSetField(s, table, key);
    }
}

}  // namespace

// ---- tables ----

Table<DebugOutput> ScriptClass<DebugOutput>::methods() {
    // The array converts to a span that carries its length, so a new entry in the array needs no
    // change here. Each class in this section defines both functions, even when one or both return
    // none.
    return debugOutputMethods;
}
Table<DebugOutput> ScriptClass<DebugOutput>::readOnlyMethods() {
    return none<DebugOutput>();
}
Table<Vec3> ScriptClass<Vec3>::methods() {
    return vec3Methods;
}
Table<Vec3> ScriptClass<Vec3>::readOnlyMethods() {
    return vec3ReadOnly;
}
// Nothing is callable on the globals themselves; scripts reach the recorded objects through the
// accessors of Caldrith.
Table<EngineGlobals> ScriptClass<EngineGlobals>::methods() {
    return none<EngineGlobals>();
}
Table<EngineGlobals> ScriptClass<EngineGlobals>::readOnlyMethods() {
    return none<EngineGlobals>();
}
Table<System> ScriptClass<System>::methods() {
    return none<System>();
}
Table<System> ScriptClass<System>::readOnlyMethods() {
    return none<System>();
}
Table<D3DObject> ScriptClass<D3DObject>::methods() {
    return none<D3DObject>();
}
Table<D3DObject> ScriptClass<D3DObject>::readOnlyMethods() {
    return none<D3DObject>();
}
Table<BaseGameState> ScriptClass<BaseGameState>::methods() {
    return baseGameStateMethods;
}
Table<BaseGameState> ScriptClass<BaseGameState>::readOnlyMethods() {
    return none<BaseGameState>();
}
namespace {
const Method<GameStatePlaying> playingMethods[] = {
    {"getCurrentControlTool",
     [](lua_State* s, GameStatePlaying* self) {
         lua_pushinteger(s, self->getCurrentControlTool());
         return 1;
     }},
    // Whether the equipped tool may dig the voxel's material.
    {"canToolAffectMaterial",
     [](lua_State* s, GameStatePlaying* self) {
         const VoxelWrapper* voxel = argObject<VoxelWrapper>(s, 2);
         // A null voxel gives false: the && stops before getMaterial would be called on it.
         lua_pushboolean(s, voxel && self->canToolAffectMaterial(voxel->getMaterial()));
         return 1;
     }},
};
const Method<GameStatePlaying> playingReadOnly[] = {
    {"BlockSize",
     [](lua_State* s, GameStatePlaying* self) {
         // getBlockSize yields a pointer to at least three 32-bit integers. A double represents
         // each such value exactly, so the block size loses nothing on its way into a Vec3.
         const std::int32_t* size = self->getBlockSize();
         return pushVector(s, size[0], size[1], size[2]);
     }},
};
}  // namespace
Table<GameStatePlaying> ScriptClass<GameStatePlaying>::methods() {
    return playingMethods;
}
Table<GameStatePlaying> ScriptClass<GameStatePlaying>::readOnlyMethods() {
    return playingReadOnly;
}
// Tools has no methods in either table; what it offers scripts here is the set of eTool constants
// that its enums function adds.
Table<Tools> ScriptClass<Tools>::methods() {
    return none<Tools>();
}
Table<Tools> ScriptClass<Tools>::readOnlyMethods() {
    return none<Tools>();
}
Table<GameObject> ScriptClass<GameObject>::methods() {
    return gameObjectMethods;
}
Table<GameObject> ScriptClass<GameObject>::readOnlyMethods() {
    return gameObjectReadOnly;
}
Table<GameObjectNoPhysics> ScriptClass<GameObjectNoPhysics>::methods() {
    return none<GameObjectNoPhysics>();
}
Table<GameObjectNoPhysics> ScriptClass<GameObjectNoPhysics>::readOnlyMethods() {
    return none<GameObjectNoPhysics>();
}
Table<GameObjectWithPhysics> ScriptClass<GameObjectWithPhysics>::methods() {
    return none<GameObjectWithPhysics>();
}
Table<GameObjectWithPhysics> ScriptClass<GameObjectWithPhysics>::readOnlyMethods() {
    return none<GameObjectWithPhysics>();
}
Table<PlaceableObject> ScriptClass<PlaceableObject>::methods() {
    return placeableMethods;
}
Table<PlaceableObject> ScriptClass<PlaceableObject>::readOnlyMethods() {
    return none<PlaceableObject>();
}
Table<Character> ScriptClass<Character>::methods() {
    return characterMethods;
}
Table<Character> ScriptClass<Character>::readOnlyMethods() {
    return none<Character>();
}
// Player lists no methods of its own. The movement, jump and swing calls are written once, in the
// table of Character.
Table<Player> ScriptClass<Player>::methods() {
    return none<Player>();
}
Table<Player> ScriptClass<Player>::readOnlyMethods() {
    return none<Player>();
}
Table<IWorldRenderable> ScriptClass<IWorldRenderable>::methods() {
    return none<IWorldRenderable>();
}
Table<IWorldRenderable> ScriptClass<IWorldRenderable>::readOnlyMethods() {
    return none<IWorldRenderable>();
}
Table<UIObject> ScriptClass<UIObject>::methods() {
    return uiObjectMethods;
}
Table<UIObject> ScriptClass<UIObject>::readOnlyMethods() {
    return none<UIObject>();
}
Table<UIManager> ScriptClass<UIManager>::methods() {
    return uiManagerMethods;
}
Table<UIManager> ScriptClass<UIManager>::readOnlyMethods() {
    return none<UIManager>();
}
Table<VoxelWrapper> ScriptClass<VoxelWrapper>::methods() {
    return voxelWrapperMethods;
}
Table<VoxelWrapper> ScriptClass<VoxelWrapper>::readOnlyMethods() {
    return none<VoxelWrapper>();
}
Table<VoxelChunk> ScriptClass<VoxelChunk>::methods() {
    return voxelChunkMethods;
}
Table<VoxelChunk> ScriptClass<VoxelChunk>::readOnlyMethods() {
    return none<VoxelChunk>();
}
Table<Terrain> ScriptClass<Terrain>::methods() {
    return terrainMethods;
}
Table<Terrain> ScriptClass<Terrain>::readOnlyMethods() {
    return none<Terrain>();
}
Table<PhysicsWorld> ScriptClass<PhysicsWorld>::methods() {
    return none<PhysicsWorld>();
}
Table<PhysicsWorld> ScriptClass<PhysicsWorld>::readOnlyMethods() {
    return physicsWorldReadOnly;
}
// The accessors do not touch the Caldrith object they are called on, so all of them sit in the
// read-only table and this one stays empty.
Table<Caldrith> ScriptClass<Caldrith>::methods() {
    return none<Caldrith>();
}
Table<Caldrith> ScriptClass<Caldrith>::readOnlyMethods() {
    return caldrithReadOnly;
}

// ---- enumerations ----

void ScriptClass<DebugOutput>::enums(lua_State* s, int table) {
    // Channels and priorities share one table, so a name may occur only once across both groups.
    // The numbers are written out and not taken from the C++ enumerators, so a change to those has
    // to be repeated here. The values 17 and 20 have no name.
    setConstants(s, table,
                 {{"eDebugChannelInvalid", -1},
                  {"eDebugChannelSystem", 0},
                  {"eDebugChannelGameObjects", 1},
                  {"eDebugChannelSoundSystem", 2},
                  {"eDebugChannelInputSystem", 3},
                  {"eDebugChannelRendering", 4},
                  {"eDebugChannelOctree", 5},
                  {"eDebugChannelContent", 6},
                  {"eDebugChannelUISystem", 7},
                  {"eDebugChannelCraftSystem", 8},
                  {"eDebugChannelPlayer", 9},
                  {"eDebugChannelTerrain", 10},
                  {"eDebugChannelGeneration", 11},
                  {"eDebugChannelParsing", 12},
                  {"eDebugChannelParticleSystem", 13},
                  {"eDebugChannelMaterialSystem", 14},
                  {"eDebugChannelBillboard", 15},
                  {"eDebugChannelD3D", 16},
                  {"eDebugChannelNetworkServer", 18},
                  {"eDebugChannelNetworkClient", 19},
                  {"eDebugChannelMax", 21},
                  {"ePriorityNone", 0},
                  {"ePriorityInfo", 1},
                  {"ePriorityWarning", 2},
                  {"ePriorityError", 3},
                  {"ePriorityCritical", 4},
                  {"ePrioritySevere", 5}});
}

void ScriptClass<Tools>::enums(lua_State* s, int table) {
    // Usable tools run from 0 to 5. eToolInvalid lies below them and eToolMax, 6, is one past the
    // last, so a script can test a number with 0 <= t and t < eToolMax.
    setConstants(s, table,
                 {{"eToolInvalid", -1},
                  {"eToolTerrain", 0},
                  {"eToolSelect", 1},
                  {"eToolMove", 2},
                  {"eToolRotate", 3},
                  {"eToolScale", 4},
                  {"eToolDelete", 5},
                  {"eToolMax", 6}});
}

void ScriptClass<GameObject>::enums(lua_State* s, int table) {
    // The layout matches that of Tools: -1 for invalid, ten types numbered 0 to 9, and
    // eObjectTypeMax equal to their count. A type added at the end also moves eObjectTypeMax up.
    setConstants(s, table,
                 {{"eObjectTypeInvalid", -1},
                  {"eObjectTypePlaceable", 0},
                  {"eObjectTypeCraft", 1},
                  {"eObjectTypeEquipable", 2},
                  {"eObjectTypeCrafter", 3},
                  {"eObjectTypeEmitter", 4},
                  {"eObjectTypePlaceableMaterial", 5},
                  {"eObjectTypeCharacter", 6},
                  {"eObjectTypePlayer", 7},
                  {"eObjectTypeFirstPersonHands", 8},
                  {"eObjectTypeParticleAttractor", 9},
                  {"eObjectTypeMax", 10}});
}

// ---- constructors and operators ----

int ScriptClass<Vec3>::construct(lua_State* s) {
    // Accepts no argument, one Vec3, one number or three numbers. Vec3(2) gives (2, 2, 2). Two
    // arguments, more than three, or numbers given as strings fall through to the error at the
    // end.
    const int n = lua_gettop(s);
    if (n == 0)
        return pushOwned(s, new Vec3{});
    if (n == 1) {
        // The copy is tried first, and a null from pull leads on to the number test. A read-only
        // source will do, since it is only read.
        if (const Vec3* v = pull<Vec3>(s, 1, false))
            return pushOwned(s, new Vec3(*v));
        if (isNumber(s, 1)) {
            const double v = lua_tonumber(s, 1);
            return pushOwned(s, new Vec3{v, v, v});
        }
    }
    if (n == 3 && isNumber(s, 1) && isNumber(s, 2) && isNumber(s, 3))
        return pushOwned(s, new Vec3{lua_tonumber(s, 1), lua_tonumber(s, 2), lua_tonumber(s, 3)});
    return raiseNoMatch(s, name);
}

// Each lua_setfield pops the function pushed before it, so the stack ends as it began. metatable
// has to be an absolute index: with -1, lua_setfield would address the function just pushed.
void ScriptClass<Vec3>::operators(lua_State* s, int metatable) {
    lua_pushcfunction(s, &vec3Operator<std::plus<double>>);
    lua_setfield(s, metatable, "__add");
    lua_pushcfunction(s, &vec3Operator<std::minus<double>>);
    lua_setfield(s, metatable, "__sub");
    lua_pushcfunction(s, &vec3Operator<std::multiplies<double>>);
    lua_setfield(s, metatable, "__mul");
    lua_pushcfunction(s, &vec3Operator<std::divides<double>>);
    lua_setfield(s, metatable, "__div");
}

// A System can be made but not copied from a script: one argument or more, even another System,
// ends in the error.
int ScriptClass<System>::construct(lua_State* s) {
    if (lua_gettop(s) == 0)
        return pushOwned(s, new System());
    return raiseNoMatch(s, name);
}

// Copies from an object of the class or of a derived class, read-only or not.
template <class T>
int constructCopyable(lua_State* s) {
    // The new object is exactly a T, so a derived source contributes only its T part. A single
    // argument of another type drops out of both tests and shares the error with a wrong argument
    // count.
    const int n = lua_gettop(s);
    if (n == 0)
        return pushOwned(s, new T());
    if (n == 1)
        if (const T* other = pull<T>(s, 1, false))
            return pushOwned(s, new T(*other));
    return raiseNoMatch(s, ScriptClass<T>::name);
}

// Copies from a writable object only.
template <class T>
int constructFromWritable(lua_State* s) {
    // When pullWritableOrNone returns null, the call ends in the same error as one with too many
    // arguments, and no object is made.
    const int n = lua_gettop(s);
    if (n == 0)
        return pushOwned(s, new T());
    if (n == 1)
        if (const T* other = pullWritableOrNone<T>(s, 1))
            return pushOwned(s, new T(*other));
    return raiseNoMatch(s, ScriptClass<T>::name);
}

// Serves classes that scripts may create but not copy. T needs only a default constructor, so a
// class without a copy constructor can use it.
template <class T>
int constructDefaultOnly(lua_State* s) {
    if (lua_gettop(s) == 0)
        return pushOwned(s, new T());
    return raiseNoMatch(s, ScriptClass<T>::name);
}

// Makes no object in either case; the argument count only selects the message. T is used for its
// name alone, so the class needs no constructor that a script could reach.
template <class T>
int constructNever(lua_State* s) {
    if (lua_gettop(s) == 0)
        return raiseNoDefault(s, ScriptClass<T>::name);
    return raiseNoMatch(s, ScriptClass<T>::name);
}

int ScriptClass<GameObject>::construct(lua_State* s) {
    return constructCopyable<GameObject>(s);
}
// Unlike GameObject above, this class and GameObjectWithPhysics refuse a copy, even from an object
// of the same class.
int ScriptClass<GameObjectNoPhysics>::construct(lua_State* s) {
    return constructDefaultOnly<GameObjectNoPhysics>(s);
}
int ScriptClass<GameObjectWithPhysics>::construct(lua_State* s) {
    return constructDefaultOnly<GameObjectWithPhysics>(s);
}
int ScriptClass<PlaceableObject>::construct(lua_State* s) {
    return constructCopyable<PlaceableObject>(s);
}
int ScriptClass<Character>::construct(lua_State* s) {
    return constructCopyable<Character>(s);
}
// Player and UIObject copy from a writable source only, whereas Character above also copies from a
// read-only one.
int ScriptClass<Player>::construct(lua_State* s) {
    return constructFromWritable<Player>(s);
}
int ScriptClass<UIObject>::construct(lua_State* s) {
    return constructFromWritable<UIObject>(s);
}
// Written out by hand because a manager without a source to copy needs a renderer. The shared
// helpers would call a constructor without arguments.
int ScriptClass<UIManager>::construct(lua_State* s) {
    const int n = lua_gettop(s);
    if (n == 1)
        if (const UIManager* other = pullWritableOrNone<UIManager>(s, 1))
            return pushOwned(s, new UIManager(*other));
    // n is still 1 here when the single argument was not a writable manager, so this test catches
    // that case as well as a wrong count.
    if (n != 0)
        return raiseNoMatch(s, ScriptClass<UIManager>::name);
    // A new manager draws where the current one does.
    UIManager* current = EngineGlobals::getInstance()->uiManager;
    // The renderer is borrowed from the current manager, so UIManager() works only while the
    // globals record one. Otherwise the script gets an error and the null pointer is not followed.
    if (!current)
        return luaL_error(s, "UIManager: there is no interface to draw with");
    return pushOwned(s, new UIManager(current->getRenderer()));
}
int ScriptClass<VoxelWrapper>::construct(lua_State* s) {
    return constructFromWritable<VoxelWrapper>(s);
}
int ScriptClass<VoxelChunk>::construct(lua_State* s) {
    return constructFromWritable<VoxelChunk>(s);
}
int ScriptClass<Caldrith>::construct(lua_State* s) {
    return constructFromWritable<Caldrith>(s);
}
// Terrain and PhysicsWorld objects are made by the engine. Scripts obtain them through the Terrain
// and PhysicsWorld accessors of Caldrith.
int ScriptClass<Terrain>::construct(lua_State* s) {
    return constructNever<Terrain>(s);
}
int ScriptClass<PhysicsWorld>::construct(lua_State* s) {
    return constructNever<PhysicsWorld>(s);
}

// The first cast that succeeds decides the type, and it also gives pushShared a pointer viewed as
// that class. A null object fails each cast and reaches the last branch as a null GameObject,
// which is the path getParent takes for an object without a parent.
void pushGameObject(lua_State* s, GameObject* object) {
    // Most derived first: a binding object made for a base class is re-typed
    // by a later push of the object as its own class.
    if (auto* player = dynamic_cast<Player*>(object))
        pushShared(s, player, true);
    else if (auto* character = dynamic_cast<Character*>(object))
        pushShared(s, character, true);
    else if (auto* placeable = dynamic_cast<PlaceableObject*>(object))
        pushShared(s, placeable, true);
    else if (auto* withPhysics = dynamic_cast<GameObjectWithPhysics*>(object))
        pushShared(s, withPhysics, true);
    else if (auto* noPhysics = dynamic_cast<GameObjectNoPhysics*>(object))
        pushShared(s, noPhysics, true);
    else
        pushShared(s, object, true);
}

// General classes come before the ones built on them: System stands ahead of Caldrith, which
// derives from it, and GameObject ahead of the more specific object classes. Having tables and a
// constructor above is not enough for a class; it also needs its line here to be registered by
// this function.
void registerEngineClasses(lua_State* s) {
    registerClass<DebugOutput>(s);
    registerClass<Vec3>(s);
    registerClass<EngineGlobals>(s);
    registerClass<System>(s);
    registerClass<D3DObject>(s);
    registerClass<BaseGameState>(s);
    registerClass<GameStatePlaying>(s);
    registerClass<Tools>(s);
    registerClass<GameObject>(s);
    registerClass<GameObjectNoPhysics>(s);
    registerClass<GameObjectWithPhysics>(s);
    registerClass<PlaceableObject>(s);
    registerClass<Character>(s);
    registerClass<Player>(s);
    registerClass<UIObject>(s);
    registerClass<UIManager>(s);
    registerClass<VoxelWrapper>(s);
    registerClass<VoxelChunk>(s);
    registerClass<Terrain>(s);
    registerClass<PhysicsWorld>(s);
    registerClass<Caldrith>(s);
}

}  // namespace script
