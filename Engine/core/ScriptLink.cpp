/*
 * Nulls the slots still attached at destruction, so a slot must be detached before its own memory
 * goes.
 */
#include "core/ScriptLink.h"

#include <algorithm>

ScriptLink::~ScriptLink() {
    for (void** slot : slots)
        *slot = nullptr;
}

void ScriptLink::attach(void** slot) {
    if (std::find(slots.begin(), slots.end(), slot) == slots.end())
        slots.push_back(slot);
}

void ScriptLink::detach(void** slot) {
    std::erase(slots, slot);
}
