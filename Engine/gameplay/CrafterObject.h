#pragma once
#include "gameplay/PlaceableObject.h"

// A crafting station: ingredients within craftRadius of its model's
// "craft_atch" point count when the player faces it.
class CrafterObject : public PlaceableObject {
public:
    CrafterObject() = default;
    CrafterObject(const CrafterObject& other) = default;
    ~CrafterObject() override = default;

    void parseBlock(DataBlock& block) override;
    void parseNumber(const std::wstring& key, double value) override;
    // The world position of the crafting point (the object's position
    // without a model or without the point).
    glm::dvec3 getCraftPoint();

    float craftRadius = 3.0f;
    float craftSpeedModifier = 1.0f;
    bool requiresFuel = false;
    bool requiresPower = false;
    std::vector<std::wstring> recipes, inheritRecipes, fuelSources, inheritFuelSources;
};
