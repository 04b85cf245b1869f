#pragma once
#include "network/common/CharacterGearState.h"
#include <cstdint>

// Draws a new random look into the gear state from a generator seeded with
// the given whole seconds (the current time when none is given); the held
// item fields stay as they were.
void randomizeGearState(CharacterGearState& state);
void randomizeGearState(CharacterGearState& state, uint32_t seedSeconds);
