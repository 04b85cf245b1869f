#pragma once
// The engine's graphics records on a headless device for a bench program:
// errors printed to stderr, the back buffer, the configuration (assets from
// the repository, or first from a temp folder holding a copy of the shipped
// material textures), a shader and a content manager. Everything is torn
// down, the device last, when it goes out of scope.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "render/BackBuffer.h"
#include "render/D3DGlobals.h"
#include "render/ShaderManager.h"

class HeadlessBench {
public:
    enum class Materials { Shipped, Copied };

    HeadlessBench(uint32_t width, uint32_t height, Materials materials = Materials::Shipped) {
        DebugOutput::getInstance()->setOwnerThread();
        DebugOutput::getInstance()->setNarrowSink([](int, int priority, const std::string& text) {
            if (priority >= ePriorityError)
                std::fprintf(stderr, "%s", text.c_str());
        });
        D3DGlobals* g = D3DGlobals::getInstance();
        if (!g->createHeadlessDevice(float(width), float(height))) {
            std::fprintf(stderr, "no headless GL 4.5 device\n");
            return;
        }
        g->backBuffer = new BackBuffer();
        if (materials == Materials::Copied) {
            // The prepared forms of the textures land beside the copies.
            folder = std::filesystem::temp_directory_path() / ("vorrick_bench_" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder / "Materials");
            std::filesystem::copy(VORRICK_SOURCE_DIR "/Assets/Materials/textures", folder / "Materials/textures",
                                  std::filesystem::copy_options::recursive);
            config.searchFolders = {toWide(folder.string())};
        }
        config.fallbackDirectory = toWide(VORRICK_SOURCE_DIR "/Assets");
        EngineGlobals* e = EngineGlobals::getInstance();
        e->gameConfig = &config;
        shaders = new ShaderManager(1);
        e->shaderManager = shaders;
        content = new ContentManager();
        e->contentManager = content;
    }
    ~HeadlessBench() {
        EngineGlobals* e = EngineGlobals::getInstance();
        e->camera = nullptr;
        delete content;
        e->contentManager = nullptr;
        delete shaders;
        e->shaderManager = nullptr;
        e->gameConfig = nullptr;
        D3DGlobals* g = D3DGlobals::getInstance();
        delete g->backBuffer;
        g->backBuffer = nullptr;
        g->release();
        DebugOutput::getInstance()->setNarrowSink(nullptr);
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    HeadlessBench(const HeadlessBench&) = delete;
    HeadlessBench& operator=(const HeadlessBench&) = delete;

    bool ready() const { return content != nullptr; }

    GameConfig config{GameConfig::DefaultsOnly{}};
    ShaderManager* shaders = nullptr;
    ContentManager* content = nullptr;
    std::filesystem::path folder;
};
