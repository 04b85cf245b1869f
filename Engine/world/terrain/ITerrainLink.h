#pragma once

class GameObject;

// The terrain's filing of placed objects by cell, as game objects see it.
class ITerrainLink {
public:
    virtual ~ITerrainLink() = default;
    virtual void addPlacedObject(GameObject* object, bool announce) = 0;
    virtual void removePlacedObject(GameObject* object, bool announce) = 0;
};
