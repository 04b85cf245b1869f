#pragma once
// The shipped generator's world around a point, built until the terrain
// counts it ready (125 cells), with the cells' meshes on the GPU: for the
// world picture test and the render bench.
#include <atomic>
#include <memory>

#include "app/states/TerrainMeshUploader.h"
#include "core/DataFile.h"
#include "core/GameConfig.h"
#include "gameplay/MaterialSystem.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/TerrainNetwork.h"

// A server that knows no changes: every cell request is answered at once.
struct EmptyServer : TerrainNetwork {
    void sendCellChangeRequest(const std::vector<cellKey>&) override { changes = true; }
    bool isCellRequestPending() const override { return false; }
    bool haveWorldChanges() const override { return changes; }
    void clearRequestFlags() override { changes = false; }
    void clearCellChanges(cellKey) override {}
    bool getBlockChanges(cellKey, std::vector<CellBlockChange>&) override { return false; }
    bool getAddedGameObjects(cellKey, std::vector<CellObjectRecord>&) override { return false; }
    std::int32_t getPortabilityId(const std::wstring&) override { return -1; }
    std::wstring getPortabilityName(std::uint32_t) override { return {}; }
    void sendAddGameObject(const CellObjectRecord&) override {}
    void sendRemoveGameObject(const CellObjectRecord&) override {}
    std::atomic<bool> changes{false};
};

struct GeneratedWorld {
    static constexpr double kX = 32.0 * 100 + 16, kZ = 32.0 * 100 + 16;

    // The materials must be loaded (EngineGlobals' config and the texture
    // array factory set) before the world is built.
    GeneratedWorld(MaterialSystem& materials, const GameConfig& config, unsigned seed = 1234) {
        DataFile generation;
        generation.load(VORRICK_SOURCE_DIR L"/Assets/Data/Generation/generation.txt");
        seedGradientNoise(seed);
        auto generator = std::make_unique<TerrainGenerator>(&materials, &config, 0);
        generator->loadFromRoot(generation.root.get(), L"Creative");
        surface = generator->getSurfaceHeight(kX, kZ);
        Terrain::Services services;
        services.network = &server;
        services.uploader = &uploader;
        services.config = &config;
        Terrain::Settings settings;
        settings.seed = seed;
        terrain = std::make_unique<Terrain>(std::move(generator), services, settings);
        terrain->setCameraPosition(kX, surface, kZ);
        terrain->updatePlayerCell();
        terrain->startWorker(1);
        while (!terrain->isWorldReady())
            terrain->update();
        terrain->stopWorker();
    }

    EmptyServer server;
    TerrainMeshUploader uploader;
    std::unique_ptr<Terrain> terrain;
    double surface = 0.0;
};
