#pragma once
#include "core/System.h"
#include <string>
#include <vector>

class DataBlock;
class GameObject;

// One recipe of "Data/crafting.txt": the object it makes (its name) and the
// objects it takes, one name per line.
class CraftingRecipe : public System {
public:
    CraftingRecipe() = default;
    void parse(DataBlock& block);
    void addIngredient(const std::wstring& ingredient);
    // Every ingredient is met by an object of exactly that name; order and
    // multiplicity do not count.
    bool matches(const std::vector<GameObject*>& objects) const;

    std::wstring name;
    std::vector<std::wstring> ingredients;
    std::wstring craftSound = L"DefaultCraftSound";
    float craftTime = 0.0f;
};
