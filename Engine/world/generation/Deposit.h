/*
 * Describes where one material is deposited, by depth range and noise scales. The name is the link
 * to the material and is resolved only in initialize.
 */
#pragma once
#include "core/System.h"
#include <cstdint>
#include <string>

class DataBlock;
class Material;
class TerrainGenerator;

// One material deposit of a deposit set.
class Deposit : public System {
public:
    Deposit();
    ~Deposit() override;

    virtual void initialize(TerrainGenerator* generator);
    virtual void parseBlock(DataBlock* block);
    virtual void parseString(const std::wstring& key, const std::wstring& value);
    virtual void parseNumber(const std::wstring& key, double value);

    std::wstring name;  // names a terrain material
    // Not owned; null before initialize and when the name is unknown.
    Material* material = nullptr;
    int32_t minDepth = 0;
    int32_t maxDepth = -1;
    float horizontalScaleX = 15.0f;
    float horizontalScaleZ = 15.0f;
    float verticalScale = 15.0f;
    float frequency = -0.2f;
    int32_t perlinShift = 0;
};
