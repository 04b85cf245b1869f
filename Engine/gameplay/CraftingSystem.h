#pragma once
#include "core/System.h"
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

class CraftingRecipe;
class GameObject;
class GameObjectSystem;
class ILoadingProgress;

// The recipes of "Data/crafting.txt" in file order, and the search that
// finds what a set of objects makes.
class CraftingSystem : public System {
public:
    CraftingSystem();
    ~CraftingSystem() override;
    CraftingSystem(const CraftingSystem&) = delete;
    CraftingSystem& operator=(const CraftingSystem&) = delete;

    // Reads the recipes again, their ingredients looked up in the templates;
    // the loading screen, when given, shows each.
    void load(const GameObjectSystem& templates, ILoadingProgress* loading = nullptr);
    void clear();
    // The first recipe the objects meet, with its result name and, for each
    // ingredient line, a distinct object of that name (a name listed twice
    // takes two objects when there are two, one when there is one: no
    // object is ever reported twice). None, an empty name and no objects
    // when nothing matches.
    CraftingRecipe* findRecipe(const std::vector<GameObject*>& objects, std::wstring& resultName,
                               std::vector<GameObject*>& used) const;
    // Finishes a craft: the result is made first, and only then are the
    // used objects (crafting stations excepted) removed from the world and
    // deleted. Without a template for the result nothing is consumed and
    // null is returned. The result is turned before it is placed, so its
    // body and the other players get it as it stands.
    GameObject* completeCraft(GameObjectSystem& objects, const std::wstring& resultName,
                              const std::vector<GameObject*>& used, const glm::dvec3& craftPoint,
                              const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    const std::vector<std::unique_ptr<CraftingRecipe>>& getRecipes() const { return recipes; }
    void addRecipe(std::unique_ptr<CraftingRecipe> recipe) { recipes.push_back(std::move(recipe)); }

private:
    std::vector<std::unique_ptr<CraftingRecipe>> recipes;
};
