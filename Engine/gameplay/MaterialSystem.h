#pragma once
#include "gameplay/MaterialRegistry.h"
#include "world/generation/Material.h"
#include "world/generation/MaterialLookup.h"

// The game's terrain-material registry: the registry over the world's
// Material record, offered to world generation as its material lookup.
class MaterialSystem : public MaterialRegistry<Material>, public MaterialLookup {
public:
    using MaterialRegistry<Material>::MaterialRegistry;
    Material* findMaterial(const std::wstring& name) const override;
    Material* findMaterialByIndex(int index) const override;
    Material* getCustomMaterial(const std::wstring& baseName, const std::wstring& suffix) override;
};
