#pragma once
#include "world/saves/SaveFileGuard.h"
#include "network/common/AddedGameObject.h"
#include "network/common/BlockChange.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/RecordVectors.h"
#include "network/common/WorldDataPackage.h"
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

// The world record of a game host: seed, generator, clock, spawn area, the
// voxel edits and placed objects per cell, and the portability map. Saved as
// "savedata.dat" in the world's folder (binary archive, x64 form):
//   header, seed i32, generator name, generator version i32, reserved i32 0,
//   time of day f32, cell -> BlockChange set, cell -> AddedGameObject set,
//   portability map.
//
// Network threads call the change operations and the loads; the host's tick
// calls the saves. `lock` guards every field; the host takes it (or uses
// applyWorldSetup / setTimeOfDay) to write the scalars while serving.
class WorldManager {
public:
    using BlockChange = Pallidor::Common::BlockChange;
    using AddedGameObject = Pallidor::Common::AddedGameObject;
    using Vector3d = Pallidor::Common::Vector3d;
    // Maps a data-folder path relative to the assets ("Data/GameObjects/...")
    // to the folder to read (GameConfig::getAssetPath).
    using AssetResolver = std::function<std::wstring(const std::wstring& relativePath)>;

    static constexpr int kArchiveSizeWidth = 8;
    static constexpr const wchar_t* kSaveFileName = L"/savedata.dat";

    // Numbers the object types found through a GameConfig loaded for the purpose.
    WorldManager();
    // Numbers the object types found through the given resolver.
    explicit WorldManager(const AssetResolver& resolveAsset);
    WorldManager(const WorldManager&) = delete;
    WorldManager& operator=(const WorldManager&) = delete;

    // Writes savePaths[currentMap] through a temporary file; false when there
    // is no path, the write fails, or the file is an unreadable world that
    // could not be kept aside.
    bool save();
    // Reads savePaths[currentMap], then loadSpawnPoints. False (silently)
    // without a path or file. An unreadable file leaves the record as it was
    // and is copied aside ("savedata.dat.bad", ".bad1", ...) before any later
    // save may replace it.
    bool load();
    // Empties the change sets and spawn points; generator empty, version 1.
    void clear();

    // Each change replaces the change at the same voxel or is added; the list
    // is emptied.
    void applyBlockChanges(uint64_t cellKey, std::vector<BlockChange>& changes);
    // Replaces the same object (type id and placement key) or adds it.
    void addGameObject(uint64_t cellKey, const AddedGameObject& object);
    void removeGameObject(uint64_t cellKey, const AddedGameObject& object);
    // Copies the cell's sets into the outputs, each when present (an absent
    // one leaves its output untouched); true when the cell has either.
    bool getCellChanges(uint64_t cellKey, Pallidor::Common::BlockChangeSet& blocks,
                        Pallidor::Common::AddedObjectSet& objects);

    std::wstring getPortabilityName(int32_t typeId);
    Pallidor::Common::PortabilityMap getPortabilityMap();
    // Spawn points in turn (each 1 higher than stored), else a random spot
    // within 32 of the spawn centre at height 0.
    Vector3d getSpawnPosition();
    // Rebuilds the spawn points and the survival area from the placed objects.
    void loadSpawnPoints();

    void nextMap();
    // Adds folder + "/savedata.dat" unless present; makeCurrent selects it.
    void addMap(const std::wstring& worldFolder, bool makeCurrent);
    std::wstring currentSavePath();

    // Seed, game mode, generator, radius and players required of a world set-up.
    void applyWorldSetup(const Pallidor::Common::WorldDataPackage& setup);
    void setTimeOfDay(float clockValue);
    void seedSpawnRandom(uint32_t seed);

    std::wstring generatorName;
    int32_t generatorVersion = 0;
    int32_t seed = 0;
    float timeOfDay = 800.0f;
    Vector3d spawnCentre{50000.0, 0.0, 50000.0};
    int32_t worldRadius = 0;
    int32_t gameMode = 0;
    bool hasSpawnPoints = false;
    int32_t playersRequired = 1;
    std::vector<std::wstring> savePaths;
    int32_t currentMap = 0;

    std::mutex lock;

private:
    void buildPortabilityMap(const AssetResolver& resolveAsset);
    void numberFolder(const std::filesystem::path& folder);
    void loadSpawnPointsLocked();

    std::mt19937 spawnRandom;
    std::vector<Vector3d> spawnPoints;
    int32_t nextSpawnPoint = 0;
    Pallidor::Common::CellBlockChanges blockChanges;
    Pallidor::Common::PortabilityMap portabilityMap;
    Pallidor::Common::CellAddedObjects addedObjects;
    SaveFileGuard unreadableFiles;
};
