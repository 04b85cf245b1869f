#pragma once
#include "core/System.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Cave;
class DataBlock;
class HeightDistribution;
class TerrainGenerator;

// A height field of the generation file: one of six noise functions turns a
// horizontal position into a terrain height. Read-only once initialised.
class Geome : public System {
public:
    enum eNoiseFunction {
        eNoiseNone = 0,
        eNoisePerlin = 1,
        eNoiseBavaria = 2,
        eNoiseCliff = 3,
        eNoiseSandDune = 4,
        eNoiseMountains = 5,
        eNoiseTerra = 6,
    };

    Geome();
    ~Geome() override;
    Geome(const Geome&) = delete;
    Geome& operator=(const Geome&) = delete;

    virtual void initialize(TerrainGenerator* generator);
    virtual void parseBlock(DataBlock* block);
    virtual void parseString(const std::wstring& key, const std::wstring& value);
    virtual void parseNumber(const std::wstring& key, double value);
    virtual void parseLine(const std::wstring& line);

    // Height at (x, z), which the generator passes as world x and z times 24.
    double getHeight(double x, double z) const;

    std::wstring name;
    std::unique_ptr<HeightDistribution> distribution;
    int32_t weights[16] = {};
    bool useWeights = true;
    double depositionScale = 1.0;
    double depositionThreshold = 0.0;
    double stepMultiplier = 1.0;
    Cave* cave = nullptr;
    std::vector<std::wstring> caveNames;
    double amplitude = 1000.0;
    double inverseWavelength = 1.0;
    double step = 0.5;
    double lacunarity = 2.0;
    int32_t roughness = 4;
    double snowHeight = 0.0;
    int32_t noiseFunction = eNoiseNone;
};
