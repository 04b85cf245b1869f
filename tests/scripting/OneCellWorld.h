#pragma once
// One contoured cell at the origin on a real terrain (view distance 0, no
// GPU, a server with nothing recorded) and a started script host that
// reaches it, and a physics world, through EngineGlobals. Shared by the
// scripting tests and bench/scripting.
#include <atomic>
#include <memory>

#include "ScriptFixture.h"
#include "core/GameConfig.h"
#include "gameplay/PhysicsWorld.h"
#include "render/NullDebugLines.h"
#include "scripting/ScriptingEngine.h"
#include "world/generation/MaterialTable.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Cell.h"
#include "world/terrain/CellBuilder.h"
#include "world/terrain/CellMeshUploader.h"
#include "world/terrain/Terrain.h"
#include "support/EmptyTerrainNetwork.h"
#include "world/terrain/TerrainWorker.h"

namespace script_test {

// A server with nothing recorded: every cell request is answered at once.

// Solid (material 2) below grid height 16, vertices at the voxel centres.
struct HalfSolid : CellBuilder {
    void buildCell(Cell& cell, cellKey key) override {
        cell.setKey(key);
        for (int z = 0; z < Cell::kGrid; ++z)
            for (int x = 0; x < Cell::kGrid; ++x)
                for (int y = 0; y < Cell::kGrid; ++y)
                    cell.editVoxel(x, y, z) = Voxel{127, 127, 127, static_cast<std::uint8_t>(y < 16 ? 2 : 0)};
        cell.contour();
    }
};

// Counts nothing, holds nothing: the cell keeps its triangle count.
struct NoGpu : CellMeshUploader {
    struct Buffer : CellMeshBuffer {};
    std::unique_ptr<CellMeshBuffer> createVertexBuffer(const TerrainVertex*, std::size_t) override {
        return std::make_unique<Buffer>();
    }
};

const cellKey kOrigin = makeCellKey(0, 0, 0);

// One contoured cell at the origin (view distance 0) and a started host
// that reaches it through EngineGlobals.
struct OneCellWorld {
    OneCellWorld() {
        config.viewDistance = 0;
        Terrain::Services services;
        services.network = &server;
        services.builder = &builder;
        services.config = &config;
        services.uploader = &uploader;
        terrain = std::make_unique<Terrain>(std::make_unique<TerrainGenerator>(&materials, &config, 0), services,
                                            Terrain::Settings{});
        worker = std::make_unique<TerrainWorker>(*terrain);
        worker->begin();
        terrain->setCameraPosition(16, 16, 16);
        terrain->updatePlayerCell();
        for (int i = 0; i < 50 && !terrain->findCell(kOrigin); ++i) {
            worker->runPass();
            terrain->update();
        }
        cell = terrain->findCell(kOrigin);
        EngineGlobals* globals = EngineGlobals::getInstance();
        globals->terrain = terrain.get();
        globals->physicsWorld = &physics;
        engine = std::make_unique<ScriptingEngine>();
        engine->start();
        log.lines.clear();  // the start-up script is not in the test's folder
    }
    ~OneCellWorld() {
        engine.reset();
        worker.reset();
        terrain.reset();
    }
    FreshGlobals fresh;
    LogCapture log;
    GameConfig config{GameConfig::DefaultsOnly{}};
    MaterialTable materials;
    EmptyTerrainNetwork server{true};
    HalfSolid builder;
    NoGpu uploader;
    NullDebugLines debugLines;
    PhysicsWorld physics{debugLines};
    std::unique_ptr<Terrain> terrain;
    std::unique_ptr<TerrainWorker> worker;
    std::unique_ptr<ScriptingEngine> engine;
    Cell* cell = nullptr;
};

}  // namespace script_test
