/*
 * Builds and owns the materials that world generation looks up by name or index. The vectors own
 * the objects, while the name map and the callers hold plain pointers into them. Custom copies
 * live in a list of their own, outside both lookups.
 */
#include "world/generation/MaterialTable.h"
#include "world/generation/Material.h"
#include "core/DataBlock.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"

MaterialTable::MaterialTable() = default;
MaterialTable::~MaterialTable() = default;

bool MaterialTable::loadFile(const std::wstring& path) {
    DataFile file;
    if (!file.load(path) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse materials.txt!");
        return false;
    }
    loadRoot(file.root.get());
    return true;
}

void MaterialTable::loadRoot(DataBlock* root) {
    if (!root)
        return;
    // This order, not that of the groups in the file, sets the indices: after two natural and
    // three artificial materials, vegetation starts at 5. A missing group takes no index.
    for (const wchar_t* group : {L"NaturalMaterials", L"ArtificialMaterials", L"VegetationMaterial"}) {
        DataBlock* block = root->findChild(group);
        if (!block)
            continue;
        for (const auto& child : block->children) {
            auto material = std::make_unique<Material>();
            material->name = block->name;
            material->parseBlock(child.get());
            // Registered only after parsing, since addMaterial files the material under the name
            // it has at that moment.
            addMaterial(std::move(material));
        }
    }
}

Material* MaterialTable::addMaterial(std::unique_ptr<Material> material) {
    Material* m = material.get();
    m->index = static_cast<int32_t>(materials.size());
    materials.push_back(std::move(material));
    // A repeated name leads to the later material; the earlier one is still found by index, as is
    // one without a name.
    if (!m->name.empty())
        byName[m->name] = m;
    return m;
}

Material* MaterialTable::findMaterial(const std::wstring& name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

Material* MaterialTable::findMaterialByIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= materials.size())
        return nullptr;
    return materials[index].get();
}

Material* MaterialTable::getCustomMaterial(const std::wstring& baseName, const std::wstring& suffix) {
    const std::wstring customName = baseName + L"_" + suffix;
    for (const auto& custom : customMaterials)
        if (custom->customName == customName)
            return custom.get();
    Material* base = findMaterial(baseName);
    if (!base) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelContent, ePriorityError,
            L"Custom material based on %s requested, but the base material was not found!\n", baseName.c_str());
        return nullptr;
    }
    // The copy keeps the base's index and name, and later changes to the base do not reach it.
    auto copy = std::make_unique<Material>(*base);
    copy->customName = customName;
    customMaterials.push_back(std::move(copy));
    return customMaterials.back().get();
}
