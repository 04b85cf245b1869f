#pragma once
#include "world/generation/MaterialLookup.h"
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DataBlock;

// A registry of terrain materials without textures: reads the material groups
// of "Data/materials.txt", numbers them in file order and makes custom copies.
// Used where no graphics exist (servers, tools, tests).
class MaterialTable : public MaterialLookup {
public:
    MaterialTable();
    ~MaterialTable() override;

    // Reads a materials file at the given path; false (logged) when it does not parse.
    bool loadFile(const std::wstring& path);
    // Reads the three groups of an already parsed file's root block.
    void loadRoot(DataBlock* root);
    // Registers a material: it takes the next index and is filed by name.
    Material* addMaterial(std::unique_ptr<Material> material);

    Material* findMaterial(const std::wstring& name) const override;
    Material* findMaterialByIndex(int index) const override;
    Material* getCustomMaterial(const std::wstring& baseName, const std::wstring& suffix) override;

    size_t size() const { return materials.size(); }

private:
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<std::unique_ptr<Material>> customMaterials;
    std::unordered_map<std::wstring, Material*> byName;
};
