#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

class CraftingRecipe;
class GameObject;

// A craft from the "Use" key to its result: which placed objects are
// offered to the recipes (those at a crafting station the player faces,
// else those near the player), the craft time with its bar, the check at
// the end that the same recipe still matches, and the result made 1 unit
// above the first ingredient. Moving cancels a craft. Main thread only.
class CraftingFlow {
public:
    // Objects near the player are offered within this radius when no
    // station's recipe matches; stations are looked for a bit further.
    static constexpr float kHandRadius = 6.0f;
    static constexpr float kStationSearchRadius = 10.0f;
    static constexpr double kResultLift = 1.0;

    // What the flow needs of the running world.
    class World {
    public:
        virtual ~World() = default;
        virtual glm::dvec3 playerPosition() const = 0;
        // The placed objects within the radius of the point, in list order.
        virtual std::vector<GameObject*> placedWithin(const glm::dvec3& point, float radius) const = 0;
        virtual bool isStation(GameObject* object) const = 0;
        virtual bool playerFaces(GameObject* station) const = 0;
        // The station's craft point and its radius; false without one.
        virtual bool stationPoint(GameObject* station, glm::dvec3& point, glm::quat& rotation, float& radius) const = 0;
        virtual glm::dvec3 positionOf(GameObject* object) const = 0;
        virtual glm::quat rotationOf(GameObject* object) const = 0;
        virtual const CraftingRecipe* findRecipe(const std::vector<GameObject*>& offered, std::wstring& resultName,
                                                 std::vector<GameObject*>& used) = 0;
        // Makes the result at the point and only then consumes what was
        // used; null (nothing consumed) when the result cannot be made.
        virtual GameObject* complete(const std::wstring& resultName, const std::vector<GameObject*>& used,
                                     const glm::dvec3& point, const glm::quat& rotation) = 0;
        virtual void playSound(const std::wstring& name) = 0;
        // The crafting bar: hidden, or shown at the fraction done.
        virtual void showBar(bool shown, float fraction) = 0;
    };

    explicit CraftingFlow(World& world) : world(world) {}

    // The "Use" key: starts the craft the objects around make; false (and
    // the fail sound) when they make nothing.
    bool start(double now);
    // Once a frame.
    void update(double now);
    // The player moved: the craft ends at the next update.
    void cancel() { cancelled = true; }
    // Ends any craft at once (a new world).
    void reset();
    bool inProgress() const { return finishTime != 0.0; }
    const std::wstring& resultName() const { return craftResultName; }
    const glm::dvec3& resultPosition() const { return craftResultPosition; }

private:
    const CraftingRecipe* find();
    void end();

    World& world;
    double startTime = 0.0;
    double finishTime = 0.0;
    std::vector<GameObject*> ingredients;
    std::wstring craftResultName;
    glm::dvec3 craftResultPosition{0.0};
    glm::quat craftResultRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool cancelled = false;
};
