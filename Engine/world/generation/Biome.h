#pragma once
#include "core/System.h"
#include <glm/vec3.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Cave;
class DataBlock;
class DepositSet;
class Geome;
class Material;
class MaterialLookup;
class PlacementRule;
class TerrainGenerator;

// One buried layer of a biome: material index, depth where it starts, thickness.
struct MaterialLayer {
    int32_t materialIndex = 0;
    int32_t start = 0;
    int32_t thickness = 0;
};

// One biome of the generation file. Read once, linked, then only read, from
// any number of cell-building threads.
class Biome : public System {
public:
    Biome();
    ~Biome() override;
    Biome(const Biome&) = delete;
    Biome& operator=(const Biome&) = delete;

    virtual void initialize(TerrainGenerator* generator);
    // materials resolves "Materials" and "MaterialLayers" names.
    virtual void parseBlock(DataBlock* block, MaterialLookup* materials);
    virtual void parseString(const std::wstring& key, const std::wstring& value);
    virtual void parseNumber(const std::wstring& key, double value);

    // The stand-in biome: its own default geome, "Rock" as its only material
    // and one 100-deep layer of it (nothing when the registry lacks "Rock").
    void makeFallback(MaterialLookup* materials);

    // The material of a surface voxel at p with surface normal n and build code
    // (253 world-cave wall, 254 biome-cave wall, else ground). Null when there
    // is no candidate material.
    const Material* chooseMaterial(const glm::dvec3& p, const glm::vec3& n, uint8_t code) const;

    std::wstring getSkyStateName() const { return skyState; }

    std::wstring name;
    std::wstring depositSetName;
    DepositSet* depositSet = nullptr;
    const std::vector<Cave*>* worldCaves = nullptr;  // the generator's list, once selected
    std::wstring dayAmbiance;
    std::wstring nightAmbiance;
    std::wstring geomeName;
    Geome* geome = nullptr;
    std::unique_ptr<Geome> ownedGeome;  // the fallback biome's only
    std::vector<std::unique_ptr<PlacementRule>> placementRules;
    std::vector<Material*> materials;  // the first is the main material
    std::vector<MaterialLayer> materialLayers;
    float mainMaterialStrength = 0.5f;
    glm::vec3 nightAmbientColor{0.0f};
    float nightAmbientIntensity = 0.0f;
    glm::vec3 dayAmbientColor{0.0f};
    float dayAmbientIntensity = 0.0f;
    glm::vec3 nightDirectionalColor{0.0f};
    glm::vec3 dayDirectionalColor{0.0f};
    std::wstring skyState = L"Normal";

private:
    void parseMaterials(DataBlock* block, MaterialLookup* lookup);
    void parseModifiedSection(DataBlock* section, MaterialLookup* lookup);
    void parseLighting(DataBlock* block);

    Material* currentModifiedMaterial = nullptr;
    int32_t layerDepth = 0;
};
