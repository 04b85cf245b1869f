#pragma once
#include <glm/vec3.hpp>
#include <random>
#include <string>

class GameObject;
class GameObjectSystem;

// What a removed object or block leaves behind: each entry of its drop list
// gives its minimum count and, past that, one more for each draw of the
// shared generator at most the entry's chance, each thrown up with a random
// spin. The draws interleave with the spins, so a seeded generator gives the
// same drops every time.
class ObjectDrops {
public:
    // The objects made; a drop that comes without a rigid body ends the
    // spawning (the rest could not be thrown either).
    static int spawn(GameObjectSystem& objects, std::mt19937& random, const GameObject* source,
                     const glm::dvec3& position);
    // An object of the name made and put down at the point, in the placed
    // list (never filed in a cell): a creature stands on its own feet, a
    // body is placed there at its definition's size. Null when none is made.
    static GameObject* place(GameObjectSystem& objects, const std::wstring& name, const glm::dvec3& at);
};
