// The shipped generator's 125 cells around a point, drawn by the renderer
// at 1280x720 on the headless device: the picture is kept as an artefact
// and checked by its properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "GeneratedWorld.h"
#include "HeadlessSceneFixture.h"
#include "PngWriter.h"
#include "app/session/TerrainMeshUploader.h"
#include "app/session/TerrainRenderer.h"
#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/MaterialSystem.h"
#include "render/BackBuffer.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/Renderer.h"
#include "render/ShaderManager.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Terrain.h"
#include "network/common/TerrainNetwork.h"

namespace {
constexpr uint32_t kWidth = 1280, kHeight = 720;
}  // namespace

class WorldRenderTest : public HeadlessSceneFixture {
protected:
    WorldRenderTest() : HeadlessSceneFixture(kWidth, kHeight, "vorrick_world_") {}
};

TEST_F(WorldRenderTest, GeneratedWorldIsLitShadowedAndTextured) {
    MaterialSystem materials(arrays);
    materials.load();
    ASSERT_NE(materials.getDiffuseArray(), nullptr) << "the material textures load";

    GeneratedWorld world(materials, config);
    Terrain& terrain = *world.terrain;
    ASSERT_GE(terrain.cellCount(), 125u);
    const double x = GeneratedWorld::kX, z = GeneratedWorld::kZ, surface = world.surface;

    Renderer renderer;
    ASSERT_EQ(renderer.Initialize(sceneView()), 0);
    DirectionalLight* sun = renderer.getLightManager().addDirectionalLight();
    sun->direction = glm::normalize(glm::vec3(0.8f, -0.15f, 0.5f));  // a low morning sun
    sun->intensity = 0.9f;
    renderer.getLightManager().ambientIntensity = 0.25f;
    renderer.getShadowRenderer().shadowIntensity = 1.0f;
    TerrainRenderer terrainRenderer(terrain, renderer, &materials);
    renderer.addRenderable(&terrainRenderer);

    BaseCamera camera;
    camera.setProjection(renderer.getView().projection);
    camera.position = {x, surface + 24.0, z};
    camera.pitch = 0.3f;
    camera.setYaw(0.6f);
    camera.update();
    EngineGlobals::getInstance()->camera = &camera;

    auto frame = [&] { return settledFrame(renderer, camera); };
    // The far cells' coarse meshes draw nearly the same picture; the exact
    // comparisons below are of the full meshes.
    const std::vector<uint8_t> coarse = frame();
    const int32_t coarseTriangles = terrain.drawnTriangles;
    terrainRenderer.coarseFar = false;
    // The far cascade is kept while the camera stands still; it has the
    // coarse cells' shadows.
    renderer.getShadowRenderer().invalidate();
    const std::vector<uint8_t> shaded = frame();
    writePng(VORRICK_ARTEFACT_DIR "/world_coarse_1280x720.png", coarse, kWidth, kHeight);
    {
        EXPECT_LT(coarseTriangles, terrain.drawnTriangles) << "the far cells draw fewer triangles";
        size_t moved = 0;
        for (size_t i = 0; i < shaded.size(); i += 4) {
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(shaded[i + c]) - int(coarse[i + c])));
            moved += most > 24;
        }
        EXPECT_LT(double(moved), 0.01 * double(kWidth) * kHeight) << "pixels the coarse far cells change clearly";
    }
    ASSERT_EQ(shaded.size(), size_t(kWidth) * kHeight * 4);
    std::filesystem::create_directories(VORRICK_ARTEFACT_DIR);
    EXPECT_TRUE(writePng(VORRICK_ARTEFACT_DIR "/world_1280x720.png", shaded, kWidth, kHeight));
    // The runs of the cells' meshes left out (outside the view, or all
    // turned to the sun in the shadow pass) would have drawn nothing, and
    // the pass for one material draws what the blending one would.
    terrainRenderer.economise = false;
    const int32_t culledTriangles = terrain.drawnTriangles;
    const std::vector<uint8_t> everyRun = frame();
    terrainRenderer.economise = true;
    EXPECT_LT(culledTriangles, terrain.drawnTriangles) << "some runs lie outside the view";
    size_t changed = 0;
    for (size_t i = 0; i < shaded.size(); ++i)
        changed += shaded[i] != everyRun[i];
    EXPECT_EQ(changed, 0u) << "the picture drawn from every run of every cell";
    // The sun alone: the lighting's pixel pass for at most two directional
    // lights and no point light lights what the full one does.
    renderer.getTiledLighting().economise = false;
    const std::vector<uint8_t> everyLight = frame();
    renderer.getTiledLighting().economise = true;
    changed = 0;
    for (size_t i = 0; i < shaded.size(); ++i)
        changed += shaded[i] != everyLight[i];
    EXPECT_EQ(changed, 0u) << "the picture lit by the full lighting pass";

    renderer.getShadowRenderer().shadowIntensity = 0.0f;
    const std::vector<uint8_t> unshaded = frame();
    EXPECT_GT(terrain.drawnCells, 10);

    auto px = [&](const std::vector<uint8_t>& b, uint32_t x, uint32_t y) { return &b[(size_t(y) * kWidth + x) * 4]; };
    auto skyLike = [](const uint8_t* p) { return p[2] > p[0] + 15 && p[2] > 170; };
    std::set<uint32_t> colours;
    size_t skyTop = 0, terrainBottom = 0, darkened = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t xx = 0; xx < kWidth; ++xx) {
            const uint8_t* p = px(shaded, xx, y);
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            if (y < 8 && skyLike(p))
                ++skyTop;
            if (y >= kHeight / 2 && !skyLike(p))
                ++terrainBottom;
            const uint8_t* q = px(unshaded, xx, y);
            if (int(q[0]) + q[1] + q[2] > int(p[0]) + p[1] + p[2] + 30)
                ++darkened;
        }
    const double pixels = double(kWidth) * kHeight;
    EXPECT_GT(colours.size(), 2000u) << "not one flat colour";
    EXPECT_GT(double(skyTop) / (kWidth * 8.0), 0.9) << "sky colour in the top rows";
    EXPECT_GT(double(terrainBottom) / (pixels / 2), 0.9) << "terrain in the lower half";
    EXPECT_GT(double(darkened) / pixels, 0.001) << "shadowed pixels (a low sun over gentle hills)";
    EXPECT_TRUE(errors.empty()) << errors.front();
}
