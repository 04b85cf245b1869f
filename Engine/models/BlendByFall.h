#pragma once
#include "models/BlendByState.h"

// Up, Loop, Land and Ground states driven by the tree's ground contact and
// upward movement.
class BlendByFall : public BlendByState {
public:
    enum State { kUp = 0, kLoop = 1, kLand = 2, kGround = 3 };
    static constexpr float kRiseTime = 0.8666667f;

    explicit BlendByFall(std::wstring name = L"");

    void advance(float time) override;
    int getKind() const override { return 6; }
    bool parse(DataBlock& block) override;

    float airStart = 0.0f, landStart = 0.0f;
    bool rising = false, inAir = false, landing = false;
};
