// The shipped generator's world with its sky, grass and a burning campfire,
// drawn at 640x360 on the headless device: the picture is kept as an
// artefact and checked by its properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "GeneratedWorld.h"
#include "HeadlessSceneFixture.h"
#include "PngWriter.h"
#include "app/states/TerrainRenderer.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/StringUtils.h"
#include "environment/BillboardPackage.h"
#include "environment/BillboardSystem.h"
#include "environment/FoliageRenderer.h"
#include "environment/ParticleSystem.h"
#include "environment/Sky.h"
#include "environment/TerrainSkySurroundings.h"
#include "environment/WorldTimer.h"
#include "render/BackBuffer.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/Renderer.h"
#include "render/ShaderManager.h"

namespace {
constexpr uint32_t kWidth = 640, kHeight = 360;
}

class OutdoorSceneTest : public HeadlessSceneFixture {
protected:
    OutdoorSceneTest() : HeadlessSceneFixture(kWidth, kHeight, "vorrick_outdoor_") {}
};

TEST_F(OutdoorSceneTest, TerrainWithSkyGrassAndCampfire) {
    MaterialSystem materials(arrays);
    materials.load();
    BillboardSystem kinds;
    kinds.load();
    GeneratedWorld world(materials, config, 1234, [&kinds] { return std::make_unique<BillboardPackage>(&kinds); });
    Terrain& terrain = *world.terrain;
    const TerrainGenerator& generator = terrain.getGenerator();

    Renderer renderer;
    FrameView view;
    view.width = float(kWidth);
    view.height = float(kHeight);
    view.farPlane = FrameView::farPlaneFor(config.viewDistance);
    ASSERT_EQ(renderer.Initialize(view), 0);
    WorldTimer clock;
    clock.setTime(1000.0f);  // late morning
    Sky sky(renderer);
    sky.setClock(&clock);
    sky.initialize();
    TerrainSkySurroundings around(generator);
    sky.setSurroundings(&around);
    TerrainRenderer terrainRenderer(terrain, renderer, &materials);
    FoliageRenderer foliage(&terrain, renderer);
    ParticleSystem particles(&renderer);
    particles.initialize();
    renderer.addRenderable(&terrainRenderer);
    renderer.addRenderable(&foliage);
    renderer.addRenderable(&sky.geometryPass());
    renderer.addSecondaryRenderable(&sky.forwardPass());
    renderer.addSecondaryRenderable(&particles);

    const double fx = GeneratedWorld::kX, fz = GeneratedWorld::kZ;
    const glm::dvec3 fire(fx, generator.getSurfaceHeight(fx, fz), fz);
    ASSERT_NE(particles.createEmitterAt(L"Campfire Flame", fire), nullptr);
    ASSERT_NE(particles.createEmitterAt(L"Campfire Smoke", fire + glm::dvec3(0, 0.5, 0)), nullptr);

    BaseCamera camera;
    camera.setProjection(renderer.getView().projection);
    // Back from the fire and above the ground, looking along +x down at it.
    const double cx = fx - 14.0;
    const double cy = std::max(generator.getSurfaceHeight(cx, fz), fire.y) + 6.0;
    camera.position = {cx, cy, fz};
    camera.setYaw(1.5707964f);
    camera.pitch = float(std::atan((cy - fire.y - 0.5) / 14.0));
    camera.update();
    EngineGlobals::getInstance()->camera = &camera;

    auto frame = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            particles.update(1.0f / 15.0f, camera.position);
            renderer.Render(&camera);
        }
        std::vector<uint8_t> bytes;
        D3DGlobals::getInstance()->context->readTexture(D3DGlobals::getInstance()->swapChain->buffer().get(), 0, 0,
                                                        bytes);
        return bytes;
    };
    const std::vector<uint8_t> full = frame(15);
    ASSERT_EQ(full.size(), size_t(kWidth) * kHeight * 4);
    std::filesystem::create_directories(VORRICK_ARTEFACT_DIR);
    EXPECT_TRUE(writePng(VORRICK_ARTEFACT_DIR "/outdoor_640x360.png", full, kWidth, kHeight));
    config.showGrass = 0;
    const std::vector<uint8_t> bare = frame(1);

    auto px = [&](const std::vector<uint8_t>& b, uint32_t x, uint32_t y) { return &b[(size_t(y) * kWidth + x) * 4]; };
    // The fire's column on screen: warm bright pixels around the emitter.
    const glm::vec4 clip = renderer.getView().projection * camera.viewMatrix *
                           glm::vec4(glm::vec3(fire + glm::dvec3(0, 0.6, 0) - camera.position), 1.0f);
    const int fireX = int((clip.x / clip.w * 0.5f + 0.5f) * kWidth);
    const int fireY = int((0.5f - clip.y / clip.w * 0.5f) * kHeight);
    size_t skyTop = 0, warm = 0, grassChanged = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = px(full, x, y);
            if (y < 8 && p[2] > p[0] + 10)
                ++skyTop;
            if (std::abs(int(x) - fireX) < 40 && std::abs(int(y) - fireY) < 50 && p[0] > 180 && p[0] > p[2] + 60)
                ++warm;
            const uint8_t* q = px(bare, x, y);
            const bool nearFire = std::abs(int(x) - fireX) < 80 && std::abs(int(y) - fireY) < 120;
            if (y > kHeight / 2 && !nearFire && std::abs(int(p[0]) + p[1] + p[2] - int(q[0]) - q[1] - q[2]) > 20)
                ++grassChanged;
        }
    EXPECT_GT(double(skyTop) / (kWidth * 8.0), 0.3) << "the sky's blue in the top rows";
    EXPECT_GT(warm, 10u) << "a burning fire around pixel " << fireX << ", " << fireY;
    EXPECT_GT(double(grassChanged) / (kWidth * kHeight / 2.0), 0.01) << "grass billboards on the ground";
    EXPECT_TRUE(errors.empty()) << errors.front();
}
