#pragma once
#include "world/generation/MaterialLookup.h"
#include <string>

class Material;

// Lets world generation use a material registry that offers
// getMaterialByName, getMaterialById and getCustomMaterial (the game's
// material system) without that registry depending on the world library.
template <class Registry>
class RegistryMaterialLookup : public MaterialLookup {
public:
    explicit RegistryMaterialLookup(Registry& registry) : registry(registry) {}

    Material* findMaterial(const std::wstring& name) const override { return registry.getMaterialByName(name); }
    Material* findMaterialByIndex(int index) const override { return registry.getMaterialById(index); }
    Material* getCustomMaterial(const std::wstring& baseName, const std::wstring& suffix) override {
        return registry.getCustomMaterial(baseName, suffix);
    }

private:
    Registry& registry;
};
