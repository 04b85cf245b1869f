#pragma once
// The shipped generator's world around a point, built until the terrain
// counts it ready (125 cells), with the cells' meshes on the GPU: for the
// world picture test and the render bench.
#include <atomic>
#include <functional>
#include <memory>

#include "app/session/TerrainMeshUploader.h"
#include "core/DataFile.h"
#include "core/GameConfig.h"
#include "gameplay/MaterialSystem.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Terrain.h"
#include "support/EmptyTerrainNetwork.h"

struct GeneratedWorld {
    static constexpr double kX = 32.0 * 100 + 16, kZ = 32.0 * 100 + 16;

    // The materials must be loaded (EngineGlobals' config and the texture
    // array factory set) before the world is built.
    // makeFoliage: the cells' foliage packages (none: no foliage).
    GeneratedWorld(MaterialSystem& materials, const GameConfig& config, unsigned seed = 1234,
                   std::function<std::unique_ptr<FoliagePackage>()> makeFoliage = {}) {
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
        settings.makeFoliage = std::move(makeFoliage);
        terrain = std::make_unique<Terrain>(std::move(generator), services, settings);
        terrain->setCameraPosition(kX, surface, kZ);
        terrain->updatePlayerCell();
        terrain->startWorker(1);
        while (!terrain->isWorldReady())
            terrain->update();
        terrain->stopWorker();
    }

    EmptyTerrainNetwork server{false};
    TerrainMeshUploader uploader;
    std::unique_ptr<Terrain> terrain;
    double surface = 0.0;
};
