#pragma once
#include <string>

#include "network/common/CellKey.h"
#include "world/terrain/CellRecordSource.h"

class GameObject;

// What the terrain needs of the game-object system and the physics world to
// keep the objects of its cells. Objects stay opaque here. Main thread only.
class TerrainObjectHost {
public:
    enum class Arrival {
        // A record the server stored for a cell being inserted: placement key,
        // scale, rotation, physics deactivated (true), placed (true, true).
        Stored,
        // Another player's addition: scale, placement key, physics
        // deactivated (false), placed (false, true), then rotation.
        Received,
    };

    virtual ~TerrainObjectHost() = default;

    // Creates an object of that type for the record in the arrival's order,
    // builds its body and files it in the world list (and the ambient-sound
    // list when it has ambient sound). Null when the type cannot be created.
    virtual GameObject* createFromRecord(const std::wstring& typeName, const CellObjectRecord& record,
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
    virtual void describe(GameObject* object, CellObjectRecord& record) = 0;
    // A fresh placement key, also stored in the object.
    virtual double computePlacementKey(GameObject* object) = 0;
};
