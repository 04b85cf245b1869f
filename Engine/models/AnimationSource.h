#pragma once
#include <string>

class Animation;
struct SkeletonData;

// What a blend tree needs of its model's mesh: the skeleton and clips by name.
class AnimationSource {
public:
    virtual ~AnimationSource() = default;
    virtual const SkeletonData* getSkeleton() const = 0;
    // None (and the mesh's warning) for a name it does not hold.
    virtual Animation* getAnimation(const std::wstring& name) const = 0;
};
