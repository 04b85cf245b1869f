/*
 * Holds the settings of one cave type, with defaults that stand wherever the file gives no key.
 * Parsing fills the values and names, and initialize then resolves the names into material
 * pointers.
 */
#pragma once
#include "core/System.h"
#include <cstdint>
#include <string>

class DataBlock;
class Material;
class TerrainGenerator;

// The parameters of one cave generator; the carving is the generator's.
class Cave : public System {
public:
    Cave();
    ~Cave() override;

    virtual void initialize(TerrainGenerator* generator);
    virtual void parseBlock(DataBlock* block);
    virtual void parseString(const std::wstring& key, const std::wstring& value);
    virtual void parseNumber(const std::wstring& key, double value);
    virtual void parseVector3(const std::wstring& key, float x, float y, float z);

    std::wstring name;
    double depthBelowSurface = 200.0;
    double spacing = 200.0;
    double horizontalAmplitude = 100.0;
    double horizontalFrequency = 70.0;
    double verticalAmplitude = 50.0;
    double verticalFrequency = 70.0;
    double minRadius = 60.0;
    double maxRadius = 120.0;
    // Limited to 64 when read from a file.
    int32_t roughness = 4;
    float cavernSize[3] = {50.0f, 50.0f, 50.0f};
    int32_t minCavernDepth = 100;
    int32_t maxCavernDepth = 5000;  // -1: no limit
    // The float literal is widened on purpose: the stored value is about 0.200000003, not the
    // double nearest 0.2.
    double cavernFrequency = static_cast<double>(0.2f);
    std::wstring wallMaterial = L"Dirt";
    std::wstring floorMaterial = L"Dirt";
    std::wstring caveFunction;  // "Grid Tunnels", "Caverns", "Surface Noise", "Worm Tunnels"
    // Both pointers are null until initialize finds the named materials, and the cave does not
    // delete them.
    Material* wall = nullptr;
    Material* floor = nullptr;
};
