#pragma once

// Kinds of game object; a definition file's top block names the kind.
enum eObjectType : int {
    eObjectTypeInvalid = -1,
    eObjectTypePlaceable = 0,
    eObjectTypeCraft = 1,
    eObjectTypeEquipable = 2,
    eObjectTypeCrafter = 3,
    eObjectTypeEmitter = 4,
    eObjectTypePlaceableMaterial = 5,
    eObjectTypeCharacter = 6,
    eObjectTypePlayer = 7,
    eObjectTypeFirstPersonHands = 8,
    eObjectTypeParticleAttractor = 9,
    eObjectTypeMax = 10
};
