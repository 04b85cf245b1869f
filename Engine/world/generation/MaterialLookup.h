#pragma once
#include <string>

class Material;

// What world generation needs of a terrain-material registry. The game's
// material system implements it; MaterialTable is a texture-free one.
class MaterialLookup {
public:
    virtual ~MaterialLookup() = default;
    // The registered material of exactly that name, or null.
    virtual Material* findMaterial(const std::wstring& name) const = 0;
    // The material a voxel byte names, or null.
    virtual Material* findMaterialByIndex(int index) const = 0;
    // The custom material base + "_" + suffix: the existing one, or a copy of
    // base made now under that custom name; null (logged) without base.
    virtual Material* getCustomMaterial(const std::wstring& baseName, const std::wstring& suffix) = 0;
};
