/*
 * Turns a parsed generation file into biomes, geomes, caves and deposit sets, then tells which
 * biomes cover a column and how high its surface lies. load finds the file, loadFromRoot fills the
 * owning lists and the name tables and links the items, and selectGenerator picks the world's
 * biomes and caves and computes the noise thresholds. getSurfaceHeight asks getBiomes, which asks
 * findBiomeInterval; these only read what loading left behind, so loading must be finished before
 * other threads query.
 */
#include "world/generation/TerrainGenerator.h"
#include "world/generation/Cave.h"
#include "world/generation/DepositSet.h"
#include "world/generation/Geome.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/Noise.h"
#include "core/DataBlock.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include <algorithm>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <filesystem>
#include <stdexcept>

namespace {
template <typename T>
void prepareTable(std::unordered_map<std::wstring, T*>& table) {
    table.max_load_factor(1.0f);
    table.rehash(16);
}

// Lower-cases the name as fileUnderName does, so lookups ignore case. Null means that nothing is
// filed under the name.
template <typename T>
T* findIn(const std::unordered_map<std::wstring, T*>& table, const std::wstring& name) {
    auto it = table.find(toLowerCopy(name));
    return it == table.end() ? nullptr : it->second;
}

// The table only borrows the item. An unnamed item cannot be found by name, and a later item of
// the same name takes over the entry while the earlier one stays in its owning list.
template <typename T>
void fileUnderName(std::unordered_map<std::wstring, T*>& table, T* item, const std::wstring& name) {
    if (!name.empty())
        table[toLowerCopy(name)] = item;
}

// The format may hold one %s at most, since a single wide string is passed along.
void log(int channel, int priority, const wchar_t* format, const std::wstring& argument) {
    DebugOutput::getInstance()->printChannelPriority(channel, priority, format, argument.c_str());
}
}

TerrainGenerator::TerrainGenerator(MaterialLookup* materials, const GameConfig* config, int worldRadius)
    : worldRadius(worldRadius), materials(materials), config(config) {
    // The parameter hides the member, hence this->. Without globals config stays null, and
    // findGeneratorFile then searches Assets.
    if (!this->config && globals)
        this->config = globals->gameConfig;
    prepareTable(biomeTable);
    prepareTable(geomeTable);
    prepareTable(caveTable);
    prepareTable(depositSetTable);

    // The same in every world: MT19937 seeded with 0, one draw of 0..3 per byte.
    boost::random::mt19937 engine(0u);
    // Boost fixes how engine output becomes 0..3, whereas the standard library's distribution may
    // differ between implementations. Changing the engine, the distribution or the fill order
    // changes the table.
    boost::random::uniform_int_distribution<int> dist(0, 3);
    for (uint8_t& b : layerJitter)
        b = static_cast<uint8_t>(dist(engine));

    // Reads the registry at once, so materials must be filled before construction. The biome is
    // what getBiomes returns when no generator biome can be used.
    fallbackBiome.makeFallback(materials);
}

TerrainGenerator::~TerrainGenerator() = default;

Biome* TerrainGenerator::findBiome(const std::wstring& name) const {
    return findIn(biomeTable, name);
}
Geome* TerrainGenerator::findGeome(const std::wstring& name) const {
    return findIn(geomeTable, name);
}
Cave* TerrainGenerator::findCave(const std::wstring& name) const {
    return findIn(caveTable, name);
}
DepositSet* TerrainGenerator::findDepositSet(const std::wstring& name) const {
    return findIn(depositSetTable, name);
}

// Leaves version as it was when the block has no such key; a new generator starts with 1.
void TerrainGenerator::readRootVersion(DataBlock* root) {
    root->numberCallback = [this](const std::wstring& key, double value) {
        if (key == L"version")
            version = truncToInt32(value);
    };
    root->process();
}

// Looks through the fallback directory first, then the search folders in their order, and returns
// the first match. Each candidate is parsed to learn its version, which overwrites the version
// member on the way. A file that does not parse ends the whole search instead of being passed
// over.
std::optional<std::wstring> TerrainGenerator::findGeneratorFile(int wanted) {
    std::vector<std::wstring> folders;
    if (config) {
        folders.push_back(config->fallbackDirectory);
        for (const std::wstring& f : config->searchFolders)
            folders.push_back(f);
    } else {
        folders.push_back(L"Assets");
    }
    // A copy, because the path is extended in place: "Assets" becomes "Assets/Data/Generation/".
    for (std::wstring folder : folders) {
        if (folder.empty() || folder.back() != L'/')
            folder += L'/';
        folder += L"Data/Generation/";
        const auto resolved = FileSystem::resolveNoCase(toNarrow(folder));
        std::error_code ec;
        // The error_code overload reports a bad path as false instead of throwing, so an absent
        // folder just moves the search on.
        if (!resolved || !std::filesystem::is_directory(*resolved, ec))
            continue;
        for (const auto& entry : FileSystem::listDirectory(*resolved)) {
            if (!std::filesystem::is_regular_file(entry, ec))
                continue;
            const std::wstring path = toWide(entry.string());
            DataFile file;
            if (!file.load(path) || !file.root) {
                log(eDebugChannelParsing, ePrioritySevere, L"Failed to successfully parse %s\n", path);
                return std::nullopt;
            }
            readRootVersion(file.root.get());
            if (version == wanted)
                return path;
        }
    }
    return std::nullopt;
}

// Parses the chosen file again, since the search hands back only its path. When no file is found
// or read, the lists stay empty and getBiomes answers with the fallback biome. A generator name
// missing from a file that has generators ends in the exception thrown by selectGenerator.
void TerrainGenerator::load(const std::wstring& generatorName, int wantedVersion) {
    const auto path = findGeneratorFile(wantedVersion);
    if (!path) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Cannot find any generators matching version number %d!\n",
                                                         wantedVersion);
        return;
    }
    requestedGenerator = generatorName;
    DataFile file;
    if (!file.load(*path) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse generation.txt!");
        return;
    }
    loadFromRoot(file.root.get(), generatorName);
}

// Reads all sections before linking anything, so a name may refer to an item of a later section.
// The lists are appended to and never emptied here, so this is meant to run once per object.
void TerrainGenerator::loadFromRoot(DataBlock* root, const std::wstring& generatorName) {
    if (!root)
        return;
    requestedGenerator = generatorName;
    readRootVersion(root);

    if (DataBlock* block = root->findChild(L"Generators"))
        readGenerators(block);
    if (DataBlock* block = root->findChild(L"Biomes")) {
        for (const auto& child : block->children) {
            auto biome = std::make_unique<Biome>();
            biome->parseBlock(child.get(), materials);
            addBiome(std::move(biome));
        }
    }
    if (DataBlock* block = root->findChild(L"Geomes")) {
        for (const auto& child : block->children) {
            auto geome = std::make_unique<Geome>();
            geome->parseBlock(child.get());
            addGeome(std::move(geome));
        }
    }
    if (DataBlock* block = root->findChild(L"Caves")) {
        for (const auto& child : block->children) {
            auto cave = std::make_unique<Cave>();
            cave->parseBlock(child.get());
            addCave(std::move(cave));
        }
    }
    if (DataBlock* block = root->findChild(L"Deposit Sets")) {
        for (const auto& child : block->children) {
            auto set = std::make_unique<DepositSet>();
            set->parseBlock(child.get());
            addDepositSet(std::move(set));
        }
    }

    // Needs the geome table complete, and runs before the initialize calls and selectGenerator so
    // that neither meets a biome without a geome.
    resolveBiomeGeomes();
    // Every initialize receives this generator with its tables already filled, so lookups by name
    // work from inside it.
    for (auto& set : depositSets)
        set->initialize(this);
    for (auto& cave : caves)
        cave->initialize(this);
    for (auto& geome : geomes)
        geome->initialize(this);
    for (auto& biome : biomes)
        biome->initialize(this);
    selectGenerator();
}

void TerrainGenerator::readGenerators(DataBlock* block) {
    for (const auto& child : block->children) {
        auto data = std::make_unique<GeneratorData>();
        // The raw pointer stays valid for the callbacks after data is moved into generators,
        // because the move passes on ownership and not the object.
        GeneratorData* g = data.get();
        g->name = child->name;
        if (DataBlock* settings = child->findChild(L"TerrainSettings")) {
            settings->numberCallback = [g](const std::wstring& key, double value) {
                // A larger size gives a lower frequency and so wider biomes: 0 gives 0.0001, 0.5
                // gives 0.0000504 and 1 gives 0.0000008.
                if (key == L"biomeSize")
                    g->biomeFrequency = static_cast<float>(value) * -0.0000992f + 0.0001f;
                else if (key == L"biomeOverlap")
                    g->biomeOverlap = static_cast<float>(value);
            };
            settings->process();
        }
        if (DataBlock* caveList = child->findChild(L"Underworld")) {
            // Only names are kept here, because loadFromRoot reads the caves and biomes later;
            // selectGenerator looks them up.
            caveList->lineCallback = [g](const std::wstring& line) { g->caveNames.push_back(line); };
            caveList->process();
        }
        if (DataBlock* biomeList = child->findChild(L"Biomes")) {
            biomeList->lineCallback = [g](const std::wstring& line) { g->biomeNames.push_back(line); };
            biomeList->process();
        }
        generators.push_back(std::move(data));
    }
}

// As in the three methods below, the item is filed before it is moved, while the unique_ptr still
// holds it. Its address does not change, so the table pointer lasts as long as the list keeps the
// item.
void TerrainGenerator::addBiome(std::unique_ptr<Biome> biome) {
    fileUnderName(biomeTable, biome.get(), biome->name);
    biomes.push_back(std::move(biome));
}

void TerrainGenerator::addGeome(std::unique_ptr<Geome> geome) {
    fileUnderName(geomeTable, geome.get(), geome->name);
    geomes.push_back(std::move(geome));
}

void TerrainGenerator::addCave(std::unique_ptr<Cave> cave) {
    fileUnderName(caveTable, cave.get(), cave->name);
    caves.push_back(std::move(cave));
}

void TerrainGenerator::addDepositSet(std::unique_ptr<DepositSet> set) {
    fileUnderName(depositSetTable, set.get(), set->name);
    depositSets.push_back(std::move(set));
}

// Links each biome to its geome by name and destroys those whose geome is unknown. Must run before
// selectedBiomes is filled, as that list holds plain pointers into biomes.
void TerrainGenerator::resolveBiomeGeomes() {
    for (auto it = biomes.begin(); it != biomes.end();) {
        Biome* biome = it->get();
        biome->geome = findGeome(biome->geomeName);
        if (biome->geome) {
            ++it;
            continue;
        }
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelGeneration, ePriorityError,
            L"Biome %s specifies Geome %s, which is invalid!  Removing this biome from the list.\n",
            biome->name.c_str(), biome->geomeName.c_str());
        // A later biome of the same name may own the entry, and then it has to stay. The entry
        // goes before the biome is destroyed, both to avoid a dangling pointer and because the
        // name is read from the biome.
        auto entry = biomeTable.find(toLowerCopy(biome->name));
        if (entry != biomeTable.end() && entry->second == biome)
            biomeTable.erase(entry);
        // erase returns the next position, so this path must not advance the iterator as well.
        it = biomes.erase(it);
    }
}

// Copies the requested generator's settings into the world's and resolves its name lists. With no
// generators at all it only logs and returns, which leaves selectedBiomes empty and getBiomes on
// the fallback.
void TerrainGenerator::selectGenerator() {
    GeneratorData* chosen = nullptr;
    // Compares with exact case, unlike the table lookups, and has no break, so the last of several
    // generators with one name is taken.
    for (auto& g : generators)
        if (g->name == requestedGenerator)
            chosen = g.get();
    if (!chosen) {
        log(eDebugChannelGeneration, ePriorityError,
            L"Generator %s requested, but it is not found in the generation data!\n", requestedGenerator);
        if (generators.empty())
            return;
        // Another generator would build another world under the same name:
        // the world does not start, and the player learns what there is.
        std::vector<std::wstring> names;
        for (const auto& g : generators)
            if (std::find(names.begin(), names.end(), g->name) == names.end())
                names.push_back(g->name);
        std::wstring list;
        for (const std::wstring& name : names)
            list += (list.empty() ? L"" : L", ") + name;
        throw std::runtime_error(toNarrow(L"the world's generator \"" + requestedGenerator +
                                          L"\" is not in the content, which has: " + list));
    }
    biomeFrequency = chosen->biomeFrequency;
    biomeOverlap = chosen->biomeOverlap;

    for (const std::wstring& caveName : chosen->caveNames) {
        if (Cave* cave = findCave(caveName))
            worldCaves.push_back(cave);
        else
            log(eDebugChannelGeneration, ePriorityError, L"World Cave %s requested, but not found!\n", caveName);
    }
    // The list order is the layout order along the noise: neighbours in the list share a blend
    // band. An unknown biome is left out, which makes the biomes on either side of it neighbours.
    for (const std::wstring& biomeName : chosen->biomeNames) {
        if (Biome* biome = findBiome(biomeName))
            selectedBiomes.push_back(biome);
        else
            log(eDebugChannelGeneration, ePriorityError, L"Biome %s requested, but not found!\n", biomeName);
    }

    BiomeNoiseParameters noise;
    noise.frequency = biomeFrequency;
    biomeNoise = noise;
    baseHeight = 10000.0;

    // Each biome owns a band of width b and neighbours share a blend band of
    // a * b, together 0.3 .. 0.7 of the noise range. Fewer than two biomes
    // need no thresholds (and must not make a negative count).
    const int n = static_cast<int>(selectedBiomes.size());
    // n own bands and n - 1 blend bands make 2n - 1 bands with 2n - 2 borders between them, so
    // three biomes need four thresholds.
    thresholdCount = n > 1 ? 2 * n - 2 : 0;
    biomeThresholds.assign(thresholdCount, 0.0);
    if (thresholdCount > 0) {
        const float a = biomeOverlap;
        const float denominator = static_cast<float>(n - 1) * a + static_cast<float>(n);
        // Two biomes with overlap 0.8 give a denominator of 2.8 and b = 0.1429. The thresholds are
        // then 0.4429 and 0.5571, and one more b reaches 0.7.
        const double b = 0.4 / denominator;
        biomeThresholds[0] = 0.3 + b;
        // An odd i closes a blend band, an even one a biome's own band. getBiomes relies on this
        // alternation to read the biome from the index.
        for (int i = 1; i < thresholdCount; ++i)
            biomeThresholds[i] = biomeThresholds[i - 1] + ((i & 1) ? a * b : b);
    }

    if (!selectedBiomes.empty()) {
        // Hands out the address of the member and not a copy, so the biomes share one list that
        // must not outlive this generator.
        for (Biome* biome : selectedBiomes)
            biome->worldCaves = &worldCaves;
        fallbackBiome.worldCaves = &worldCaves;
    }
}

// A value equal to a threshold belongs to the lower interval. With thresholds 0.4429 and 0.5571,
// 0.4 gives 0, 0.5 gives 1 and 0.6 gives 2; without thresholds the result is 0, which is also the
// count.
int TerrainGenerator::findBiomeInterval(double v) const {
    for (int i = 0; i < thresholdCount; ++i)
        if (v <= biomeThresholds[i])
            return i;
    return thresholdCount;
}

BiomeWeights TerrainGenerator::getBiomes(double X, double Z) const {
    BiomeWeights result;
    // A forced biome skips the noise and covers every column with full weight. It is looked up
    // among all loaded biomes, not just the generator's, and a name not in the table gives the
    // fallback.
    if (config && !config->theOneBiome.empty()) {
        auto it = biomeTable.find(config->theOneBiome);
        result.first = it != biomeTable.end() ? it->second : const_cast<Biome*>(&fallbackBiome);
        return result;
    }
    if (selectedBiomes.empty() || !biomeNoise) {
        result.first = const_cast<Biome*>(&fallbackBiome);
        return result;
    }
    // The answer for values above the last threshold. A single biome ends here too, since interval
    // 0 then equals the count of 0.
    result.first = selectedBiomes.back();
    const BiomeNoiseParameters& bn = *biomeNoise;
    // Scales and shifts the noise so that 0 lands on 0.5, the middle of the range the thresholds
    // divide.
    const double v = fractalNoise2D(bn.frequency * X, bn.frequency * Z, bn.persistence, bn.lacunarity, bn.octaves) *
                         bn.amplitude * 0.5 +
                     0.5;
    const int i = findBiomeInterval(v);
    if (i == thresholdCount)
        return result;
    // Interval 2k is biome k's own band and 2k + 1 the blend from k to k + 1, so halving the index
    // gives the first biome in both cases.
    result.first = selectedBiomes[i / 2];
    if (i & 1) {
        result.second = selectedBiomes[i / 2 + 1];
        // The first biome fades from 1 at the lower border to 0 at the upper. With borders 0.4429
        // and 0.5571, v = 0.4714 gives 0.0857 / 0.1143 = 0.75, leaving 0.25 for the second. An
        // overlap of 0 makes the borders equal; no value falls between them, so the division is
        // not reached.
        result.firstWeight = (biomeThresholds[i] - v) / (biomeThresholds[i] - biomeThresholds[i - 1]);
        result.secondWeight = 1.0 - result.firstWeight;
    }
    return result;
}

double TerrainGenerator::getSurfaceHeight(double x, double z, Biome** dominantBiome, double* dominantWeight) const {
    const double X = x * 24.0;
    const double Z = z * 24.0;
    const BiomeWeights w = getBiomes(X, Z);
    if (dominantBiome)
        *dominantBiome = w.dominant();
    if (dominantWeight)
        *dominantWeight = std::max(w.firstWeight, w.secondWeight);
    // A biome without a geome counts as height 0, which puts the surface at baseHeight.
    const double h1 = (w.first && w.first->geome) ? w.first->geome->getHeight(X, Z) : 0.0;
    const double h2 = (w.second && w.second->geome) ? w.second->geome->getHeight(X, Z) : 0.0;
    // Outside a blend band secondWeight is 0 and h1 stands alone. The geomes work in units 24
    // times finer than the world's: h1 = 240 and h2 = 480 with a second weight of 0.25 blend to
    // 300, and 300 / 24 + 10000 = 10012.5.
    return ((h2 - h1) * w.secondWeight + h1) / 24.0 + baseHeight;
}
