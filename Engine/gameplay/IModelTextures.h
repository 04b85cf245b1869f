#pragma once
#include <string>

// A model whose textures a definition assigns per submesh (static, animated
// and morph models alike); objects find it with a dynamic_cast.
class IModelTextures {
public:
    virtual ~IModelTextures() = default;
    // textureType 0 diffuse, 1 specular, 2 glow, 3 normal; -1 when the
    // texture cannot be assigned.
    virtual int addTexture(const std::wstring& path, int textureType, const std::wstring& submesh) = 0;
};
