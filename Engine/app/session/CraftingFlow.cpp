/*
 * Runs one timed craft from the player's surroundings. start() looks for a recipe and sets the
 * times, update() moves the bar and finishes the craft, and end() returns to idle. A finishTime of
 * 0 means idle, and find() fills the result name, place and ingredients that the other methods
 * share.
 */
#include "app/session/CraftingFlow.h"
#include "core/DebugOutput.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/GameObject.h"

namespace {

void log(const wchar_t* format, const std::wstring& argument) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelCraftSystem, ePriorityInfo, format, argument.c_str());
}

}  // namespace

// Stations near the player are tried first, and the first one that yields a recipe wins. Failing
// that, the objects within hand radius are tried. Without a match the name and ingredients are
// left empty.
const CraftingRecipe* CraftingFlow::find() {
    craftResultName.clear();
    ingredients.clear();
    const CraftingRecipe* recipe = nullptr;
    const glm::dvec3 at = world.playerPosition();
    for (GameObject* object : world.placedWithin(at, kStationSearchRadius)) {
        if (!world.isStation(object))
            continue;
        if (!world.playerFaces(object)) {
            log(L"Not facing %s\n", object->name);
            continue;
        }
        glm::dvec3 point;
        glm::quat rotation;
        float radius = 0.0f;
        if (!world.stationPoint(object, point, rotation, radius))
            continue;
        craftResultPosition = point;
        craftResultRotation = rotation;
        recipe = world.findRecipe(world.placedWithin(point, radius), craftResultName, ingredients);
        if (recipe)
            break;
    }
    if (!recipe)
        recipe = world.findRecipe(world.placedWithin(at, kHandRadius), craftResultName, ingredients);
    // If ingredients were matched, the result appears where the first one lies, replacing the
    // station's point.
    if (recipe && !ingredients.empty()) {
        craftResultPosition = world.positionOf(ingredients.front());
        craftResultRotation = world.rotationOf(ingredients.front());
    }
    if (!recipe) {
        craftResultName.clear();
        ingredients.clear();
    }
    return recipe;
}

bool CraftingFlow::start(double now) {
    cancelled = false;
    const CraftingRecipe* recipe = find();
    if (!recipe) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelCraftSystem, ePriorityInfo,
                                                         L"Nothing to craft!\n");
        world.playSound(L"CraftFail");
        finishTime = 0.0;
        return false;
    }
    log(L"Crafting %s...\n", recipe->name);
    startTime = now;
    finishTime = now + double(recipe->craftTime);
    world.showBar(true, 0.0f);
    return true;
}

void CraftingFlow::end() {
    startTime = 0.0;
    finishTime = 0.0;
    craftResultName.clear();
    ingredients.clear();
    cancelled = false;
    world.showBar(false, 1.0f);
}

void CraftingFlow::reset() {
    end();
}

void CraftingFlow::update(double now) {
    // Idle: no craft has been started, or the last one has ended.
    if (finishTime == 0.0)
        return;
    if (now < finishTime) {
        if (cancelled) {
            end();
            return;
        }
        // Started at 10 with a craft time of 4, now = 11 shows 0.25. The divisor can't be 0 here,
        // as now lies before finishTime.
        world.showBar(true, float((now - startTime) / (finishTime - startTime)));
        return;
    }
    // The objects may have been taken or changed meanwhile: the same recipe
    // must still match what is there.
    const std::wstring expected = craftResultName;
    // find() overwrites craftResultName, which is why the old name was copied first.
    const CraftingRecipe* recipe = find();
    if (!recipe || craftResultName != expected) {
        end();
        return;
    }
    const std::wstring sound = recipe->craftSound;
    glm::dvec3 at = craftResultPosition;
    at.y += kResultLift;
    // The sound plays only if complete() succeeds; the flow goes back to idle either way.
    if (world.complete(craftResultName, ingredients, at, craftResultRotation)) {
        log(L"Crafted %s.\n", craftResultName);
        world.playSound(sound);
    }
    end();
}
