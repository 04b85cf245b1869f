// The shipped character standing on the shipped generator's terrain, posed
// by its idle clip and drawn through the game's model renderers at
// 1280x720 on the headless device; the picture is kept as an artefact and
// checked by its properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "GeneratedWorld.h"
#include "HeadlessSceneFixture.h"
#include "PngWriter.h"
#include "app/session/ObjectModelRenderers.h"
#include "app/session/TerrainRenderer.h"
#include "core/DataFile.h"
#include "core/Timer.h"
#include "gameplay/GameObject.h"
#include "models/AnimatedModel.h"
#include "render/BaseCamera.h"
#include "render/Renderer.h"

namespace {
// Renders three frames with a hand-driven clock: the idle pose at 0.5 s, the pose at 1.0 s, and
// the same scene with the character hidden. Comparing the first with the third gives the
// character's pixels and their bounding box, and comparing the first with the second shows how
// much the clip moved. The box is then held against points projected through the same camera, so
// the checks need no stored reference picture.
constexpr uint32_t kSceneWidth = 1280, kSceneHeight = 720;

// A game object that stands where the test puts it.
struct StandingObject : GameObject {
    glm::dvec3 at{0.0};
    glm::dvec3 getPosition(bool) const override { return at; }
};

// Holds raw pointers and a reference, so the models and the objects in the group must outlive the
// drawing. Clearing shown drops the character while the rest of the scene still renders.
struct ObjectsHook : IWorldRenderable {
    ObjectModelRenderers& models;
    std::vector<GameObject*> group;
    bool shown = true;
    explicit ObjectsHook(ObjectModelRenderers& m) : models(m) {}
    void draw(const glm::mat4&, const glm::mat4&) override {
        if (shown)
            models.renderAnimated(group, false);
    }
};
}  // namespace

class CharacterRenderTest : public HeadlessSceneFixture {
protected:
    CharacterRenderTest() : HeadlessSceneFixture(kSceneWidth, kSceneHeight, "vorrick_character_") {}
};

TEST_F(CharacterRenderTest, AnAnimatedCharacterStandsOnTheTerrain) {
    // The clock reads this variable through the lambda at 1000 ticks a second, so time moves only
    // when the test changes it.
    int64_t ticks = 0;
    Timer clock([&ticks] { return ticks; }, 1000);
    clock.start();
    // The destructor clears the global timer even when an ASSERT leaves the test early. It is
    // declared after the clock, so it runs while the clock still exists.
    struct Published {
        explicit Published(Timer* t) { EngineGlobals::getInstance()->timer = t; }
        ~Published() { EngineGlobals::getInstance()->timer = nullptr; }
    } published(&clock);

    MaterialSystem materials(arrays);
    materials.load();
    GeneratedWorld world(materials, config);
    const double x = GeneratedWorld::kX, z = GeneratedWorld::kZ;
    // The ground under the character: the highest solid the terrain reports.
    const double ground = world.surface;

    Renderer renderer;
    ASSERT_EQ(renderer.Initialize(sceneView()), 0);
    DirectionalLight* sun = renderer.getLightManager().addDirectionalLight();
    sun->direction = glm::normalize(glm::vec3(0.5f, -0.7f, -0.5f));
    sun->intensity = 0.9f;
    renderer.getLightManager().ambientIntensity = 0.35f;
    TerrainRenderer terrainRenderer(*world.terrain, renderer, &materials);
    renderer.addRenderable(&terrainRenderer);
    ObjectModelRenderers models(renderer);
    ASSERT_TRUE(models.initialize()) << (errors.empty() ? "" : errors.front());
    ObjectsHook hook(models);
    renderer.addRenderable(&hook);

    AnimatedModel seedling("Models/Characters/seedling.fbx", content);
    ASSERT_TRUE(seedling.isValid());
    DataFile definition;
    ASSERT_TRUE(
        definition.loadFromString("SeedModel\n{\n\tAnimations\n\t{\n\t\tIdle\n\t\t{\n\t\t\tpath = "
                                  "\"Models/Characters/Animations/Idle.fbx\"\n\t\t}\n\t}\n}\n"));
    seedling.loadDefinition(*definition.root);
    ASSERT_EQ(seedling.getCurrentAnimationName(), L"Idle") << (errors.empty() ? "" : errors.front());
    StandingObject character;
    character.model = &seedling;
    character.at = {x, ground, z};
    hook.group = {&character};

    BaseCamera camera;
    camera.setProjection(renderer.getView().projection);
    camera.position = {x + 0.4, ground + 1.4, z + 3.2};
    // Looking down at the character's middle.
    camera.pitch = 0.15f;
    // The camera stands 0.4 aside and 3.2 away, and atan(0.4 / 3.2) is about 0.124, so this yaw
    // turns it back to the character. Moving the camera means working out both angles again.
    camera.setYaw(-0.124f);
    camera.update();
    EngineGlobals::getInstance()->camera = &camera;

    auto frame = [&](double seconds) {
        // The tick value must be set before clock.tick() reads it, and the model is posed after
        // that: 0.5 s becomes tick 500.
        ticks = int64_t(seconds * 1000.0);
        clock.tick();
        seedling.update();
        return settledFrame(renderer, camera);
    };
    const std::vector<uint8_t> standing = frame(0.5);
    ASSERT_EQ(standing.size(), size_t(kSceneWidth) * kSceneHeight * 4);
    std::filesystem::create_directories(VORRICK_ARTEFACT_DIR);
    EXPECT_TRUE(writePng(VORRICK_ARTEFACT_DIR "/character_1280x720.png", standing, kSceneWidth, kSceneHeight));
    const std::vector<uint8_t> later = frame(1.0);
    hook.shown = false;
    const std::vector<uint8_t> empty = frame(1.0);

    auto differs = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i) {
        // Sums the red, green and blue differences and ignores alpha. A total of 24 still counts
        // as equal, which leaves room for slight shading noise.
        return std::abs(int(a[i]) - b[i]) + std::abs(int(a[i + 1]) - b[i + 1]) + std::abs(int(a[i + 2]) - b[i + 2]) >
               24;
    };
    // Where the character is: what differs from the picture without it.
    uint32_t top = kSceneHeight, bottom = 0, left = kSceneWidth, right = 0;
    size_t covered = 0, moved = 0;
    for (uint32_t y = 0; y < kSceneHeight; ++y)
        for (uint32_t xx = 0; xx < kSceneWidth; ++xx) {
            const size_t i = (size_t(y) * kSceneWidth + xx) * 4;
            // Counted before the coverage test below, so changes outside the silhouette count too;
            // that gives the later comparison of moved with covered its meaning.
            if (differs(standing, later, i))
                ++moved;
            if (!differs(standing, empty, i))
                continue;
            ++covered;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, xx), right = std::max(right, xx);
        }
    // Must stop the test here: with no covered pixel, bottom - top would wrap around as unsigned.
    ASSERT_GT(covered, 2000u) << "the character shows";
    auto project = [&](const glm::dvec3& p) {
        // The camera position is subtracted in double before narrowing to float, which keeps
        // precision at coordinates in the thousands. Screen y is flipped, so clip y / w of 1 lands
        // on row 0 and -1 on row 720.
        glm::vec4 clip =
            renderer.getView().projection * camera.viewMatrix * glm::vec4(glm::vec3(p - camera.position), 1);
        return glm::vec2((clip.x / clip.w * 0.5f + 0.5f) * kSceneWidth, (0.5f - clip.y / clip.w * 0.5f) * kSceneHeight);
    };
    const glm::vec2 feet = project({x, ground, z}), head = project({x, ground + 1.77, z});
    const float height = feet.y - head.y;
    EXPECT_NEAR(float(bottom - top), height, height * 0.15f) << "as tall as the skeleton's rest pose";
    EXPECT_NEAR(float(bottom), feet.y, height * 0.12f) << "feet on the ground";
    EXPECT_NEAR((left + right) * 0.5f, feet.x, height * 0.15f);
    EXPECT_LT(float(right - left), height * 0.6f) << "upright, arms down";
    EXPECT_GT(moved, 30u) << "the idle clip moves the body between the two frames";
    EXPECT_LT(moved, covered) << "only the body moves";
    // Below the feet the terrain goes on (not sky): the character stands on it.
    const size_t below =
        (size_t(std::min<uint32_t>(bottom + 6, kSceneHeight - 1)) * kSceneWidth + uint32_t(feet.x)) * 4;
    // Counts as sky only when blue exceeds red by more than 15 and is also above 170. The row is
    // clamped to 719 so the index stays inside the picture.
    EXPECT_FALSE(standing[below + 2] > standing[below] + 15 && standing[below + 2] > 170) << "ground under the feet";
    EXPECT_TRUE(errors.empty()) << errors.front();
}
