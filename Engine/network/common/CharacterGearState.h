#pragma once
#include <cstdint>

// A character's appearance and held item; travels inside every player update.
// The look fields are enumerations on the wire (int32); they are kept as
// int32 here so any value a peer sends is representable.
struct CharacterGearState {
    float paletteBlend = 0.5f;
    int32_t leftArm = 0;  // 0 bare, 1 vine wrap, 2 wood guard, 3 bamboo guard
    int32_t rightArm = 0;
    int32_t leftLeg = 0;  // 0 bare, 1 coconut kneepad
    int32_t rightLeg = 0;
    int32_t leftFoot = 0;  // 0 bare, 1 anklet
    int32_t rightFoot = 0;
    int32_t torso = 0;     // 0 bare, 1 vest, 2 onesie, 3 jacket, 4 jacket with collar, 5 necklace
    int32_t hips = 0;      // 0 bare, 1 skirt
    int32_t backpack = 0;  // 1 leaf backpack
    int32_t heldItemId = -1;
    float heldItemDurability = 0.0f;
    int32_t hairStyle = 0;
    int32_t appearanceExtra = 0;

    // Field by field, floats compared as floats.
    bool operator==(const CharacterGearState&) const = default;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& paletteBlend& leftArm& rightArm& leftLeg& rightLeg& leftFoot& rightFoot& torso& hips;
        ar& hairStyle& appearanceExtra& heldItemId& backpack& heldItemDurability;
    }
};
