#pragma once

class btRigidBody;

// The physics world as the cells need it: a cell removes its body on deletion.
class RigidBodyHost {
public:
    virtual ~RigidBodyHost() = default;
    virtual void addRigidBody(btRigidBody* body) = 0;
    virtual void removeRigidBody(btRigidBody* body) = 0;
};
