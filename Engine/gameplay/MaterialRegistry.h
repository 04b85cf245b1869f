/*
 * Turns the material definitions of a data file into records and the texture and table data that
 * belong to them. load() parses the file and passes the groups' child blocks through loadBlock(),
 * validate() and addMaterial(), which appends to lists that grow in step, so a material's index is
 * also its place in them. Once the groups are read, the path lists go to the array factory and the
 * two tables are filled from the records. Lookups hand out borrowed pointers to records the
 * registry owns, so they are useful after load() and valid while the registry lives.
 */
#pragma once
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/System.h"
#include "render/ITextureArrayFactory.h"
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The registry of terrain materials read from "Data/materials.txt": indices
// in load order (the number a voxel stores), lookups by name and index, the
// three texture arrays and the two per-index tables the terrain shader reads.
//
// Written over the terrain's material record M, which offers a default and a
// copy constructor, parseBlock(DataBlock*) and the fields name, customName,
// diffuseFile, normalFile, glowFile, inverseTextureScale, index, glowIndex.
template <class M>
class MaterialRegistry : public System {
public:
    // A lower bound, not a limit: shorter tables are padded to this length and longer ones are
    // left as they are.
    static constexpr size_t kTableSize = 256;
    static constexpr int kDiffuseFormat = 72;  // BC1 sRGB
    static constexpr int kRgbaFormat = 28;     // 8-bit RGBA
    static constexpr int kGlowNullKind = 3;    // the glow null texture in slice 0
    // Stand in for an empty file name, so one material without a texture
    // does not stop the whole array from being built.
    static constexpr const wchar_t* kNullDiffuse = L"Materials/textures/null_diffuse.tga";
    static constexpr const wchar_t* kNullNormal = L"Materials/textures/nullnormal.bmp";

    // The factory makes the three arrays (the null factory none); it
    // outlives the registry.
    explicit MaterialRegistry(ITextureArrayFactory& textureArrays) : textureArrays(textureArrays) {}
    MaterialRegistry(const MaterialRegistry&) = delete;
    MaterialRegistry& operator=(const MaterialRegistry&) = delete;
    ~MaterialRegistry() override = default;

    // When the file cannot be read, the error is logged and the method returns before anything is
    // cleared or built. Nothing is thrown or returned, so a caller sees the failure through
    // getMaterialCount() or null arrays.
    void load() {
        DataFile file;
        if (!file.load(assetPath(L"Data/materials.txt")) || !file.root) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                             L"Failed to successfully parse materials.txt!");
            return;
        }
        // addMaterial() derives the indices from the lengths of these lists, so they must be empty
        // for the first material to get index 0.
        diffusePaths.clear();
        normalPaths.clear();
        glowPaths.clear();
        // The order of the groups fixes the indices: adding a material to an early group, or
        // swapping groups, shifts the numbers of the materials read after it. An absent group is
        // skipped.
        for (const wchar_t* group : {L"NaturalMaterials", L"ArtificialMaterials", L"VegetationMaterial"}) {
            // The groups are the root's children (or the root itself).
            DataBlock* block = file.root->name == group ? file.root.get() : file.root->findChild(group);
            if (block)
                loadBlock(*block);
        }
        // Built after the groups are read, since the factory needs complete path lists. Diffuse
        // and normal slice i belong to material index i. Glow slices start one later because slice
        // 0 holds the null texture.
        diffuseArray = textureArrays.create(diffusePaths, kDiffuseFormat, 0);
        normalArray = textureArrays.create(normalPaths, kRgbaFormat, 0);
        glowArray = textureArrays.create(glowPaths, kRgbaFormat, kGlowNullKind);
        inverseTextureScales.clear();
        glowIndices.clear();
        // Both tables follow the order of the records, so they can be read with a material's
        // index.
        for (const auto& material : materials) {
            inverseTextureScales.push_back(material->inverseTextureScale);
            glowIndices.push_back(material->glowIndex);
        }
        // The two tables have equal length here, so one test covers both. With 40 materials,
        // entries 40 to 255 get scale 0 and glow slice 0.
        if (inverseTextureScales.size() < kTableSize) {
            inverseTextureScales.resize(kTableSize, 0.0f);
            glowIndices.resize(kTableSize, 0);
        }
    }

    // Null for an unknown name. If two materials share a name, the one loaded later is found.
    // Custom materials are not in this map.
    M* getMaterialByName(const std::wstring& name) const {
        auto it = materialsByName.find(name);
        return it == materialsByName.end() ? nullptr : it->second;
    }
    M* getMaterialById(int index) const {
        auto it = materialsById.find(index);
        return it == materialsById.end() ? nullptr : it->second;
    }

    // base + "_" + suffix: the existing custom material of that name, or a
    // copy of the base (same index, so the same textures) kept here.
    M* getCustomMaterial(const std::wstring& baseName, const std::wstring& suffix) {
        // The joined string is the search key: base "Rock" and suffix "wet" look for "Rock_wet". A
        // repeated request therefore returns the earlier copy, with whatever changes were made to
        // it.
        std::wstring customName = baseName + L"_" + suffix;
        for (const auto& custom : customMaterials)
            if (custom->customName == customName)
                return custom.get();
        M* base = getMaterialByName(baseName);
        if (!base) {
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelContent, ePriorityError,
                L"Custom material based on %s requested, but the base material was not found!\n", baseName.c_str());
            return nullptr;
        }
        // The copy stays out of the main list and both maps, so the count and the tables do not
        // change, and looking up its index still gives the base. Held by pointer, it keeps its
        // address when this vector grows.
        customMaterials.push_back(std::make_unique<M>(*base));
        customMaterials.back()->customName = customName;
        return customMaterials.back().get();
    }

    size_t getMaterialCount() const { return materials.size(); }
    const std::vector<std::wstring>& getDiffusePaths() const { return diffusePaths; }
    const std::vector<std::wstring>& getNormalPaths() const { return normalPaths; }
    const std::vector<std::wstring>& getGlowPaths() const { return glowPaths; }
    IGpuTextureArray* getDiffuseArray() const { return diffuseArray.get(); }
    IGpuTextureArray* getNormalArray() const { return normalArray.get(); }
    IGpuTextureArray* getGlowArray() const { return glowArray.get(); }
    const std::vector<float>& getInverseTextureScales() const { return inverseTextureScales; }
    const std::vector<int>& getGlowIndices() const { return glowIndices; }

private:
    // Without a config the relative path is used as given. When no file matches in either case,
    // the unresolved path comes back, so an error message can still show what was looked for.
    std::wstring assetPath(const std::wstring& relative) const {
        const GameConfig* config = globals ? globals->gameConfig : nullptr;
        std::wstring path = config ? config->getAssetPath(relative) : relative;
        // Content names folders in either letter case.
        if (auto found = FileSystem::resolveNoCase(toNarrow(path)))
            return toWide(found->generic_string());
        return path;
    }
    std::wstring texturePath(const std::wstring& file) const { return assetPath(L"materials/textures/" + file); }
    bool textureExists(const std::wstring& file) const { return FileSystem::existsNoCase(toNarrow(texturePath(file))); }

    void loadBlock(DataBlock& group) {
        for (const auto& child : group.children) {
            auto material = std::make_unique<M>();
            // Set before parsing, so a block whose parsing leaves the name alone keeps its group's
            // name.
            material->name = group.name;
            material->parseBlock(child.get());
            // A rejected material is dropped before it takes an index, so the next one moves up:
            // if the third block fails, the fourth gets index 2.
            if (validate(*material))
                addMaterial(std::move(material));
        }
    }

    // An empty file name passes, because addMaterial() puts a null texture in its place; a name
    // that is given must lead to an existing file.
    bool validate(const M& material) const {
        if (!material.diffuseFile.empty() && !textureExists(material.diffuseFile)) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelMaterialSystem, ePriorityError,
                                                             L"Invalid diffuse material specified! %s was not found.\n",
                                                             texturePath(material.diffuseFile).c_str());
            return false;
        }
        if (!material.normalFile.empty() && !textureExists(material.normalFile)) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelMaterialSystem, ePriorityError,
                                                             L"Invalid normal material specified! %s was not found.\n",
                                                             texturePath(material.normalFile).c_str());
            return false;
        }
        return true;
    }

    void addMaterial(std::unique_ptr<M> owned) {
        // The plain pointer is taken first, since the move below empties the owning one.
        M* material = owned.get();
        materials.push_back(std::move(owned));
        if (!material->name.empty())
            materialsByName[material->name] = material;
        // One path is pushed per material even without a texture; skipping it would shift the
        // slices of the materials that follow.
        diffusePaths.push_back(material->diffuseFile.empty() ? assetPath(kNullDiffuse)
                                                             : texturePath(material->diffuseFile));
        normalPaths.push_back(material->normalFile.empty() ? assetPath(kNullNormal)
                                                           : texturePath(material->normalFile));
        if (!material->glowFile.empty()) {
            glowPaths.push_back(texturePath(material->glowFile));
            // The size after the push is one more than the path's position, which makes room for
            // the null slice: the first glow texture gets 1, the second 2. Zero means no glow.
            material->glowIndex = int(glowPaths.size());
        } else {
            material->glowIndex = 0;
        }
        // Must follow the push above: with the first path in the list, size 1 gives index 0.
        material->index = int(diffusePaths.size()) - 1;
        materialsById[material->index] = material;
    }

    ITextureArrayFactory& textureArrays;
    std::vector<std::unique_ptr<M>> materials;
    // The maps borrow from the owning vector; its elements are pointers, so the records stay put
    // when it grows.
    std::unordered_map<std::wstring, M*> materialsByName;
    std::unordered_map<int, M*> materialsById;
    std::vector<std::wstring> diffusePaths, normalPaths, glowPaths;
    std::unique_ptr<IGpuTextureArray> diffuseArray, normalArray, glowArray;
    std::vector<float> inverseTextureScales;
    std::vector<int> glowIndices;
    std::vector<std::unique_ptr<M>> customMaterials;
};
