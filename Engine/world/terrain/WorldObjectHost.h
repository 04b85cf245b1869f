#pragma once
#include <string>

#include "network/common/CellKey.h"

class GameObject;

// What the world needs of the game-object factory and its containers to place
// objects in a new cell. Objects stay opaque here; the game implements this
// over its own classes. Main thread only.
class WorldObjectHost {
public:
    struct Box {
        double low[3];
        double high[3];
    };

    virtual ~WorldObjectHost() = default;

    // A copy of the template of that name, listed in the unplaced container; null when unknown.
    virtual GameObject* createGameObject(const std::wstring& name) = 0;
    // Whether the world container holds an object at exactly that position.
    virtual bool hasObjectAt(const double position[3]) = 0;
    virtual std::wstring getName(GameObject* object) = 0;
    virtual bool hasModel(GameObject* object) = 0;
    // The template's own scale range.
    virtual void getScaleRange(GameObject* object, float& minScale, float& maxScale) = 0;
    // The rigid body's world bounding box; false when the object has no body.
    virtual bool getBodyBounds(GameObject* object, Box& box) = 0;
    virtual void setScale(GameObject* object, float scale) = 0;
    virtual void rotateBy(GameObject* object, const float axis[3], float angle) = 0;
    // Builds the body and moves the object there, silently.
    virtual void placeAt(GameObject* object, const double position[3]) = 0;
    virtual void deactivatePhysics(GameObject* object) = 0;
    // Destroys the body (silently) and removes the object from the unplaced container, deleting it.
    virtual void discardUnplaced(GameObject* object) = 0;
    // Stores the cell key in the object and moves it from the unplaced to the
    // world container (and the ambient-sound one when it has ambient sound).
    virtual void fileInWorld(GameObject* object, cellKey key) = 0;

    // The host the generator's placement uses; set by the game (none: no placement).
    static WorldObjectHost* current();
    static void setCurrent(WorldObjectHost* host);
};
