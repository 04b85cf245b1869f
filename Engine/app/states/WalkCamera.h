#pragma once
#include <functional>

class BaseCamera;

// Walks a camera over the ground with the movement keys until the player's
// body carries it: along its horizontal view at a walking pace, its eye
// kept above the ground under it. Main thread only.
class WalkCamera {
public:
    enum Move { Forward, Backward, Left, Right, Up, Down, MoveCount };
    static constexpr double kWalkSpeed = 6.0;
    static constexpr double kEyeHeight = 1.6;

    // The key's pressed flag as the input system gives it.
    void setKey(Move move, bool down) { keys[move] = down; }
    bool isMoving() const;
    // Ground height under (x, z); none: the height stays as it is.
    using Ground = std::function<double(double x, double z)>;
    void step(BaseCamera& camera, double dt, const Ground& ground) const;

    double speed = kWalkSpeed;

private:
    bool keys[MoveCount] = {};
};
