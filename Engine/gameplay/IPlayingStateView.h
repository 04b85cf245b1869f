#pragma once
#include <glm/vec3.hpp>

// What the physics world reads of the playing state.
class IPlayingStateView {
public:
    virtual ~IPlayingStateView() = default;
    virtual glm::ivec3 getPlacementGridSize() const = 0;
    virtual bool shouldShowTerrainCursor() const = 0;
};
