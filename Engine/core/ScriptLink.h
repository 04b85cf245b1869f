#pragma once
#include <vector>

// Lets script references to an engine object learn that the object is gone.
// An object that scripts can hold (a game object, a widget, a voxel chunk)
// keeps one as a member; every script reference to it registers the slot
// that holds its object pointer, and the destructor clears those slots, so a
// later script call finds no object instead of freed memory.
// Main thread only, like the scripts themselves.
class ScriptLink {
public:
    ScriptLink() = default;
    // A copy is a different object: no script holds it yet.
    ScriptLink(const ScriptLink&) {}
    ScriptLink& operator=(const ScriptLink&) { return *this; }
    ~ScriptLink();

    void attach(void** slot);
    void detach(void** slot);
    bool empty() const { return slots.empty(); }

private:
    std::vector<void**> slots;
};
