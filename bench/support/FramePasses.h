#pragma once
// The renderer's frame steps by the pass they belong to, for the benches'
// split of a frame.
#include <string>

inline std::string framePass(const std::string& step) {
    static const struct {
        const char* step;
        const char* pass;
    } named[] = {
        {"frame start", "before the renderer (particles)"},
        {"geometry pass", "geometry (terrain, grass, models, sky)"},
        {"shadow pass", "shadows"},
        {"lighting", "lighting"},
        {"forward pass", "forward (clouds, particles)"},
        {"luminance", "luminance (with mips)"},
        {"tone map", "tone map"},
        {"block cursor", "block cursor and after (interface, present)"},
    };
    for (const auto& n : named)
        if (step == n.step)
            return n.pass;
    // One renderable's share of its pass (listed after the pass's own row).
    if (step.rfind("shadow: ", 0) == 0)
        return "shadows: " + step.substr(8);
    if (step.rfind("geometry: ", 0) == 0 || step.rfind("forward: ", 0) == 0)
        return step;
    return step.rfind("bloom", 0) == 0 ? "bloom" : "other steps";
}
