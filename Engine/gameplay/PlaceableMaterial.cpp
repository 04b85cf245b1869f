/*
 * Ties an object definition to a terrain material: the "material" key is looked up by name in the
 * material system, and the pointer found answers the index queries, with a failed lookup leaving
 * it null.
 */
#include "gameplay/PlaceableMaterial.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "gameplay/MaterialSystem.h"

void PlaceableMaterial::parseString(const std::wstring& key, const std::wstring& value) {
    PlaceableObject::parseString(key, value);
    if (key != L"material")
        return;
    MaterialSystem* materials = globals ? globals->materialSystem : nullptr;
    material = materials ? materials->getMaterialByName(value) : nullptr;
    if (!material)
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                         L"Object %s has an invalid material specified (%s)!\n",
                                                         name.c_str(), value.c_str());
}

int PlaceableMaterial::getMaterialIndex() const {
    // Without a material this gives -1, whereas the glow index falls back to 0.
    return material ? material->index : -1;
}

int PlaceableMaterial::getGlowIndex() const {
    return material ? material->glowIndex : 0;
}
