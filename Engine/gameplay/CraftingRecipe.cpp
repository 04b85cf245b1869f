/*
 * Reads one recipe from its data block and tests whether a set of objects satisfies it. Parsing
 * routes bare lines to addIngredient and picks the sound and time out of the keyed values. The
 * name must be set before parse, since the warning about an unknown ingredient prints it.
 */
#include "gameplay/CraftingRecipe.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameObjectSystem.h"

void CraftingRecipe::parse(DataBlock& block, const GameObjectSystem& templates) {
    block.lineCallback = [this, &templates](const std::wstring& line) { addIngredient(line, templates); };
    block.stringCallback = [this](const std::wstring& k, const std::wstring& v) {
        if (k == L"craftSound")
            craftSound = v;
    };
    block.numberCallback = [this](const std::wstring& k, double v) {
        if (k == L"craftTime")
            craftTime = float(v);
    };
    // Clearing these leaves the recipe with no handler for vector values.
    block.vec3Callback = nullptr;
    block.vec4Callback = nullptr;
    block.process();
}

void CraftingRecipe::addIngredient(const std::wstring& ingredient, const GameObjectSystem& templates) {
    if (templates.getTemplateStackCount(ingredient) == 0) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelCraftSystem, ePriorityWarning,
            L"Crafting Recipe %s wants to use %s, which doesn't exist, the recipe is invalid until that object "
            L"exists.\n",
            name.c_str(), ingredient.c_str());
    }
    ingredients.push_back(ingredient);
}

bool CraftingRecipe::matches(const std::vector<GameObject*>& objects) const {
    // Without this test a recipe with no ingredients would skip the loop and match everything.
    if (ingredients.empty() || objects.empty())
        return false;
    for (const auto& ingredient : ingredients) {
        bool met = false;
        // Objects are not used up by a match, so a recipe listing the same name twice is met by
        // one such object. Null entries are skipped.
        for (const GameObject* object : objects)
            if (object && object->name == ingredient) {
                met = true;
                break;
            }
        if (!met)
            return false;
    }
    return true;
}
