#pragma once
#include "app/states/FadeTimeline.h"

// The death screen: the text fades in over 1 s, stays 2 s, fades out over
// 2 s, and then the player turns into its wisp.
class DeathSequence : public FadeTimeline {
public:
    static constexpr double kFadeIn = 1.0;
    static constexpr double kHold = 2.0;
    static constexpr double kFadeOut = 2.0;
    static constexpr double kTotal = kFadeIn + kHold + kFadeOut;

    explicit DeathSequence(std::function<void()> becomeWisp = {})
        : FadeTimeline(kFadeIn, kHold, kFadeOut, std::move(becomeWisp)) {}
    double textAlpha() const { return alpha(); }
};
