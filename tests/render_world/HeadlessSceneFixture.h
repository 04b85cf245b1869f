#pragma once
// A headless GL device with a back buffer, the shipped material textures
// copied into a temp folder (so their prepared forms land there), shaders
// and content; errors logged during a test are gathered in `errors`.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/BaseCamera.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/Renderer.h"
#include "support_gpu/EngineGpuTest.h"

class HeadlessSceneFixture : public EngineGpuTest {
protected:
    HeadlessSceneFixture(uint32_t width, uint32_t height, std::string folderTag)
        : EngineGpuTest(width, height, std::move(folderTag)) {}

    void SetUp() override {
        EngineGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        useBackBuffer();
        std::filesystem::create_directories(folder / "Materials");
        std::filesystem::copy(VORRICK_SOURCE_DIR "/Assets/Materials/textures", folder / "Materials/textures",
                              std::filesystem::copy_options::recursive);
        config.viewDistance = 5;
    }

    // The device's size, the far plane of the view distance.
    FrameView sceneView() const {
        FrameView view;
        view.width = float(deviceWidth);
        view.height = float(deviceHeight);
        view.farPlane = FrameView::farPlaneFor(config.viewDistance);
        return view;
    }
    // The back buffer (RGBA8, top row first) once the exposure has settled.
    std::vector<uint8_t> settledFrame(Renderer& renderer, BaseCamera& camera) {
        for (int i = 0; i < 3; ++i)
            renderer.Render(&camera);
        return readBack(D3DGlobals::getInstance()->swapChain->buffer().get());
    }

    GpuTextureArrayFactory arrays;
};
