// The binding layer on small classes of its own: a base, a second base that
// sits at an offset inside the derived object, and a class derived from that.
#include "ScriptFixture.h"
#include "scripting/ScriptBinding.h"

#include <stdexcept>

using namespace script_test;

namespace {

struct Counts {
    int baseDeleted = 0;
};
// Counts runs of ~Base, also for derived objects and locals. It is global because a destructor
// cannot reach the fixture, whose constructor resets it for each test.
Counts counts;

// The virtual destructor makes deleting through a Base pointer correct for the derived classes
// too. Only Base declares a scriptLink; Derived and MoreDerived inherit it, and Other on its own
// has none.
struct Base {
    Base() = default;
    Base(const Base&) = default;
    virtual ~Base() { ++counts.baseDeleted; }
    int value = 1;
    ScriptLink scriptLink;
};

struct Other {
    virtual ~Other() = default;
    double padding[3] = {0, 0, 0};
    int otherValue = 42;
};

// Base comes first and is not empty, so the Other part starts at an offset: casting a Derived
// pointer to Other changes the address. The binding has to make that shift when a method of Other
// is called.
struct Derived : Base, Other {
    int derivedValue = 7;
};

struct MoreDerived : Derived {};

}  // namespace

namespace script {

template <>
struct ScriptClass<Base> {
    static constexpr const char* name = "Base";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    static std::span<const Method<Base>> methods();
    static std::span<const Method<Base>> readOnlyMethods();
    // Picks a constructor by hand from the number and type of arguments: none, one number, or one
    // writable Base to copy. Anything else ends in raiseNoMatch, whose error gives the argument
    // count and the class.
    static int construct(lua_State* s) {
        const int n = lua_gettop(s);
        if (n == 0)
            return pushOwned(s, new Base());
        // Compares the exact type, because lua_isnumber would also take a numeric string such as
        // '9'.
        if (n == 1 && lua_type(s, 1) == LUA_TNUMBER) {
            auto* b = new Base();
            b->value = static_cast<int>(lua_tointeger(s, 1));
            return pushOwned(s, b);
        }
        // A read-only Base pulls as null here, falls through and gives the no-match error.
        if (n == 1)
            if (const Base* other = pullWritableOrNone<Base>(s, 1))
                return pushOwned(s, new Base(*other));
        return raiseNoMatch(s, name);
    }
};

template <>
struct ScriptClass<Other> {
    static constexpr const char* name = "Other";
    using Bases = TypeList<>;
    static constexpr bool deletable = true;
    static std::span<const Method<Other>> methods();
    static std::span<const Method<Other>> readOnlyMethods();
};

template <>
struct ScriptClass<Derived> {
    // Both bases are listed, and lookups reach their methods through this list: getOther on a
    // Derived ends in Other's table.
    static constexpr const char* name = "Derived";
    using Bases = TypeList<Base, Other>;
    static constexpr bool deletable = true;
    static std::span<const Method<Derived>> methods();
    static std::span<const Method<Derived>> readOnlyMethods();
};

template <>
struct ScriptClass<MoreDerived> {
    static constexpr const char* name = "MoreDerived";
    using Bases = TypeList<Derived>;
    static constexpr bool deletable = true;
    static std::span<const Method<MoreDerived>> methods() { return {}; }
    static std::span<const Method<MoreDerived>> readOnlyMethods() { return {}; }
};

namespace {
// Argument 1 is the object itself, so setValue reads its number from 2. A function returns how
// many results it left on the Lua stack. The throwing ones need the written int return type, since
// a lambda without a return statement would deduce void.
const Method<Base> baseMethods[] = {
    {"setValue",
     [](lua_State* s, Base* self) {
         self->value = argInt32(s, 2);
         return 0;
     }},
    {"throwTypeError", [](lua_State*, Base*) -> int { throw ScriptTypeError("wrong kind of thing"); }},
    {"throwRuntime", [](lua_State*, Base*) -> int { throw std::runtime_error("it broke"); }},
    {"throwOther", [](lua_State*, Base*) -> int { throw 17; }},
};
const Method<Base> baseReadOnly[] = {
    {"getValue", [](lua_State* s, Base* self) { return pushInteger(s, self->value); }},
};
const Method<Other> otherReadOnly[] = {
    {"getOther", [](lua_State* s, Other* self) { return pushInteger(s, self->otherValue); }},
};
const Method<Derived> derivedMethods[] = {
    {"getDerived", [](lua_State* s, Derived* self) { return pushInteger(s, self->derivedValue); }},
};
}  // namespace

// Members of a full specialization are defined without template<>. The spans point at arrays of
// static storage, so they stay valid after the return.
std::span<const Method<Base>> ScriptClass<Base>::methods() {
    return baseMethods;
}
std::span<const Method<Base>> ScriptClass<Base>::readOnlyMethods() {
    return baseReadOnly;
}
std::span<const Method<Other>> ScriptClass<Other>::methods() {
    return {};
}
std::span<const Method<Other>> ScriptClass<Other>::readOnlyMethods() {
    return otherReadOnly;
}
std::span<const Method<Derived>> ScriptClass<Derived>::methods() {
    return derivedMethods;
}
std::span<const Method<Derived>> ScriptClass<Derived>::readOnlyMethods() {
    return {};
}

}  // namespace script

namespace {

using script::Owner;

struct Binding : ::testing::Test {
    // The state is set up before the classes go in, and bases are registered ahead of the classes
    // derived from them. The standard libraries supply assert and io, which the scripts use.
    Binding() {
        counts = Counts{};
        state = luaL_newstate();
        luaL_openlibs(state);
        script::setUpState(state);
        script::registerClass<Base>(state);
        script::registerClass<Other>(state);
        script::registerClass<Derived>(state);
        script::registerClass<MoreDerived>(state);
    }
    // Closing the state finalizes the userdata that are left, after the locals of the test body
    // are gone. Those locals must therefore be pushed without giving the script ownership, or they
    // would be deleted here.
    ~Binding() override {
        if (state)
            lua_close(state);
    }
    // T is the class the object is pushed as, which may be a base of its real one. NoChange leaves
    // a new userdata owned by the engine.
    template <class T>
    void setGlobal(const char* name, T* object, bool readOnly = false, Owner owner = Owner::NoChange) {
        script::push(state, object, readOnly, owner);
        lua_setglobal(state, name);
    }
    // A full cycle, so unreachable userdata are finalized before the next line counts deletions.
    void collect() { lua_gc(state, LUA_GCCOLLECT, 0); }
    lua_State* state = nullptr;
};

TEST_F(Binding, RepushGivesTheSameUserdataAndRetypesToTheMoreDerivedClass) {
    MoreDerived object;
    script::push<Base>(state, &object, false, Owner::NoChange);
    lua_setglobal(state, "asBase");
    // Repush answers true when the object already has a userdata and leaves that on the stack;
    // lua_setglobal then takes it off.
    ASSERT_TRUE(script::repush<Base>(state, &object));
    lua_setglobal(state, "again");
    EXPECT_EQ(run(state, "assert(rawequal(asBase, again))"), "");
    // Known only as Base: Derived's own method is not there yet.
    EXPECT_NE(run(state, "return asBase:getDerived()"), "");

    // Pushed as Derived, the same userdata takes the more derived class.
    ASSERT_TRUE(script::repush<Derived>(state, &object));
    lua_setglobal(state, "asDerived");
    EXPECT_EQ(run(state, "assert(rawequal(asBase, asDerived)); d = asBase:getDerived(); o = asBase:getOther()"), "");
    EXPECT_EQ(number(state, "d"), 7);
    EXPECT_EQ(number(state, "o"), 42);  // through the Other part at its offset

    // Now its second base's address (inside the object) finds it too.
    ASSERT_NE(static_cast<void*>(static_cast<Other*>(&object)), static_cast<void*>(&object));
    ASSERT_TRUE(script::repush<Other>(state, &object));
    lua_setglobal(state, "asOther");
    EXPECT_EQ(run(state, "assert(rawequal(asBase, asOther))"), "");

    // Pushed as a base again, it keeps the derived class.
    ASSERT_TRUE(script::repush<Base>(state, &object));
    lua_pop(state, 1);
    EXPECT_EQ(run(state, "assert(asDerived:getDerived() == 7)"), "");
    lua_getglobal(state, "asBase");
    // The pointer comes back already shifted to the wanted base, and the value stays on the stack,
    // hence the pop below.
    EXPECT_EQ(script::pull<Other>(state, -1, false), static_cast<Other*>(&object));
    EXPECT_EQ(script::pull<Base>(state, -1, false), static_cast<Base*>(&object));
    lua_pop(state, 1);
    collect();
    EXPECT_EQ(counts.baseDeleted, 0);  // engine-owned
}

TEST_F(Binding, ReadOnlyReferencesAndTheirErrors) {
    Derived object;
    setGlobal<Derived>("ro", &object, true);
    // Its own read-only methods work; writable and inherited ones refuse it.
    const std::string refused = "Tried to pull a none constant \"Derived\" pointer from a const pointer";
    EXPECT_EQ(run(state, "return ro:getValue()"), refused);
    EXPECT_EQ(run(state, "return ro:getOther()"), refused);
    // A writable method is only found in the base's table, whose caller refuses it too.
    EXPECT_EQ(run(state, "return ro:setValue(3)"),
              "Tried to pull a none constant \"Base\" pointer from a const pointer");
    EXPECT_EQ(object.value, 1);
    // Handing it out writable makes that same userdata writable.
    ASSERT_TRUE(script::repush<Derived>(state, &object));
    lua_setglobal(state, "rw");
    // Read-only belongs to the shared userdata, not to the variable, so ro can be written through
    // from here on too.
    EXPECT_EQ(run(state, "assert(rawequal(ro, rw)); ro:setValue(5)"), "");
    EXPECT_EQ(object.value, 5);
    // A Base made read-only answers its own read-only method.
    Base plain;
    setGlobal<Base>("roBase", &plain, true);
    EXPECT_EQ(run(state, "v = roBase:getValue()"), "");
    EXPECT_EQ(number(state, "v"), 1);
}

TEST_F(Binding, ConstructorsByArgumentCountAndType) {
    EXPECT_EQ(run(state, "a = Base.new(); b = Base.new(9); c = Base.new(b); v = c:getValue()"), "");
    EXPECT_EQ(number(state, "v"), 9);
    EXPECT_EQ(run(state, "Base.new(1, 2)"), "Could not match 2 parameter constructor for type Base");
    EXPECT_EQ(run(state, "Base.new('text')"), "Could not match 1 parameter constructor for type Base");
    // The colon passes the Base table itself as an argument, so this counts as one parameter of
    // the wrong type.
    EXPECT_EQ(run(state, "Base:new()"), "Could not match 1 parameter constructor for type Base");
    Base engineSide;
    setGlobal<Base>("ro", &engineSide, true);
    EXPECT_EQ(run(state, "Base.new(ro)"), "Could not match 1 parameter constructor for type Base");
}

TEST_F(Binding, ScriptOwnedObjectsAreDeletedWhenCollectedEngineOwnedNever) {
    Base* engineOwned = new Base();
    setGlobal<Base>("e", engineOwned);
    EXPECT_EQ(run(state, "s = Base.new(); kept = Base.new(); kept:set_owner(Cpp_owns)"), "");
    lua_getglobal(state, "kept");
    // The pointer is fetched while the script still refers to the object; after the collection the
    // test has to delete it itself.
    Base* kept = script::pull<Base>(state, -1, false);
    lua_pop(state, 1);
    EXPECT_EQ(run(state, "e = nil; s = nil; kept = nil"), "");
    collect();
    EXPECT_EQ(counts.baseDeleted, 1);  // only the script's own

    // Handed to the script, the engine's object goes with its last reference.
    setGlobal<Base>("e", engineOwned);
    // Dropping the last reference after the hand-over leaves the deletion to the collector, so the
    // test must not delete engineOwned itself.
    EXPECT_EQ(run(state, "e:set_owner(Lua_owns); e = nil"), "");
    collect();
    EXPECT_EQ(counts.baseDeleted, 2);
    EXPECT_TRUE(
        endsWith(run(state, "Base.set_owner(5, Lua_owns)"), "set_owner needs a Base (write obj:set_owner(owner))"));
    delete kept;
}

TEST_F(Binding, EngineExceptionsBecomeScriptErrorsInTheirThreeForms) {
    Derived object;
    setGlobal<Derived>("d", &object);
    // The throwing methods are listed for Base, but the message names Derived, the class of the
    // object the call was made on.
    EXPECT_EQ(run(state, "d:throwTypeError()"),
              "Type of exception: OOLUA::Type_error.\n what(): wrong kind of thing.\n"
              " When calling function on proxy type: Derived\n");
    EXPECT_EQ(run(state, "d:throwRuntime()"),
              "Type of exception: std::runtime_error.\n what(): it broke.\n"
              " When calling function on proxy type: Derived\n");
    EXPECT_EQ(run(state, "d:throwOther()"),
              "Type of exception: Unknown type.\n what():  .\n When calling function on proxy type: Derived\n");
    // The object and the interpreter stay usable.
    EXPECT_EQ(run(state, "d:setValue(11)"), "");
    EXPECT_EQ(object.value, 11);
    // Not an object at all: refused before the method runs.
    EXPECT_NE(run(state, "d.setValue(3)"), "");
    EXPECT_NE(run(state, "d.setValue({}, 3)"), "");
    EXPECT_EQ(object.value, 11);
}

TEST_F(Binding, LookupsReachTheBasesGlobalTablesAndAssignmentsAreShared) {
    Derived one, two;
    setGlobal<Derived>("one", &one);
    setGlobal<Derived>("two", &two);
    // Added to a base after registration: found through the base lookup.
    EXPECT_EQ(run(state, "function Other.hello(self) return 'hi' end; h = one:hello()"), "");
    EXPECT_EQ(text(state, "h"), "hi");
    // Assigning through an object writes to its class's tables, not to that one object, so two
    // sees the value and Derived_const does as well.
    EXPECT_EQ(run(state, "one.tag = 1; t = two.tag"), "");
    EXPECT_EQ(number(state, "t"), 1);
    EXPECT_EQ(run(state, "assert(Derived_const.tag == 1)"), "");
    EXPECT_EQ(run(state, "assert(one.nothing == nil)"), "");
    // A second registration leaves the tables alone.
    script::registerClass<Derived>(state);
    EXPECT_EQ(run(state, "assert(one.tag == 1)"), "");
}

TEST_F(Binding, AReferenceToAnObjectTheEngineDeletedIsRefused) {
    auto* object = new Derived();
    setGlobal<Derived>("d", object);
    EXPECT_EQ(run(state, "held = d; d:setValue(2)"), "");
    delete object;
    EXPECT_TRUE(endsWith(run(state, "held:setValue(3)"), "Tried to use a Derived that the engine has deleted"));
    EXPECT_TRUE(endsWith(run(state, "held:set_owner(Lua_owns)"), "Tried to use a Derived that the engine has deleted"));
    // A new object at a recycled address gets a userdata of its own.
    auto* next = new Derived();
    script::pushShared<Derived>(state, next);
    lua_setglobal(state, "fresh");
    EXPECT_EQ(run(state, "assert(not rawequal(fresh, held)); fresh:setValue(4)"), "");
    EXPECT_EQ(next->value, 4);
    EXPECT_EQ(run(state, "held = nil; d = nil"), "");
    // Finalizing the old userdata must leave next alone, even where the allocator gave it the same
    // address; the test deletes next itself.
    collect();
    delete next;
}

TEST_F(Binding, ForeignValuesPullAsNothing) {
    EXPECT_EQ(run(state, "x = io.stdout; t = {}; n = 3"), "");
    for (const char* name : {"x", "t", "n"}) {
        lua_getglobal(state, name);
        EXPECT_EQ(script::pull<Base>(state, -1, true), nullptr) << name;
        lua_pop(state, 1);
    }
    // Light userdata is a bare pointer without a userdata block to inspect, so it needs its own
    // case.
    lua_pushlightuserdata(state, &counts);
    EXPECT_EQ(script::pull<Base>(state, -1, true), nullptr);
    lua_pop(state, 1);
    // Bound by this layer, but Other on its own contains no Base, so it must not pull as one.
    Other unrelated;
    setGlobal<Other>("o", &unrelated);
    lua_getglobal(state, "o");
    EXPECT_EQ(script::pull<Base>(state, -1, true), nullptr);
    lua_pop(state, 1);
}

}  // namespace
