// The shipped generator's world with its sky, clouds, grass and a burning
// campfire, drawn at 640x360 on the headless device: the picture is kept as
// an artefact and checked by its properties, each against a frame without
// the feature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "GeneratedWorld.h"
#include "HeadlessSceneFixture.h"
#include "PngWriter.h"
#include "app/session/TerrainRenderer.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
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
// Every frame is this long on the frame clock and for the particles: the
// clouds fade in over four seconds, so they show within the few frames the
// software device can draw in a test's time.
constexpr int64_t kTicksPerSecond = 4;
constexpr float kFrameSeconds = 1.0f / float(kTicksPerSecond);

// The frame clock the sky reads its time step from, one tick a frame.
struct SteppedFrameClock {
    int64_t ticks = 0;
    Timer timer{[this] { return ticks; }, kTicksPerSecond};
    SteppedFrameClock() {
        timer.start();
        EngineGlobals::getInstance()->timer = &timer;
    }
    ~SteppedFrameClock() { EngineGlobals::getInstance()->timer = nullptr; }
    SteppedFrameClock(const SteppedFrameClock&) = delete;
    SteppedFrameClock& operator=(const SteppedFrameClock&) = delete;
    void step() {
        ++ticks;
        timer.tick();
    }
};

struct Picture {
    std::vector<uint8_t> bytes;
    const uint8_t* at(uint32_t x, uint32_t y) const { return &bytes[(size_t(y) * kWidth + x) * 4]; }
    bool isSky(uint32_t x, uint32_t y) const {
        const uint8_t* p = at(x, y);
        return p[2] > p[0] + 15 && p[2] >= p[1];
    }
    bool isWarm(uint32_t x, uint32_t y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 180 && p[0] > p[2] + 60;
    }
    bool isGreen(uint32_t x, uint32_t y) const {
        const uint8_t* p = at(x, y);
        return p[1] > p[0] + 10 && p[1] > p[2] + 10;
    }
    int difference(const Picture& o, uint32_t x, uint32_t y) const {
        const uint8_t *p = at(x, y), *q = o.at(x, y);
        return std::abs(int(p[0]) - q[0]) + std::abs(int(p[1]) - q[1]) + std::abs(int(p[2]) - q[2]);
    }
};

size_t countWhere(const std::function<bool(uint32_t, uint32_t)>& test) {
    size_t n = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            n += test(x, y) ? 1 : 0;
    return n;
}
}

class OutdoorSceneTest : public HeadlessSceneFixture {
protected:
    OutdoorSceneTest() : HeadlessSceneFixture(kWidth, kHeight, "vorrick_outdoor_") {}
};

TEST_F(OutdoorSceneTest, TerrainWithSkyCloudsGrassAndCampfire) {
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
    SteppedFrameClock frameClock;
    WorldTimer clock;
    clock.setTime(1000.0f);  // late morning
    // Without 3-D clouds this sky is clear: its 2-D cloud layers hold none.
    for (const char* name : {"Sky/cloud1_diff.tga", "Sky/cloud2_diff.tga", "Sky/cloud3_diff.tga", "Sky/cloud1_bump.tga",
                             "Sky/cloud2_bump.tga", "Sky/cloud3_bump.tga"})
        writeFlatImage(name, 255, 255, 255, 0);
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

    // The ground runs level along z here and falls away towards -x: looking
    // along -z the camera sees the fire on the grass, the hill to the right
    // and open sky above and to the left.
    const double fx = GeneratedWorld::kX, fz = GeneratedWorld::kZ - 6.0;
    const glm::dvec3 fire(fx, generator.getSurfaceHeight(fx, fz), fz);
    BaseCamera camera;
    camera.setProjection(renderer.getView().projection);
    const double cz = fz + 12.0;
    const double cy = std::max(generator.getSurfaceHeight(fx, cz), fire.y) + 2.5;
    camera.position = {fx, cy, cz};
    camera.setYaw(0.0f);
    // The fire a little below the middle of the picture.
    camera.pitch = float(std::atan((cy - fire.y - 0.5) / 12.0)) - 0.15f;
    camera.update();
    EngineGlobals::getInstance()->camera = &camera;

    auto frame = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            frameClock.step();
            particles.update(kFrameSeconds, camera.position);
            renderer.Render(&camera);
        }
        Picture picture;
        D3DGlobals::getInstance()->context->readTexture(D3DGlobals::getInstance()->swapChain->buffer().get(), 0, 0,
                                                        picture.bytes);
        return picture;
    };
    // Before the fire is lit: what the ground around it shows by itself.
    const Picture unlit = frame(1);
    ASSERT_EQ(unlit.bytes.size(), size_t(kWidth) * kHeight * 4);
    ASSERT_NE(particles.createEmitterAt(L"Campfire Flame", fire), nullptr);
    ASSERT_NE(particles.createEmitterAt(L"Campfire Smoke", fire + glm::dvec3(0, 0.5, 0)), nullptr);
    const Picture full = frame(11);
    std::filesystem::create_directories(VORRICK_ARTEFACT_DIR);
    EXPECT_TRUE(writePng(VORRICK_ARTEFACT_DIR "/outdoor_640x360.png", full.bytes, kWidth, kHeight));
    config.renderClouds = false;
    const Picture clear = frame(1);
    config.showGrass = 0;
    const Picture bare = frame(1);

    // The fire's column on screen, where its flames and smoke draw.
    const glm::vec4 clip = renderer.getView().projection * camera.viewMatrix *
                           glm::vec4(glm::vec3(fire + glm::dvec3(0, 0.6, 0) - camera.position), 1.0f);
    const int fireX = int((clip.x / clip.w * 0.5f + 0.5f) * kWidth);
    const int fireY = int((0.5f - clip.y / clip.w * 0.5f) * kHeight);
    auto nearFire = [&](uint32_t x, uint32_t y) { return std::abs(int(x) - fireX) < 60 && int(y) < fireY + 80; };
    const std::string where = " around pixel " + std::to_string(fireX) + ", " + std::to_string(fireY);

    // Sky: the dome's blue fills most of the top rows where no cloud is.
    const size_t skyTop = countWhere([&](uint32_t x, uint32_t y) { return y < 8 && clear.isSky(x, y); });
    EXPECT_GT(double(skyTop) / (kWidth * 8.0), 0.3) << "the sky's blue in the top rows";

    // Clouds: with them the open sky differs clearly from the same sky
    // without them, and is lighter there.
    auto openSky = [&](uint32_t x, uint32_t y) { return !nearFire(x, y) && clear.isSky(x, y) && bare.isSky(x, y); };
    const size_t skyPixels = countWhere(openSky);
    const size_t clouded = countWhere([&](uint32_t x, uint32_t y) {
        const uint8_t *p = full.at(x, y), *q = clear.at(x, y);
        return openSky(x, y) && full.difference(clear, x, y) > 30 && int(p[0]) + p[1] > int(q[0]) + q[1];
    });
    ASSERT_GT(skyPixels, size_t(kWidth) * kHeight / 10) << "open sky in the picture";
    EXPECT_GT(double(clouded) / double(skyPixels), 0.08)
        << clouded << " of " << skyPixels << " sky pixels under clouds";

    // Grass: billboards change the ground below the horizon, green, and
    // stand up against the sky where the bare ground showed sky.
    const size_t grassChanged = countWhere([&](uint32_t x, uint32_t y) {
        return y > kHeight / 2 && !nearFire(x, y) && clear.difference(bare, x, y) > 20;
    });
    const size_t grassGreen = countWhere([&](uint32_t x, uint32_t y) {
        return y > kHeight / 2 && !nearFire(x, y) && clear.difference(bare, x, y) > 20 && clear.isGreen(x, y);
    });
    const size_t grassOverSky =
        countWhere([&](uint32_t x, uint32_t y) { return !nearFire(x, y) && bare.isSky(x, y) && !clear.isSky(x, y); });
    EXPECT_GT(double(grassChanged) / (kWidth * kHeight / 2.0), 0.03) << "grass billboards on the ground";
    EXPECT_GT(grassGreen * 2, grassChanged) << "the changed ground is mostly green";
    EXPECT_GT(grassOverSky, 200u) << "grass standing above the ground's skyline";

    // Fire: warm bright pixels around the emitter, far more than the same
    // place showed before it burned (red flowers grow there).
    const size_t warm = countWhere([&](uint32_t x, uint32_t y) { return nearFire(x, y) && full.isWarm(x, y); });
    const size_t warmBefore = countWhere([&](uint32_t x, uint32_t y) { return nearFire(x, y) && unlit.isWarm(x, y); });
    EXPECT_GT(warm, 400u) << "a burning fire" << where;
    EXPECT_GT(warm, 4 * warmBefore + 100) << warmBefore << " warm pixels there before the fire" << where;
    EXPECT_TRUE(errors.empty()) << errors.front();
}
