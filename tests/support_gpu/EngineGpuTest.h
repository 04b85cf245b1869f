#pragma once
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ContentManager.h"
#include "render/BackBuffer.h"
#include "render/D3DGlobals.h"
#include "render/ShaderManager.h"
#include "support/TempAssetsTest.h"

// The engine's graphics records on a headless device, a shader manager, a
// content manager, a temp folder for fixture files (assets resolve there
// first, then in the repository's) and the log lines, errors apart. The
// device is made once per test program, at the size the first fixture asks.
class EngineGpuTest : public TempAssetsTest {
protected:
    EngineGpuTest() : TempAssetsTest("vorrick_gpu_") {}
    EngineGpuTest(uint32_t width, uint32_t height, std::string folderTag)
        : TempAssetsTest(std::move(folderTag)), deviceWidth(width), deviceHeight(height) {}

    void SetUp() override {
        TempAssetsTest::SetUp();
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
        config.fallbackDirectory = toWide(VORRICK_SOURCE_DIR "/Assets");
    }

    void TearDown() override {
        EngineGlobals::getInstance()->camera = nullptr;
        delete content;
        EngineGlobals::getInstance()->contentManager = nullptr;
        delete manager;
        EngineGlobals::getInstance()->shaderManager = nullptr;
        if (ownsBackBuffer) {
            delete D3DGlobals::getInstance()->backBuffer;
            D3DGlobals::getInstance()->backBuffer = nullptr;
            ownsBackBuffer = false;
        }
        TempAssetsTest::TearDown();
    }

    // The back buffer's views in the graphics records, as the renderer's
    // final passes need them; released at tear-down.
    void useBackBuffer() {
        D3DGlobals::getInstance()->backBuffer = new BackBuffer();
        ownsBackBuffer = true;
    }

    // A shipped asset copied into the temp folder, by its full path there:
    // what the loaders write beside a texture (its compressed copy) stays
    // out of the source tree.
    std::wstring copied(const std::wstring& asset) {
        const std::filesystem::path to = folder / std::filesystem::path(asset).filename();
        std::error_code ec;
        std::filesystem::copy_file(toNarrow(config.getAssetPath(asset)), to,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return toWide(to.string());
    }

    // A 16 by 16 picture of one colour (an uncompressed TGA) in the temp
    // folder, found before the shipped asset of that name.
    void writeFlatImage(const std::string& name, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        const int size = 16;
        std::string tga(18, '\0');
        tga[2] = 2;  // true colour
        tga[12] = char(size);
        tga[14] = char(size);
        tga[16] = 32;
        tga[17] = 8;  // 8 bits of opacity
        for (int i = 0; i < size * size; ++i)
            tga += {char(b), char(g), char(r), char(a)};
        write(name, tga);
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
    ShaderManager* manager = nullptr;
    ContentManager* content = nullptr;
    std::vector<std::string> errors;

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
