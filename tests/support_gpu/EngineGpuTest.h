#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "render/BackBuffer.h"
#include "render/D3DGlobals.h"
#include "render/ShaderManager.h"

// The engine's graphics records on a headless device, a shader manager, a
// content manager, a temp folder for fixture files and the log lines. The
// device is made once per test program, at the size the first fixture asks.
class EngineGpuTest : public ::testing::Test {
protected:
    EngineGpuTest() = default;
    EngineGpuTest(uint32_t width, uint32_t height, std::string folderTag)
        : deviceWidth(width), deviceHeight(height), folderTag(std::move(folderTag)) {}

    void SetUp() override {
        DebugOutput::getInstance()->setOwnerThread();
        D3DGlobals* g = D3DGlobals::getInstance();
        ASSERT_TRUE(g->device || g->createHeadlessDevice(deviceWidth, deviceHeight)) << "no headless GL 4.5 device";
        DebugOutput::getInstance()->setNarrowSink([this](int, int priority, const std::string& text) {
            log.push_back(text);
            if (priority >= ePriorityError)
                errors.push_back(text);
        });
        manager = new ShaderManager(1);
        EngineGlobals::getInstance()->shaderManager = manager;
        content = new ContentManager();
        EngineGlobals::getInstance()->contentManager = content;
        folder =
            std::filesystem::temp_directory_path() / (folderTag + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // Assets resolve in the temp folder first, then in the repository's.
        config.searchFolders = {toWide(folder.string())};
        config.fallbackDirectory = toWide(VORRICK_SOURCE_DIR "/Assets");
        EngineGlobals::getInstance()->gameConfig = &config;
    }

    void TearDown() override {
        EngineGlobals::getInstance()->camera = nullptr;
        EngineGlobals::getInstance()->gameConfig = nullptr;
        delete content;
        EngineGlobals::getInstance()->contentManager = nullptr;
        delete manager;
        EngineGlobals::getInstance()->shaderManager = nullptr;
        if (ownsBackBuffer) {
            delete D3DGlobals::getInstance()->backBuffer;
            D3DGlobals::getInstance()->backBuffer = nullptr;
            ownsBackBuffer = false;
        }
        DebugOutput::getInstance()->setNarrowSink(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The back buffer's views in the graphics records, as the renderer's
    // final passes need them; released at tear-down.
    void useBackBuffer() {
        D3DGlobals::getInstance()->backBuffer = new BackBuffer();
        ownsBackBuffer = true;
    }

    // Writes a fixture file; returns its asset name (relative).
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(full(name), std::ios::binary) << text;
        return name;
    }
    std::string full(const std::string& name) const { return (folder / name).string(); }

    bool logged(const std::string& part) const {
        for (const std::string& l : log)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    gpu::Device* device() { return D3DGlobals::getInstance()->device; }
    gpu::Context* context() { return D3DGlobals::getInstance()->context; }

    // An RGBA8 target with its view, cleared to zero and bound with a viewport.
    std::shared_ptr<gpu::Texture2D> bindTarget(uint32_t w, uint32_t h, std::shared_ptr<gpu::RenderTargetView>& rtv) {
        gpu::Texture2DDesc d;
        d.width = w;
        d.height = h;
        d.format = gpu::eFormatR8G8B8A8Unorm;
        d.bindFlags = gpu::eBindRenderTarget | gpu::eBindShaderResource;
        auto t = device()->createTexture2D(d, nullptr);
        rtv = device()->createRenderTargetView(t, nullptr);
        float zero[4] = {0, 0, 0, 0};
        context()->clearRenderTargetView(rtv.get(), zero);
        gpu::RenderTargetView* r = rtv.get();
        context()->setRenderTargets(1, &r, nullptr);
        gpu::Viewport vp;
        vp.width = float(w);
        vp.height = float(h);
        context()->setViewports(1, &vp);
        context()->setPrimitiveTopology(gpu::Topology::TriangleList);
        return t;
    }

    // A 1x1 RGBA8 texture of one colour, with its view.
    std::shared_ptr<gpu::ShaderResourceView> solidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t texel[4] = {r, g, b, a};
        gpu::Texture2DDesc d;
        d.width = d.height = 1;
        d.format = gpu::eFormatR8G8B8A8Unorm;
        d.usage = gpu::Usage::Immutable;
        d.bindFlags = gpu::eBindShaderResource;
        gpu::SubresourceData init{texel, 4, 4};
        return device()->createShaderResourceView(device()->createTexture2D(d, &init), nullptr);
    }

    std::vector<uint8_t> readBack(gpu::Texture2D* t) {
        std::vector<uint8_t> bytes;
        context()->readTexture(t, 0, 0, bytes);
        return bytes;
    }

    const uint32_t deviceWidth = 320;
    const uint32_t deviceHeight = 180;
    const std::string folderTag = "vorrick_gpu_";
    GameConfig config{GameConfig::DefaultsOnly{}};
    ShaderManager* manager = nullptr;
    ContentManager* content = nullptr;
    std::filesystem::path folder;
    std::vector<std::string> log, errors;

private:
    bool ownsBackBuffer = false;
};

// The full-screen triangle every render test draws (vertices from ids).
inline const char* kFullScreenVS =
    "struct VSOut\n"
    "{\n"
    "    float4 pos : SV_Position;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n"
    "VSOut fullScreenVS(uint id : SV_VertexID)\n"
    "{\n"
    "    VSOut o;\n"
    "    o.uv = float2((id << 1) & 2, id & 2);\n"
    "    o.pos = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "    return o;\n"
    "}\n";
