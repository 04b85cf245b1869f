#pragma once
#include <string>
#include <vector>

class Animation;
struct RawAnimatedMeshData;

// Reads skinned meshes and clips from one model file: opened once, then
// asked for what it holds.
class MeshImporter {
public:
    enum Kind { kStaticMesh = 0, kAnimatedMesh = 1, kAnimation = 2 };

    virtual ~MeshImporter() = default;
    virtual bool open(const std::string& path) { return false; }
    virtual bool has(int kind) const = 0;
    virtual bool loadAnimatedMesh(RawAnimatedMeshData& raw) = 0;
    virtual bool loadAnimation(Animation& clip) = 0;
    // One clip per animation layer of the first stack (owned by the caller).
    virtual bool loadAnimations(std::vector<Animation*>& clips) = 0;
};
