#pragma once
#include "core/Content.h"
#include "models/AnimationSource.h"
#include "render/TextureArray.h"
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SkeletonData;

// Base of the GPU meshes animated models draw: texture lists and arrays per
// kind (0 diffuse, 1 specular, 2 glow, 3 normal), the clips filed by name
// and the mesh operations.
class DynamicMesh : public Content, public AnimationSource {
public:
    ~DynamicMesh() override;

    Animation* getAnimation(const std::wstring& name) const override;
    // Files the clip under the name (a later clip of that name replaces it);
    // the mesh does not own it.
    void addAnimation(const std::wstring& name, Animation* clip);
    virtual int getSubmeshCount(int kind) const = 0;
    virtual int getTotalSubmeshCount() const = 0;
    virtual int findSubmesh(const std::wstring& name) const = 0;

    // Position in the kind's list (kind 2 from 1, slice 0 being the null
    // texture); -1 for another kind.
    int addTexture(const std::wstring& path, int kind);
    void createTextureArrays();
    const std::vector<std::wstring>& texturePaths(int kind) const { return paths[size_t(kind & 3)]; }
    TextureArray* textureArray(int kind) const { return arrays[size_t(kind & 3)].get(); }

protected:
    void clearAnimations() { clips.clear(); }

private:
    std::unordered_map<std::wstring, Animation*> clips;
    std::vector<std::wstring> paths[4];
    std::unique_ptr<TextureArray> arrays[4];
};
