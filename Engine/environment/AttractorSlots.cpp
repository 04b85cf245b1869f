/*
 * Hands out attractor slots and takes them back, caching the lowest free index. Adding copies into
 * the cached slot and then looks for the next free one, while removing zeroes the strengths and
 * may lower the cache. The cached index counts only while noFreeSlot is false.
 */
#include "environment/AttractorSlots.h"

#include "core/DebugOutput.h"

bool AttractorSlots::findFree() {
    for (uint32_t i = 1; i < kCount; ++i)
        if (slots[i].isFree()) {
            lowestFree = i;
            noFreeSlot = false;
            return true;
        }
    noFreeSlot = true;
    return false;
}

bool AttractorSlots::add(const AttractorRecord& record, Handle& handle) {
    // When full, the slots are scanned again, because a holder can zero the strengths through
    // handle.record without calling remove.
    if (noFreeSlot && !findFree())
        return false;
    // A record without strengths would leave its slot looking free.
    slots[lowestFree] = record;
    handle.index = lowestFree;
    handle.record = &slots[lowestFree];
    if (slots[lowestFree].isFree())
        return true;
    findFree();
    return true;
}

void AttractorSlots::remove(uint32_t index) {
    if (index >= kCount) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelParticleSystem, ePriorityError,
            L"Attempting to remove an attractor with an index out of bounds.\n");
        return;
    }
    if (index == 0) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParticleSystem, ePriorityWarning,
                                                         L"Attempting to remove base attractor.\n");
        return;
    }
    AttractorRecord& r = slots[index];
    for (int i = 0; i < 3; ++i)
        r.accelerationStrength[i] = r.velocityStrength[i] = 0.0f;
    const bool wasFull = noFreeSlot;
    noFreeSlot = false;
    // After a full state lowestFree still names a taken slot, so the freed index replaces it even
    // when higher: 9 replaces a stale 5.
    if (index < lowestFree || wasFull)
        lowestFree = index;
}
