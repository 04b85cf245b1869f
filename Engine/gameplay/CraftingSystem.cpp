/*
 * Loads the crafting recipes, finds the one a set of objects satisfies and turns those objects
 * into the result. A craft runs in two steps: findRecipe reports the result name and the objects
 * used, and completeCraft takes both to create the result and remove the ingredients. The recipe
 * list is owned here, so recipe pointers handed out end with the next load or clear.
 */
#include "gameplay/CraftingSystem.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/WideFormat.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/ILoadingProgress.h"
#include "gameplay/IParticleEffects.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/PlaceableObject.h"
#include <algorithm>

// Constructor and destructor are defined here because the header only forward-declares
// CraftingRecipe, and the unique pointers need the full type to destroy it.
CraftingSystem::CraftingSystem() = default;

CraftingSystem::~CraftingSystem() {
    clear();
}

void CraftingSystem::clear() {
    recipes.clear();
}

void CraftingSystem::load(const GameObjectSystem& templates, ILoadingProgress* loading) {
    // The old recipes go before the file is opened, so a failed load leaves the list empty.
    clear();
    const GameConfig* config = globals ? globals->gameConfig : nullptr;
    std::wstring path = config ? config->getAssetPath(L"Data/crafting.txt") : L"Data/crafting.txt";
    // A match that differs only in letter case replaces the path; without one the path is tried as
    // it stands.
    if (auto found = FileSystem::resolveNoCase(toNarrow(path)))
        path = toWide(found->generic_string());
    DataFile file;
    if (!file.load(path) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse crafting.txt!");
        return;
    }
    // The recipes are the root's children (or the root itself in a file of one).
    std::vector<DataBlock*> blocks;
    if (!file.root->children.empty())
        for (const auto& child : file.root->children)
            blocks.push_back(child.get());
    else
        blocks.push_back(file.root.get());
    for (DataBlock* block : blocks) {
        auto recipe = std::make_unique<CraftingRecipe>();
        // The name is set before parsing because the ingredient warnings print it.
        recipe->name = block->name;
        CraftingRecipe* added = recipe.get();
        recipes.push_back(std::move(recipe));
        added->parse(*block, templates);
        if (loading)
            loading->showProgress(formatWide(512, L"Loading Recipe %s...", added->name.c_str()));
    }
}

CraftingRecipe* CraftingSystem::findRecipe(const std::vector<GameObject*>& objects, std::wstring& resultName,
                                           std::vector<GameObject*>& used) const {
    resultName.clear();
    used.clear();
    for (const auto& recipe : recipes) {
        // The first match in list order wins, so a recipe with few ingredients placed early hides
        // a later one that needs the same objects and more.
        if (!recipe->matches(objects))
            continue;
        resultName = recipe->name;
        for (const auto& ingredient : recipe->ingredients) {
            for (GameObject* object : objects) {
                // An object already taken is passed over. With one Stick and one Stone, a recipe
                // of Stick, Stick, Stone fills used with two objects: the second Stick line finds
                // nothing and adds nothing.
                if (object && object->name == ingredient && std::find(used.begin(), used.end(), object) == used.end()) {
                    used.push_back(object);
                    break;
                }
            }
        }
        return recipe.get();
    }
    return nullptr;
}

GameObject* CraftingSystem::completeCraft(GameObjectSystem& objects, const std::wstring& resultName,
                                          const std::vector<GameObject*>& used, const glm::dvec3& craftPoint,
                                          const glm::quat& rotation) {
    GameObject* result = objects.createGameObject(resultName, true);
    if (!result) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelCraftSystem, ePriorityWarning,
            L"Crafting %s failed: no object of that name exists, the ingredients are kept.\n", resultName.c_str());
        return nullptr;
    }
    std::vector<GameObject*> consumed;
    // Removal below deletes the objects, so a pointer listed twice must be kept once or it would
    // be deleted again. The type test matters when a recipe names the station itself as an
    // ingredient.
    for (GameObject* object : used)
        if (object && object->objectType != eObjectTypeCrafter &&
            std::find(consumed.begin(), consumed.end(), object) == consumed.end())
            consumed.push_back(object);
    for (GameObject* object : consumed) {
        // The rigid body is destroyed while the object still exists, before removeFromWorld
        // deletes it.
        if (auto* body = dynamic_cast<GameObjectWithPhysics*>(object))
            body->destroyRigidBody(true);
        objects.removeFromWorld(object, true, true, true);
    }
    result->setRotation(rotation);
    // Placeable results go through placement, join the world and show an effect at the craft
    // point, the default one if they name none. Other results only get their position.
    if (auto* placeable = dynamic_cast<PlaceableObject*>(result)) {
        placeable->placeAt(craftPoint, true);
        objects.addToWorld(placeable, true, true);
        if (IParticleEffects* particles = placeable->services ? placeable->services->particles : nullptr)
            particles->queueEmitter(
                placeable->craftingEmitter.empty() ? L"Default Crafting Emitter" : placeable->craftingEmitter,
                craftPoint);
    } else {
        result->setPosition(craftPoint);
    }
    return result;
}
