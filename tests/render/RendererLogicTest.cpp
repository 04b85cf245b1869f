/*
 * Exercises the CPU side of the render code: shadow cascade fitting, size arithmetic, the effects
 * file, light lists and line culling. No test here creates a graphics device; each feeds in plain
 * numbers and compares the results with values worked out by hand. The shadow tests run from the
 * quality table through the split depths to fitted matrices, then step one ShadowRenderer through
 * successive frames, where each update depends on the one before. The shared state is
 * EngineGlobals: a test that points it at its own config or camera must reset it to null before
 * that object dies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <sstream>

#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "render/BaseCamera.h"
#include "render/BloomEffect.h"
#include "render/DiffuseBuffer.h"
#include "render/FrameView.h"
#include "render/LightManager.h"
#include "render/LineRenderer.h"
#include "render/Renderer.h"
#include "render/ShadowRenderer.h"
#include "render/TiledLighting.h"

TEST(ShadowLogicTest, QualityTableAndClamp) {
    struct Row {
        int quality;
        uint32_t resolution, sampleWidth;
    };
    // The last two rows lie outside the table: -4 must give the row for 0 and 9 the row for 3, so
    // a bad setting still yields a usable map size.
    for (Row r : {Row{0, 512, 2}, Row{1, 512, 3}, Row{2, 1024, 5}, Row{3, 2048, 7}, Row{-4, 512, 2}, Row{9, 2048, 7}}) {
        const ShadowRenderer::Quality q = ShadowRenderer::qualityFor(r.quality);
        EXPECT_EQ(q.resolution, r.resolution) << r.quality;
        EXPECT_EQ(q.sampleWidth, r.sampleWidth) << r.quality;
    }
}

TEST(ShadowLogicTest, SplitDepthsForViewDistanceFive) {
    const float far = FrameView::farPlaneFor(5);
    EXPECT_NEAR(far, 353.338f, 0.01f);
    // The expected depths grow with the square of the index: near + (far - near) * (i / 3)^2. For
    // i = 1 that is 0.1 + 353.238 / 9 = 39.35, and for i = 2 it is 0.1 + 353.238 * 4 / 9 = 157.1.
    // Three cascades need four depths, as neighbours share one.
    const std::vector<float> s = ShadowRenderer::splitDepthsFor(0.1f, far, 3);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_FLOAT_EQ(s[0], 0.1f);
    EXPECT_NEAR(s[1], 39.35f, 0.01f);
    EXPECT_NEAR(s[2], 157.1f, 0.05f);
    EXPECT_NEAR(s[3], 353.3f, 0.05f);
}

TEST(ShadowLogicTest, CascadeWindowsMoveInWholeTexels) {
    const glm::vec3 light = glm::normalize(glm::vec3(0.4f, -1.0f, 0.3f));
    // Yaw 0 looks along -z and a positive yaw turns towards +x. The two fits below differ by
    // 0.0005 radians, a turn small enough to expose a window that slides by a fraction of a texel.
    auto fitAt = [&](float yaw) {
        const glm::vec3 f(std::sin(yaw), 0.0f, -std::cos(yaw));
        return ShadowRenderer::fitCascade(f, 60.0f, 16.0f / 9.0f, light, 0.1f, 39.35f, 1024);
    };
    const auto a = fitAt(0.30f), b = fitAt(0.3005f);
    EXPECT_NEAR(a.right - a.left, a.top - a.bottom, 1e-3f) << "a square window";
    // Eight texels of a 1024 map, halved, make a radius of four texel widths.
    EXPECT_FLOAT_EQ(a.minRadius, (a.right - a.left) * 8.0f / 1024.0f * 0.5f);
    // Dividing an edge by the texel size must give a whole number. Otherwise the same world point
    // would fall on a different part of a texel as the camera turns, and shadow edges would
    // shimmer.
    for (float edge : {a.left / a.texel, a.bottom / a.texel, b.left / b.texel, b.bottom / b.texel})
        EXPECT_NEAR(edge, std::round(edge), 1e-3f) << "snapped to the texel grid";
    // The slice's corners all land inside the window (clip x, y in -1..1).
    const glm::vec4 centre = a.matrix * glm::vec4(glm::vec3(std::sin(0.3f), 0, -std::cos(0.3f)) * 20.0f, 1.0f);
    // The tested point is 20 units along the view direction of yaw 0.30, within the slice from 0.1
    // to 39.35, so it must fall inside the clip volume on x, y and z.
    EXPECT_LT(std::fabs(centre.x), 1.0f);
    EXPECT_LT(std::fabs(centre.y), 1.0f);
    EXPECT_GT(centre.z, -1.0f);
    EXPECT_LT(centre.z, 1.0f);
}

TEST(ShadowLogicTest, SunOverheadKeepsTheLookAtDefined) {
    // This light runs parallel to the vertical axis. A look-at built with that axis as its up
    // vector would take a zero cross product and normalise it to NaN, which the loop below would
    // find in the matrix.
    const auto fit = ShadowRenderer::fitCascade({0, 0, -1}, 60.0f, 1.5f, {0, -1, 0}, 0.1f, 39.35f, 512);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(std::isfinite(fit.matrix[c][r]));
    // A camera looking straight down has no right vector of its own.
    const auto down = ShadowRenderer::fitCascade({0, -1, 0}, 60.0f, 1.5f, {0.6f, -0.8f, 0}, 0.1f, 39.35f, 512);
    EXPECT_TRUE(std::isfinite(down.matrix[0][0]));
}

// The far cascades are drawn in turn while the sun holds still; one kept
// from an earlier frame still maps a world point where its depths hold it.
TEST(ShadowLogicTest, FarCascadesInTurnStillMatchTheWorld) {
    ShadowRenderer shadows;
    shadows.initialize(2, 0.1f, FrameView::farPlaneFor(5));
    const glm::vec3 forward(0, 0, -1), light = glm::normalize(glm::vec3(0.4f, -1.0f, 0.3f));
    glm::dvec3 eye(100.0, 40.0, -20.0);
    shadows.updateCascades(forward, 60.0f, 1.5f, light, eye);
    // Bit i of the mask stands for cascade i, so 7 is all three, 3 is cascades 0 and 1, and 5 is
    // cascades 0 and 2.
    EXPECT_EQ(shadows.getDrawnMask(), 7u) << "the first frame draws them all";
    // Taken as a copy, because the next update changes the renderer's own matrices and the test
    // needs those of the first draw.
    const std::vector<glm::mat4> atDraw = shadows.getCascadeMatrices();
    const glm::dvec3 drawnFrom = eye;

    eye += glm::dvec3(0.7, 0.1, -1.3);
    shadows.updateCascades(forward, 60.0f, 1.5f, light, eye);
    const uint32_t mask = shadows.getDrawnMask();
    ASSERT_TRUE(mask == 3u || mask == 5u) << "the nearest and one far cascade: " << mask;
    const size_t keptCascade = mask == 3u ? 2 : 1;
    const glm::dvec3 world(130.0, 20.0, -90.0);
    // The matrices take positions relative to the eye, so a kept cascade has to be adjusted for
    // the eye's movement: the new offset through the new matrix must land where the old offset
    // through the old matrix did. The subtraction is done in double before narrowing to float.
    const glm::vec4 then = atDraw[keptCascade] * glm::vec4(glm::vec3(world - drawnFrom), 1.0f);
    const glm::vec4 now = shadows.getCascadeMatrices()[keptCascade] * glm::vec4(glm::vec3(world - eye), 1.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(now[k], then[k], 1e-4f);
    // A sphere of radius 1000 around the eye would touch any ordinary cascade volume. Its
    // rejection shows that culling against a kept cascade's frustum leaves no casters to draw.
    EXPECT_FALSE(shadows.getCascadeFrustums()[keptCascade].intersectsSphere(glm::vec3(0.0f), 1000.0f))
        << "nothing casts into a kept cascade";
    // Drawn or kept, every cascade is orthographic with w exactly 1: the
    // lighting pass leaves out the divide.
    for (const std::vector<glm::mat4>* set : {&atDraw, &shadows.getCascadeMatrices()})
        for (const glm::mat4& m : *set)
            EXPECT_EQ(glm::vec4(m[0][3], m[1][3], m[2][3], m[3][3]), glm::vec4(0, 0, 0, 1));

    shadows.updateCascades(forward, 60.0f, 1.5f, light, eye);
    // If cascade 2 was kept last time the mask is now 5, and if cascade 1 was kept it is 3.
    EXPECT_EQ(shadows.getDrawnMask(), 1u | (1u << keptCascade)) << "the other far cascade's turn";
    // Only the sign of the light's x changes. A kept map was drawn along the old direction, so
    // none of the far cascades can be reused.
    shadows.updateCascades(forward, 60.0f, 1.5f, glm::normalize(glm::vec3(-0.4f, -1.0f, 0.3f)), eye);
    EXPECT_EQ(shadows.getDrawnMask(), 7u) << "a light that moved redraws them all";
}

// A camera that stands still gets each far cascade drawn once from where it
// stopped, then a far cascade only every kStillInterval frames; moving or
// turning brings back one a frame.
TEST(ShadowLogicTest, AStillCameraRefreshesTheFarCascadesLessOften) {
    ShadowRenderer shadows;
    shadows.initialize(2, 0.1f, FrameView::farPlaneFor(5));
    const glm::vec3 light = glm::normalize(glm::vec3(0.4f, -1.0f, 0.3f));
    glm::vec3 forward(0, 0, -1);
    glm::dvec3 eye(10.0, 40.0, 5.0);
    // Each call advances one frame and tells whether a far cascade was drawn: 6 masks bits 1 and
    // 2. Calling it therefore changes the state that later calls see.
    auto farDrawn = [&] {
        shadows.updateCascades(forward, 60.0f, 1.5f, light, eye);
        EXPECT_TRUE(shadows.getDrawnMask() & 1u) << "the nearest cascade every frame";
        return (shadows.getDrawnMask() & 6u) != 0;
    };
    farDrawn();
    eye.x += 1.0;
    EXPECT_TRUE(farDrawn()) << "moving";
    std::vector<bool> still;
    for (uint32_t i = 0; i < 3 * ShadowRenderer::kStillInterval; ++i)
        still.push_back(farDrawn());
    EXPECT_TRUE(still[0] && still[1]) << "both far cascades from where the camera stopped";
    size_t drawn = 0;
    // The first two still frames are checked above and left out here, so the remaining 3 *
    // kStillInterval - 2 frames must hold exactly three refreshes.
    for (size_t i = 2; i < still.size(); ++i)
        drawn += still[i] ? 1 : 0;
    EXPECT_EQ(drawn, 3u) << "one in every " << ShadowRenderer::kStillInterval << " frames";
    forward = glm::normalize(glm::vec3(0.1f, 0.0f, -1.0f));
    EXPECT_TRUE(farDrawn()) << "turning";
    EXPECT_TRUE(farDrawn()) << "the first still frame";
}

TEST(RendererLogicTest, DispatchAndTargetSizes) {
    // One group covers 8 by 8 pixels and partial groups round up: 900 / 8 = 112.5 gives 113.
    // Rounding down would leave the last 4 rows without a group.
    const auto g = TiledLighting::dispatchSize(1600, 900);
    EXPECT_EQ(g.x, 200u);
    EXPECT_EQ(g.y, 113u);
    EXPECT_EQ(g.z, 1u);
    const auto h = TiledLighting::dispatchSize(1366, 768);
    EXPECT_EQ(h.x, 171u);
    EXPECT_EQ(h.y, 96u);
    // The counts follow the base-2 logarithm of the larger side, rounded up: 1600 lies between
    // 2^10 and 2^11 and gives 11, while 1024 is exactly 2^10 and gives 10, one level short of a
    // full chain down to a single pixel.
    EXPECT_EQ(DiffuseBuffer::mipCount(1600, 900), 11u);
    EXPECT_EQ(DiffuseBuffer::mipCount(1024, 768), 10u);
    EXPECT_EQ(DiffuseBuffer::mipCount(800, 450), 10u) << "the bloom targets of 1600 by 900";
    float pw[2];
    // The result is 2 / 1600 and 2 / 900, which is one texel of a target half the window's size.
    BloomEffect::pixelWidth(1600, 900, pw);
    EXPECT_FLOAT_EQ(pw[0], 0.00125f);
    EXPECT_FLOAT_EQ(pw[1], 0.0022222222f);
}

namespace {
// Gives each test an empty data folder and a config that points to it, so saving and loading
// effects never touches real settings.
class EffectsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("vorrick_effects_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Data");
        config.searchFolders = {toWide(folder.string())};
        config.fallbackDirectory = toWide(folder.string());
        EngineGlobals::getInstance()->gameConfig = &config;
    }
    void TearDown() override {
        // The config is a member of this fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        EngineGlobals::getInstance()->gameConfig = nullptr;
        std::filesystem::remove_all(folder);
    }
    std::string readFile() {
        // Binary mode keeps the carriage returns and the signature bytes as they are on disk. A
        // missing file reads as an empty string.
        std::ifstream in(folder / "Data/effects.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeFile(const std::string& text) { std::ofstream(folder / "Data/effects.txt", std::ios::binary) << text; }
    std::filesystem::path folder;
    GameConfig config{GameConfig::DefaultsOnly{}};
};
}  // namespace

TEST_F(EffectsFileTest, DefaultsAreWrittenByteForByte) {
    Renderer renderer;
    renderer.saveEffects();
    EXPECT_EQ(readFile(),
              "\xEF\xBB\xBF\r\nEffects\r\n{\r\n"
              "\r\n\tGeneral\r\n\t{\r\n\t\temissiveIntensity = 1\r\n\t}\r\n"
              "\r\n\tBloom\r\n\t{\r\n\t\tbloomThreshold = 0.247\r\n\t\tblurRadius = 0.47\r\n"
              "\t\tbloomStrength = 0.94\r\n\t\tbloomSaturation = 0.5\r\n\t}\r\n}\r\n");
    // What was written reads back, with or without the signature.
    Renderer again;
    // These values are moved off their defaults first, so a load that did nothing would be
    // noticed.
    again.emissiveIntensity = 5.0f;
    again.getBloom().threshold = 0.0f;
    again.loadEffects();
    EXPECT_FLOAT_EQ(again.emissiveIntensity, 1.0f);
    EXPECT_FLOAT_EQ(again.getBloom().threshold, 0.247f);
    // Drops the three signature bytes EF BB BF. The read finishes before writeFile opens and
    // truncates the same file.
    writeFile(readFile().substr(3));
    again.getBloom().strength = 0.0f;
    again.loadEffects();
    EXPECT_FLOAT_EQ(again.getBloom().strength, 0.94f);
}

TEST_F(EffectsFileTest, PartialFileKeepsTheOtherDefaults) {
    // Plain line feeds and no signature here, unlike the saved form. The capitalised key comes
    // second, so a reader that ignored case would end at 7.
    writeFile("Effects\n{\n\tGeneral\n\t{\n\t\temissiveIntensity = 2\n\t\tEmissiveIntensity = 7\n\t}\n}\n");
    Renderer renderer;
    renderer.loadEffects();
    EXPECT_FLOAT_EQ(renderer.emissiveIntensity, 2.0f) << "the capitalised key is ignored";
    EXPECT_FLOAT_EQ(renderer.getBloom().threshold, 0.247f);
    EXPECT_FLOAT_EQ(renderer.getBloom().blurRadius, 0.47f);
    EXPECT_FLOAT_EQ(renderer.getBloom().saturation, 0.5f);
    std::filesystem::remove(folder / "Data/effects.txt");
    renderer.loadEffects();  // missing: nothing changes
    EXPECT_FLOAT_EQ(renderer.emissiveIntensity, 2.0f);
}

TEST(LightManagerTest, RemoveDeletesOnlyWhatItFinds) {
    LightManager lights;
    PointLight* a = lights.addPointLight();
    PointLight* b = lights.addPointLightAt({1, 2, 3}, 5.0f, {1, 0, 0}, 2.0f);
    PointLight* c = lights.addPointLight();
    // A successful removal also deletes the light, so b must not be used afterwards.
    EXPECT_TRUE(lights.removePointLight(b));
    EXPECT_EQ(lights.getPointLights(), (std::vector<PointLight*>{a, c})) << "order kept";
    // This light lives on the stack. Deleting it would be undefined behaviour, so removal must
    // first find the pointer in the list.
    PointLight stranger;
    EXPECT_FALSE(lights.removePointLight(&stranger)) << "not ours: not deleted";
    EXPECT_FALSE(lights.removePointLight(nullptr));
    EXPECT_EQ(lights.getPointLights().size(), 2u);

    DirectionalLight* sun = lights.addDirectionalLight();
    DirectionalLight* moon = lights.addDirectionalLight();
    EXPECT_FLOAT_EQ(sun->direction.x, 0.70710677f);
    EXPECT_FLOAT_EQ(sun->intensity, 0.5f);
    lights.makePrimaryDirectionalLight(moon);
    EXPECT_EQ(lights.getDirectionalLights().front(), moon);
    lights.makePrimaryDirectionalLight(moon);
    EXPECT_EQ(lights.getDirectionalLights().front(), moon) << "already first: no change";
}

TEST(LightManagerTest, PlacedLightSitsOffTheSurfaceWithAColourInRange) {
    LightManager lights;
    lights.placeLightAtHit(false, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(lights.getPointLights().empty());
    for (int i = 0; i < 20; ++i)
        lights.placeLightAtHit(true, {10, 5, -3}, {0, 1, 0});
    const PointLight* l = lights.getPointLights().front();
    // The light sits two units along the surface normal: y goes from 5 to 7. Small whole numbers
    // are exact in floating point, so plain equality works.
    EXPECT_EQ(l->position, glm::dvec3(10, 7, -3));
    EXPECT_EQ(l->radius, 20.0f);
    EXPECT_EQ(l->intensity, 1.0f);
    for (const PointLight* p : lights.getPointLights())
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(p->color[k], 0.0f);
            EXPECT_LE(p->color[k], 1.0f);
        }
}

TEST(LineRendererTest, CullingByFrustumAndDistance) {
    BaseCamera camera;
    camera.position = {100, 50, 100};
    camera.setProjection(glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f));
    camera.update();  // looking along -z
    EngineGlobals::getInstance()->camera = &camera;
    LineRenderer lines;
    const glm::dvec3 c = camera.position;
    // The left plane of a 60 degree square frustum through the camera:
    // inward normal (cos 30, 0, -sin 30) while looking along -z.
    const glm::dvec3 outward(-std::cos(glm::radians(30.0)), 0, std::sin(glm::radians(30.0)));
    const glm::dvec3 onPlane = glm::dvec3(-std::sin(glm::radians(30.0)), 0, -std::cos(glm::radians(30.0))) * 20.0;
    // onPlane is 20 units along the left plane and outward is perpendicular to it, so the factor
    // is exactly the distance outside. Both ends coincide, which leaves that one plane to decide:
    // 3.1 is culled and 2.9 is kept.
    lines.addLine(c + onPlane + outward * 3.1, c + onPlane + outward * 3.1);
    EXPECT_TRUE(lines.queued().empty()) << "3 or more units outside one plane";
    lines.addLine(c + onPlane + outward * 2.9, c + onPlane + outward * 2.9);
    EXPECT_EQ(lines.queued().size(), 2u);

    lines.maxLineDistance = 15.0f;
    // Only the start point counts for distance. This line ends 1 unit away yet is refused for
    // starting at 15, while the next ends 80 away and is accepted for starting at 14.9.
    lines.addLine(c + glm::dvec3(0, 0, -15), c + glm::dvec3(0, 0, -1));
    EXPECT_EQ(lines.queued().size(), 2u) << "starting 15 units away";
    lines.addLine(c + glm::dvec3(0, 0, -14.9), c + glm::dvec3(0, 0, -80));
    EXPECT_EQ(lines.queued().size(), 4u) << "14.9 units, whatever the end";
    EXPECT_NEAR(lines.queued()[2].z, -14.9f, 1e-4f) << "stored relative to the camera";
    // The camera is a local variable, so the global pointer must not outlive this test.
    EngineGlobals::getInstance()->camera = nullptr;
}

TEST(LineRendererTest, TenSegmentsDrawTwentyVerticesOnce) {
    LineRenderer lines;
    for (int i = 0; i < 10; ++i)
        lines.addLine({double(i), 0, -5}, {double(i), 1, -5});
    // Ten lines give two vertices each. Drawing also empties the queue, so lines have to be added
    // again for each frame.
    EXPECT_EQ(lines.draw(), 20u);
    EXPECT_EQ(lines.draw(), 0u) << "the next frame without segments draws nothing";
}
