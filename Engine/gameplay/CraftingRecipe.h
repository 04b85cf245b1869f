#pragma once
#include "core/System.h"
#include <string>
#include <vector>

class DataBlock;
class GameObject;
class GameObjectSystem;

// One recipe of "Data/crafting.txt": the object it makes (its name) and the
// objects it takes, one name per line.
class CraftingRecipe : public System {
public:
    CraftingRecipe() = default;
    // Reads the recipe's lines; each ingredient is looked up in the templates.
    void parse(DataBlock& block, const GameObjectSystem& templates);
    // Adds the ingredient; one the templates lack is warned of, and kept.
    void addIngredient(const std::wstring& ingredient, const GameObjectSystem& templates);
    // Every ingredient is met by an object of exactly that name; order and
    // multiplicity do not count.
    bool matches(const std::vector<GameObject*>& objects) const;

    std::wstring name;
    std::vector<std::wstring> ingredients;
    std::wstring craftSound = L"DefaultCraftSound";
    float craftTime = 0.0f;
};
