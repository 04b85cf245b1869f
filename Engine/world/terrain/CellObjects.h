#pragma once
#include <string>

#include "network/common/CellKey.h"

class GameObject;
namespace Pallidor::Common {
struct AddedGameObject;
}

// The game objects of the terrain's cells, as the world needs them: the
// generator's placement in a new cell, the records the server stored for a
// cell or relays from other players, and the teardown of an unloaded cell.
// Objects stay opaque here; the game-object system implements it over its
// own lists and the physics world. Main thread only.
class CellObjects {
public:
    struct Box {
        double low[3];
        double high[3];
    };
    enum class Arrival {
        // A record the server stored for a cell being inserted: placement key,
        // scale, rotation, physics deactivated, placed silently and exactly.
        Stored,
        // Another player's addition: scale, placement key, physics as the
        // template has it, placed exactly (not silently), then rotation.
        Received,
    };

    virtual ~CellObjects() = default;

    // ---- placement by the generator
    // A copy of the template of that name, listed in the unplaced list; null when unknown.
    virtual GameObject* createGameObject(const std::wstring& name) = 0;
    virtual bool hasModel(GameObject* object) = 0;
    // The scale range the template allows (its own scale when it names none).
    virtual void getScaleRange(GameObject* object, float& minScale, float& maxScale) = 0;
    // The rigid body's world bounding box; false when the object has no body.
    virtual bool getBodyBounds(GameObject* object, Box& box) = 0;
    virtual void setScale(GameObject* object, float scale) = 0;
    virtual void rotateBy(GameObject* object, const float axis[3], float angle) = 0;
    // Builds the body and moves the object there, silently.
    virtual void placeAt(GameObject* object, const double position[3]) = 0;
    virtual void deactivatePhysics(GameObject* object) = 0;
    // Destroys the body (silently) and removes the object from the unplaced list, deleting it.
    virtual void discardUnplaced(GameObject* object) = 0;
    // Stores the cell key in the object and moves it from the unplaced to the
    // world list (and the ambient-sound one when it has ambient sound).
    virtual void fileInWorld(GameObject* object, cellKey key) = 0;

    // ---- records of the server
    // Creates an object of that type for the record in the arrival's order,
    // builds its body and files it in the world list (and the ambient-sound
    // list when it has ambient sound). Null when the type cannot be created.
    virtual GameObject* createFromRecord(const std::wstring& typeName, const Pallidor::Common::AddedGameObject& record,
                                         Arrival arrival) = 0;
    // Whether the world list holds an object at exactly that position.
    virtual bool hasObjectAt(const double position[3]) = 0;
    // World-list searches of a removal request; null when none matches.
    virtual GameObject* findByPlacementKey(double placementKey, const std::wstring& typeName) = 0;
    virtual GameObject* findByPosition(const double position[3], const std::wstring& typeName) = 0;
    // Destroys the body (silently when asked) and removes the object from
    // the ambient-sound list and its world or held list, deleting it.
    virtual void destroyObject(GameObject* object, bool silent) = 0;
    // Forgets the physics world's stored aiming hit (it may name a deleted object).
    virtual void clearAimingHit() = 0;

    virtual std::wstring getName(GameObject* object) = 0;
    virtual cellKey getCellKey(GameObject* object) = 0;
    virtual void setCellKey(GameObject* object, cellKey key) = 0;
    // Position, rotation, scale and the stored placement key.
    virtual void describe(GameObject* object, Pallidor::Common::AddedGameObject& record) = 0;
    // A fresh placement key, also stored in the object.
    virtual double computePlacementKey(GameObject* object) = 0;
};
