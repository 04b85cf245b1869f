#pragma once
#include <vector>

class btRigidBody;

// The physics world as the cells need it: a cell removes its body on
// deletion, and the terrain asks where things move so that the cells there
// hold bodies.
class RigidBodyHost {
public:
    // A box in world coordinates.
    struct Box {
        double min[3];
        double max[3];
    };

    virtual ~RigidBodyHost() = default;
    virtual void addRigidBody(btRigidBody* body) = 0;
    virtual void removeRigidBody(btRigidBody* body) = 0;
    // The boxes of everything that moves and can come to rest on terrain
    // (characters, dynamic bodies, asleep or awake), each swept over the
    // distance its velocity carries it in one update. Without an answer
    // nothing moves.
    virtual void collectMovingBoxes(std::vector<Box>& out) { out.clear(); }
};
