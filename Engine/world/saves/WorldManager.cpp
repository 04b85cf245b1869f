#include "world/saves/WorldManager.h"

#include "core/BinaryArchive.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <chrono>
#include <system_error>

using namespace Pallidor::Common;
namespace fs = std::filesystem;

namespace {
const wchar_t* const kDefinitionFolders[] = {
    L"Data/GameObjects/PlaceableObjects/",
    L"Data/GameObjects/CrafterObjects/",
    L"Data/GameObjects/Characters/",
    L"Data/GameObjects/EquipableObjects/",
};

fs::path toPath(const std::wstring& path) {
    return fs::path(toNarrow(path));
}
std::wstring toWidePath(const fs::path& path) {
    return toWide(path.string());
}

// One 32-bit draw mapped onto [low, high) the way the host always drew spawn
// offsets (draw / 2^32 scaled), so a seeded world spawns where it did.
double uniformReal(std::mt19937& random, double low, double high) {
    for (;;) {
        double numerator = double(random() - std::mt19937::min());
        double divisor = double(std::mt19937::max() - std::mt19937::min()) + 1.0;
        double result = numerator / divisor * (high - low) + low;
        if (result < high)
            return result;
    }
}

// Everything of the file after its header, read in one go so a failed read
// changes nothing in the record.
struct WorldFileContent {
    int32_t seed = 0;
    std::wstring generatorName;
    int32_t generatorVersion = 0;
    float timeOfDay = 0.0f;
    CellBlockChanges blockChanges;
    CellAddedObjects addedObjects;
    PortabilityMap portabilityMap;
};

void readWorldFile(std::string_view bytes, WorldFileContent& content) {
    BinaryArchiveReader reader(bytes, WorldManager::kArchiveSizeWidth);
    int32_t reserved = 0;
    reader >> content.seed >> content.generatorName >> content.generatorVersion >> reserved >> content.timeOfDay;
    reader >> content.blockChanges >> content.addedObjects >> content.portabilityMap;
}
}  // namespace

WorldManager::WorldManager() {
    GameConfig config;
    seedSpawnRandom(uint32_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()));
    buildPortabilityMap([&config](const std::wstring& relative) { return config.getAssetPath(relative); });
}

WorldManager::WorldManager(const AssetResolver& resolveAsset) {
    seedSpawnRandom(uint32_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()));
    buildPortabilityMap(resolveAsset);
}

void WorldManager::seedSpawnRandom(uint32_t value) {
    std::lock_guard guard(lock);
    spawnRandom.seed(value);
}

void WorldManager::buildPortabilityMap(const AssetResolver& resolveAsset) {
    DebugOutput::getInstance()->print(L"Building Portability Map...\n");
    for (const wchar_t* relative : kDefinitionFolders)
        numberFolder(toPath(resolveAsset(relative)));
}

void WorldManager::numberFolder(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return;
    for (const fs::path& group : FileSystem::listDirectory(folder)) {
        if (!fs::is_directory(group, error))
            continue;
        for (const fs::path& file : FileSystem::listDirectory(group)) {
            if (!fs::is_regular_file(file, error))
                continue;
            DataFile definitions;
            if (!definitions.load(toWidePath(file)) || !definitions.root) {
                DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                                 L"Failed to successfully parse %s\n",
                                                                 toWidePath(file).c_str());
                return;  // the other folders are still numbered
            }
            // The root is the file's top-level block; its children are the definitions.
            for (const auto& child : definitions.root->children)
                portabilityMap.emplace(child->name, uint32_t(portabilityMap.size()));
        }
    }
}

bool WorldManager::save() {
    std::wstring path = currentSavePath();
    if (path.empty())
        return false;
    DebugOutput* log = DebugOutput::getInstance();
    std::string bytes;
    try {
        BinaryArchiveWriter writer(kArchiveSizeWidth);
        int32_t objectCells = 0;
        int32_t seedValue = 0;
        {
            std::lock_guard guard(lock);
            seedValue = seed;
            objectCells = int32_t(addedObjects.size());
            writer << seed << generatorName << generatorVersion << int32_t(0) << timeOfDay;
            writer << blockChanges << addedObjects << portabilityMap;
        }
        log->print(L"Saving world to %s ... Seed: %d  GameObjects: %d ... ", path.c_str(), seedValue, objectCells);
        bytes = writer.takeBytes();
    } catch (const std::exception&) {
        log->print(L"Failed!\n");
        return false;
    }
    fs::path file = toPath(path);
    if (!unreadableFiles.mayOverwrite(file) || !FileSystem::writeFileAtomic(file, bytes)) {
        log->print(L"Failed!\n");
        return false;
    }
    log->print(L"Success!\n");
    return true;
}

bool WorldManager::load() {
    std::wstring path = currentSavePath();
    if (path.empty())
        return false;
    fs::path file = toPath(path);
    std::error_code error;
    if (!fs::exists(file, error))
        return false;
    DebugOutput* log = DebugOutput::getInstance();
    log->print(L"Loading world from %s ...\n", path.c_str());

    WorldFileContent content;
    std::string bytes;
    bool readable = FileSystem::readFile(file, bytes);
    if (!readable) {
        log->print(L"Load Unsuccessful!\n\n");
    } else {
        try {
            readWorldFile(bytes, content);
        } catch (const ArchiveError&) {
            log->print(L"Archive signature is invalid!\n");
            readable = false;
        }
    }
    if (!readable) {
        SaveFileGuard::tellKeptAside(L"world", file, unreadableFiles.keepAside(file), L"a new world was made");
        return false;
    }

    int32_t objectCells = 0;
    {
        std::lock_guard guard(lock);
        seed = content.seed;
        generatorName = std::move(content.generatorName);
        generatorVersion = content.generatorVersion;
        timeOfDay = content.timeOfDay;
        blockChanges = std::move(content.blockChanges);
        addedObjects = std::move(content.addedObjects);
        portabilityMap = std::move(content.portabilityMap);
        objectCells = int32_t(addedObjects.size());
    }
    log->print(L"  Seed: %d   GameObjects: %d\n", content.seed, objectCells);
    log->print(L"Load Successful!\n");
    loadSpawnPoints();
    return true;
}

void WorldManager::clear() {
    DebugOutput::getInstance()->print(L"World Cleared!\n");
    std::lock_guard guard(lock);
    blockChanges.clear();
    addedObjects.clear();
    spawnPoints.clear();
    hasSpawnPoints = false;
    generatorName.clear();
    generatorVersion = 1;
}

void WorldManager::applyBlockChanges(uint64_t cellKey, std::vector<BlockChange>& changes) {
    {
        std::lock_guard guard(lock);
        BlockChangeSet& set = blockChanges[cellKey];
        for (const BlockChange& change : changes) {
            set.erase(change);
            set.insert(change);
        }
    }
    changes.clear();
}

void WorldManager::addGameObject(uint64_t cellKey, const AddedGameObject& object) {
    std::lock_guard guard(lock);
    AddedObjectSet& set = addedObjects[cellKey];
    set.erase(object);
    set.insert(object);
}

void WorldManager::removeGameObject(uint64_t cellKey, const AddedGameObject& object) {
    std::lock_guard guard(lock);
    auto cell = addedObjects.find(cellKey);
    if (cell != addedObjects.end())
        cell->second.erase(object);
}

bool WorldManager::getCellChanges(uint64_t cellKey, BlockChangeSet& blocks, AddedObjectSet& objects) {
    std::lock_guard guard(lock);
    bool found = false;
    if (auto cell = blockChanges.find(cellKey); cell != blockChanges.end()) {
        blocks = cell->second;
        found = true;
    }
    if (auto cell = addedObjects.find(cellKey); cell != addedObjects.end()) {
        objects = cell->second;
        found = true;
    }
    return found;
}

std::wstring WorldManager::getPortabilityName(int32_t typeId) {
    std::lock_guard guard(lock);
    for (const auto& [name, number] : portabilityMap)
        if (static_cast<int32_t>(number) == typeId)
            return name;
    return {};
}

PortabilityMap WorldManager::getPortabilityMap() {
    std::lock_guard guard(lock);
    return portabilityMap;
}

WorldManager::Vector3d WorldManager::getSpawnPosition() {
    std::lock_guard guard(lock);
    if (spawnPoints.empty()) {
        double a = uniformReal(spawnRandom, -32.0, 32.0);
        double b = uniformReal(spawnRandom, -32.0, 32.0);
        return {spawnCentre.x + a, 0.0, spawnCentre.z + b};
    }
    if (nextSpawnPoint < 0 || size_t(nextSpawnPoint) >= spawnPoints.size())
        nextSpawnPoint = 0;
    Vector3d point = spawnPoints[size_t(nextSpawnPoint++)];
    point.y += 1.0;
    return point;
}

void WorldManager::loadSpawnPoints() {
    std::lock_guard guard(lock);
    loadSpawnPointsLocked();
}

void WorldManager::loadSpawnPointsLocked() {
    spawnPoints.clear();
    nextSpawnPoint = 0;
    // Reverse lookup once rather than a scan of the map per object.
    std::unordered_map<uint32_t, const std::wstring*> names;
    for (const auto& [name, number] : portabilityMap)
        names.emplace(number, &name);
    for (const auto& [cellKey, objects] : addedObjects) {
        for (const AddedGameObject& object : objects) {
            auto found = names.find(uint32_t(object.typeId));
            if (found == names.end())
                continue;
            const std::wstring& name = *found->second;
            if (name == L"Spawn Point") {
                spawnPoints.push_back(object.position);
            } else if (name == L"Survival Center Small" || name == L"Survival Center Medium" ||
                       name == L"Survival Center Large") {
                worldRadius = name == L"Survival Center Small" ? 5 : name == L"Survival Center Medium" ? 7 : 10;
                spawnCentre = object.position;
            }
        }
    }
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGeneration, ePriorityInfo,
                                                     L"Loaded World has %d spawn locations specified.\n",
                                                     int(spawnPoints.size()));
    hasSpawnPoints = !spawnPoints.empty();
}

void WorldManager::nextMap() {
    std::lock_guard guard(lock);
    ++currentMap;
    if (currentMap < 0 || size_t(currentMap) >= savePaths.size())
        currentMap = 0;
}

void WorldManager::addMap(const std::wstring& worldFolder, bool makeCurrent) {
    std::wstring path = worldFolder + kSaveFileName;
    std::lock_guard guard(lock);
    auto found = std::find(savePaths.begin(), savePaths.end(), path);
    size_t index = size_t(found - savePaths.begin());
    if (found == savePaths.end())
        savePaths.push_back(path);
    if (makeCurrent)
        currentMap = int32_t(index);
}

std::wstring WorldManager::currentSavePath() {
    std::lock_guard guard(lock);
    if (currentMap < 0 || size_t(currentMap) >= savePaths.size())
        return {};
    return savePaths[size_t(currentMap)];
}

void WorldManager::applyWorldSetup(const WorldDataPackage& setup) {
    std::lock_guard guard(lock);
    seed = setup.seed;
    gameMode = setup.gameMode;
    generatorName = setup.generatorName;
    generatorVersion = setup.generatorVersion;
    worldRadius = setup.worldSize;
    playersRequired = setup.minPlayers;
}

void WorldManager::setTimeOfDay(float clockValue) {
    std::lock_guard guard(lock);
    timeOfDay = clockValue;
}
