#pragma once
// A headless GL device with a back buffer, the shipped material textures
// copied into a temp folder (so their prepared forms land there), shaders
// and content; errors logged during a test are gathered in `errors`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "render/BackBuffer.h"
#include "render/D3DGlobals.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/ShaderManager.h"

class HeadlessSceneFixture : public ::testing::Test {
protected:
    HeadlessSceneFixture(uint32_t width, uint32_t height, std::string folderTag)
        : deviceWidth(width), deviceHeight(height), folderTag(std::move(folderTag)) {}

    void SetUp() override {
        DebugOutput::getInstance()->setOwnerThread();
        DebugOutput::getInstance()->setNarrowSink([this](int, int priority, const std::string& text) {
            if (priority >= ePriorityError)
                errors.push_back(text);
        });
        D3DGlobals* g = D3DGlobals::getInstance();
        ASSERT_TRUE(g->device || g->createHeadlessDevice(deviceWidth, deviceHeight)) << "no headless GL 4.5 device";
        g->backBuffer = new BackBuffer();
        folder = std::filesystem::temp_directory_path() / (folderTag + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Materials");
        std::filesystem::copy(VORRICK_SOURCE_DIR "/Assets/Materials/textures", folder / "Materials/textures",
                              std::filesystem::copy_options::recursive);
        config.searchFolders = {toWide(folder.string())};
        config.fallbackDirectory = toWide(VORRICK_SOURCE_DIR "/Assets");
        config.viewDistance = 5;
        EngineGlobals* e = EngineGlobals::getInstance();
        e->gameConfig = &config;
        shaders = new ShaderManager(1);
        e->shaderManager = shaders;
        content = new ContentManager();
        e->contentManager = content;
    }
    void TearDown() override {
        EngineGlobals* e = EngineGlobals::getInstance();
        e->camera = nullptr;
        delete content;
        e->contentManager = nullptr;
        delete shaders;
        e->shaderManager = nullptr;
        e->gameConfig = nullptr;
        delete D3DGlobals::getInstance()->backBuffer;
        D3DGlobals::getInstance()->backBuffer = nullptr;
        DebugOutput::getInstance()->setNarrowSink(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    const uint32_t deviceWidth;
    const uint32_t deviceHeight;
    const std::string folderTag;
    GameConfig config{GameConfig::DefaultsOnly{}};
    ShaderManager* shaders = nullptr;
    ContentManager* content = nullptr;
    GpuTextureArrayFactory arrays;
    std::filesystem::path folder;
    std::vector<std::string> errors;
};
