#pragma once
#include "app/session/CraftingFlow.h"
#include <functional>

class CraftingSystem;
class GameObjectSystem;
class Player;

// The crafting flow's world in a running game: the object system's placed
// objects, the recipes, the local player's position and facing, the sounds
// and the HUD's crafting bar (through the hooks). Until attached to a world
// it finds nothing.
class SessionCraftingWorld : public CraftingFlow::World {
public:
    void attach(GameObjectSystem* objects, CraftingSystem* recipes, Player* player) {
        this->objects = objects;
        this->recipes = recipes;
        this->player = player;
    }
    std::function<void(const std::wstring&)> sound;
    std::function<void(bool, float)> bar;

    glm::dvec3 playerPosition() const override;
    std::vector<GameObject*> placedWithin(const glm::dvec3& point, float radius) const override;
    bool isStation(GameObject* object) const override;
    bool playerFaces(GameObject* station) const override;
    bool stationPoint(GameObject* station, glm::dvec3& point, glm::quat& rotation, float& radius) const override;
    glm::dvec3 positionOf(GameObject* object) const override;
    glm::quat rotationOf(GameObject* object) const override;
    const CraftingRecipe* findRecipe(const std::vector<GameObject*>& offered, std::wstring& resultName,
                                     std::vector<GameObject*>& used) override;
    GameObject* complete(const std::wstring& resultName, const std::vector<GameObject*>& used, const glm::dvec3& point,
                         const glm::quat& rotation) override;
    void playSound(const std::wstring& name) override;
    void showBar(bool shown, float fraction) override;

private:
    GameObjectSystem* objects = nullptr;
    CraftingSystem* recipes = nullptr;
    Player* player = nullptr;
};
