/*
 * Draws the look from one seeded generator in a fixed order, so adding or moving a draw changes
 * the later ones for the same seed.
 */
#include "gameplay/GearLook.h"
#include <ctime>
#include <random>

void randomizeGearState(CharacterGearState& state) {
    // Calls within the same second give the same look.
    randomizeGearState(state, uint32_t(std::time(nullptr)));
}

void randomizeGearState(CharacterGearState& state, uint32_t seedSeconds) {
    std::mt19937 generator(seedSeconds);
    auto draw = [&generator](int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator); };
    state.hairStyle = draw(0, 8);
    state.appearanceExtra = draw(0, 9);
    state.leftArm = draw(0, 3);
    state.rightArm = draw(0, 3);
    state.leftLeg = draw(0, 1);
    state.rightLeg = draw(0, 1);
    state.leftFoot = draw(0, 1);
    state.rightFoot = draw(0, 1);
    // Hair styles 0, 4 and 5 may also get torso 0 or 5; the listed ones stay within 1 to 4.
    switch (state.hairStyle) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
            state.torso = draw(1, 4);
            break;
        default:
            state.torso = draw(0, 5);
            break;
    }
    state.backpack = 1;
    state.paletteBlend = 0.0f;
    state.hips = state.torso == 2 ? 0 : 1;
}
