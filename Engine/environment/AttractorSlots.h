#pragma once
#include <array>
#include <cstdint>

#include "environment/AttractorRecord.h"

// The 128 attractor slots the particle shaders read. Slot 0 is the base
// slot: never handed out, never removed. A slot is free while its strengths
// are all zero.
class AttractorSlots {
public:
    static constexpr uint32_t kCount = 128;
    struct Handle {
        uint32_t index = 0;
        AttractorRecord* record = nullptr;
    };

    // Copies the record into the lowest free slot; false (handle untouched)
    // when slots 1 to 127 are all in use.
    bool add(const AttractorRecord& record, Handle& handle);
    void remove(uint32_t index);

    const std::array<AttractorRecord, kCount>& records() const { return slots; }
    // Written by attractor objects while they hold no slot; never uploaded.
    AttractorRecord& scratch() { return scratchRecord; }

private:
    bool findFree();

    std::array<AttractorRecord, kCount> slots{};
    uint32_t lowestFree = 1;
    bool noFreeSlot = false;
    AttractorRecord scratchRecord = [] {
        AttractorRecord r;
        r.movementType = 2;
        return r;
    }();
};
