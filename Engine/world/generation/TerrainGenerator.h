#pragma once
#include "core/System.h"
#include "world/generation/Biome.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class BillboardSystem;
class Cave;
class Cell;
class DataBlock;
class DepositSet;
class GameConfig;
class Geome;
class MaterialLookup;

// One block of "Generators".
struct GeneratorData {
    std::wstring name;
    float biomeOverlap = 0.8f;
    float biomeFrequency = 0.6f;  // "biomeSize" s stores s * -0.0000992 + 0.0001
    std::vector<std::wstring> caveNames;
    std::vector<std::wstring> biomeNames;
};

// The low-frequency noise along which biomes are laid out.
struct BiomeNoiseParameters {
    double amplitude = 1.0;
    double frequency = 0.0;
    double persistence = 0.5;
    double lacunarity = 2.0;
    int octaves = 3;
};

// The biomes of a column: the first, and in a blend band the second with the weights.
struct BiomeWeights {
    Biome* first = nullptr;
    Biome* second = nullptr;
    double firstWeight = 1.0;
    double secondWeight = 0.0;
    // The first when its weight is at least the second's.
    Biome* dominant() const { return (second && secondWeight > firstWeight) ? second : first; }
};

// The world-generation description for the world's generator name and
// version. Loaded once; afterwards every query is read-only and may run on any
// number of cell-building threads without a lock.
class TerrainGenerator : public System {
public:
    static constexpr int kJitterSize = 34;

    // materials: the registry (must already hold its materials); config: asset
    // folders and the forced biome (null: the one in EngineGlobals).
    TerrainGenerator(MaterialLookup* materials, const GameConfig* config, int worldRadius);
    ~TerrainGenerator() override;
    TerrainGenerator(const TerrainGenerator&) = delete;
    TerrainGenerator& operator=(const TerrainGenerator&) = delete;

    // Finds the generation file for the version, reads it and selects the generator.
    void load(const std::wstring& generatorName, int version);
    // Reads an already parsed generation file and selects the generator (tests, tools).
    void loadFromRoot(DataBlock* root, const std::wstring& generatorName);
    // The first generation file whose "version" equals the version; see load.
    std::optional<std::wstring> findGeneratorFile(int version);

    Biome* findBiome(const std::wstring& name) const;
    Geome* findGeome(const std::wstring& name) const;
    Cave* findCave(const std::wstring& name) const;
    DepositSet* findDepositSet(const std::wstring& name) const;

    // X and Z are world x and z multiplied by 24.
    BiomeWeights getBiomes(double X, double Z) const;
    // Surface height in world units at world x and z; optionally the column's
    // dominant biome and that biome's weight.
    double getSurfaceHeight(double x, double z, Biome** dominantBiome = nullptr, double* dominantWeight = nullptr) const;
    // The interval of a biome-noise value: first i with v <= t_i, else the count.
    int findBiomeInterval(double v) const;

    // Cave carving of a cell; defined with the cell code.
    void buildCaves(Cell& cell) const;

    MaterialLookup* getMaterials() const { return materials; }
    const GameConfig* getConfig() const { return config; }

    uint8_t layerJitter[kJitterSize * kJitterSize];  // index 34 * row + column, each 0..3
    BillboardSystem* billboards = nullptr;           // the foliage table, set by the terrain
    std::vector<std::unique_ptr<Biome>> biomes;
    std::vector<Biome*> selectedBiomes;
    std::vector<std::unique_ptr<Geome>> geomes;
    std::vector<std::unique_ptr<Cave>> caves;
    std::vector<std::unique_ptr<DepositSet>> depositSets;
    std::vector<std::unique_ptr<GeneratorData>> generators;
    std::vector<Cave*> worldCaves;
    float biomeOverlap = 0.8f;
    float biomeFrequency = 0.000012f;
    int32_t worldRadius = 5;
    std::wstring requestedGenerator;
    int32_t version = 1;
    std::optional<BiomeNoiseParameters> biomeNoise;
    double baseHeight = 10000.0;
    int32_t thresholdCount = 0;
    std::vector<double> biomeThresholds;
    Biome fallbackBiome;

private:
    void readGenerators(DataBlock* block);
    void readRootVersion(DataBlock* root);
    void addBiome(std::unique_ptr<Biome> biome);
    void addGeome(std::unique_ptr<Geome> geome);
    void addCave(std::unique_ptr<Cave> cave);
    void addDepositSet(std::unique_ptr<DepositSet> set);
    void resolveBiomeGeomes();
    void selectGenerator();

    MaterialLookup* materials;
    const GameConfig* config;
    std::unordered_map<std::wstring, Biome*> biomeTable;
    std::unordered_map<std::wstring, Geome*> geomeTable;
    std::unordered_map<std::wstring, Cave*> caveTable;
    std::unordered_map<std::wstring, DepositSet*> depositSetTable;
};
