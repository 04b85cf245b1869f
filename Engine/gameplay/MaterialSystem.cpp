/*
 * Answers the material lookup interface by passing its calls to the registry.
 */
#include "gameplay/MaterialSystem.h"

Material* MaterialSystem::findMaterial(const std::wstring& name) const {
    return getMaterialByName(name);
}

Material* MaterialSystem::findMaterialByIndex(int index) const {
    return getMaterialById(index);
}

// The base is named explicitly because a plain call would recurse into this override.
Material* MaterialSystem::getCustomMaterial(const std::wstring& baseName, const std::wstring& suffix) {
    return MaterialRegistry<Material>::getCustomMaterial(baseName, suffix);
}
