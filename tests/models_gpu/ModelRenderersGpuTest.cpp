/*
 * Draws static and skinned models through whole renderer frames on the GPU and judges them by the
 * colour of single pixels, by draw counters and by the collected errors. A test builds
 * ModelInstance records and hands frame() a lambda that renders them; the hook registered in SetUp
 * runs it when the renderer draws the world. pixelOf turns world points into pixels, and isSky
 * tells whether anything covered them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "models/AnimatedMesh.h"
#include "models/AnimatedModel.h"
#include "models/AnimatedModelRenderer.h"
#include "models/Model.h"
#include "models/ModelRenderer.h"
#include "render/DirectionalLight.h"
#include "render/IWorldRenderable.h"
#include "support_gpu/FrameGpuTest.h"

namespace {

// A unit cube about the origin, faces wound as modelling tools write them.
const char* kCube =
    "o cube\n"
    "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
    "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 -1\nvn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\n"
    "f 5/1/1 6/2/1 7/3/1\nf 5/1/1 7/3/1 8/4/1\n"
    "f 2/1/2 1/2/2 4/3/2\nf 2/1/2 4/3/2 3/4/2\n"
    "f 6/1/3 2/2/3 3/3/3\nf 6/1/3 3/3/3 7/4/3\n"
    "f 1/1/4 5/2/4 8/3/4\nf 1/1/4 8/3/4 4/4/4\n"
    "f 8/1/5 7/2/5 3/3/5\nf 8/1/5 3/3/5 4/4/5\n"
    "f 1/1/6 2/2/6 6/3/6\nf 1/1/6 6/3/6 5/4/6\n";

// Lets each test supply its drawing code while one object stays registered with the renderer. A
// body must be set before a frame, since calling an empty std::function throws.
struct DrawHook : IWorldRenderable {
    std::function<void()> body, shadowBody;
    void draw(const glm::mat4&, const glm::mat4&) override { body(); }
    void drawShadow(const glm::mat4&) override {
        if (shadowBody)
            shadowBody();
    }
};

// A skinned model whose bone palette the test sets by hand.
struct PosedModel : AnimatedModel {
    using AnimatedModel::AnimatedModel;
    void pose(size_t bone, const glm::mat4& m) { skinningMatrices.at(bone) = m; }
};

// A renderer frame with the ambient light at full strength, so that albedo
// shows in the picture.
class ModelRenderersGpuTest : public FrameGpuTest {
protected:
    void SetUp() override {
        FrameGpuTest::SetUp();
        // An ASSERT in the base SetUp returns only from that function, so its failure has to be
        // checked here before the renderer is started.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(startRenderer());
        renderer->getLightManager().ambientIntensity = 1.0f;
        renderer->addRenderable(&hook);
        staticModels = std::make_unique<ModelRenderer>(*renderer);
        animatedModels = std::make_unique<AnimatedModelRenderer>(*renderer);
        ASSERT_TRUE(staticModels->initialize()) << (errors.empty() ? "" : errors.front());
        ASSERT_TRUE(animatedModels->initialize()) << (errors.empty() ? "" : errors.front());
        write("cube.obj", kCube);
        std::filesystem::copy_file(VORRICK_SOURCE_DIR "/tests/models/fixtures/quad_skinned.fbx",
                                   folder / "quad_skinned.fbx");
    }
    void TearDown() override {
        // Both model renderers were constructed on *renderer, so they are released before the base
        // class tears down.
        animatedModels.reset();
        staticModels.reset();
        FrameGpuTest::TearDown();
    }

    // Both callbacks are replaced on each call, so leaving out shadows also clears those of the
    // frame before. They stay in the hook afterwards, so nothing may render once the locals they
    // capture are gone.
    void frame(std::function<void()> body, std::function<void()> shadows = {}) {
        hook.body = std::move(body);
        hook.shadowBody = std::move(shadows);
        renderer->Render(&camera);
    }
    // Each channel may be off by 0.02, about five steps of an 8-bit channel, so a model coloured
    // that closely to the clear colour would pass for sky.
    bool isSky(glm::ivec2 at) {
        glm::vec3 c = lit(at);
        return std::abs(c.r - Renderer::kClearColor[0]) < 0.02f && std::abs(c.g - Renderer::kClearColor[1]) < 0.02f &&
               std::abs(c.b - Renderer::kClearColor[2]) < 0.02f;
    }
    // The radius covers a unit cube, whose half diagonal is 0.866. Larger or off-centre models
    // need their own sphere. The model must outlive the instance, which only points at it.
    ModelInstance instanceOf(IObjectModel& model, const glm::dvec3& at) {
        ModelInstance i;
        i.model = &model;
        i.position = at;
        i.boundingSphere = glm::vec4(0, 0, 0, 0.9f);
        return i;
    }

    DrawHook hook;
    std::unique_ptr<ModelRenderer> staticModels;
    std::unique_ptr<AnimatedModelRenderer> animatedModels;
};

TEST_F(ModelRenderersGpuTest, InstancedCubesLandWhereTheirRecordsPutThem) {
    Model cube("cube.obj", content);
    ASSERT_TRUE(cube.isValid());
    // Three cubes in a row and one behind the camera (culled, not drawn).
    std::vector<ModelInstance> group = {instanceOf(cube, {-2, 0, -8}), instanceOf(cube, {0, 0, -8}),
                                        instanceOf(cube, {2, 0, -8}), instanceOf(cube, {0, 0, 8})};
    // With an edge of 2 this cube spans x 1 to 3 and y -1 to 1, with its front at z -7; the others
    // reach only 0.5 from their centres and have their fronts at z -7.5.
    group[2].scale = 2.0f;
    frame([&] { staticModels->render(group); });
    EXPECT_EQ(staticModels->drawCalls, 1u) << "one instanced draw for the batch";
    EXPECT_EQ(staticModels->instancesDrawn, 3u);
    for (float x : {-2.0f, 0.0f, 2.0f})
        EXPECT_FALSE(isSky(pixelOf({x, 0, -7.5f}))) << "a cube at x " << x;
    EXPECT_FALSE(isSky(pixelOf({2.8f, 0.8f, -7.0f}))) << "the scaled cube's corner";
    EXPECT_FALSE(isSky(pixelOf({-2.0f, 0, -7.5f})));
    EXPECT_TRUE(isSky(pixelOf({-1.0f, 0, -7.5f}))) << "between the cubes";
    EXPECT_TRUE(isSky(pixelOf({-2.0f, 0.8f, -7.5f}))) << "above the unscaled cube";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A cube above a wide floor under a high sun: the cube's instance reaches
// the cascades through its mask and shades the floor below it.
TEST_F(ModelRenderersGpuTest, InstancesCastIntoTheCascadesTheirMaskNames) {
    ASSERT_TRUE(renderer->getShadowRenderer().enabled);
    Model cube("cube.obj", content);
    ASSERT_TRUE(cube.isValid());
    DirectionalLight* sun = renderer->getLightManager().addDirectionalLight();
    sun->direction = glm::normalize(glm::vec3(0.2f, -1.0f, 0.1f));
    sun->intensity = 1.0f;
    renderer->getLightManager().ambientIntensity = 0.2f;
    std::vector<ModelInstance> group = {instanceOf(cube, {0, -6, -10}), instanceOf(cube, {0, -1, -10})};
    // Scaled by 8 about y -6, the first cube spans y -10 to -2, and its top is the floor. Its half
    // diagonal is 8 * 0.866 = 6.93, so the radius becomes 7.
    group[0].scale = 8.0f;
    group[0].boundingSphere.w = 7.0f;
    // Going back towards the sun from the first point, y rises 0.5 to the cube's underside at -1.5
    // while x moves only to -0.1 and z to -9.85, well inside the cube. From the second, x is still
    // 2.2 at the height of the cube's top, far beyond its side at 0.5.
    const glm::ivec2 under = pixelOf({0.0f, -2.0f, -9.8f}), aside = pixelOf({2.5f, -2.0f, -9.8f});
    auto draw = [&] { frame([&] { staticModels->render(group); }, [&] { staticModels->renderShadows(group); }); };
    renderer->getShadowRenderer().shadowIntensity = 0.0f;
    draw();
    const glm::vec3 plainUnder = lit(under), plainAside = lit(aside);
    renderer->getShadowRenderer().shadowIntensity = 1.0f;
    staticModels->drawCalls = staticModels->instancesDrawn = 0;
    draw();
    EXPECT_EQ(staticModels->drawCalls, 2u) << "one draw for the picture, one for all cascades";
    EXPECT_LT(lit(under).g, plainUnder.g * 0.7f) << "shaded under the cube";
    EXPECT_NEAR(lit(aside).g, plainAside.g, plainAside.g * 0.05f) << "lit beside it";
    // Casting nothing: a group whose first object casts no shadow.
    group[0].castsShadows = false;
    staticModels->drawCalls = 0;
    draw();
    // Only the picture's draw is left, although the second instance was not changed: the first one
    // decides for the group.
    EXPECT_EQ(staticModels->drawCalls, 1u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The shipped oak with its parts' textures (as its definition names them):
// bark and leaves show their own colours, not the grey of the null slice nor
// the untextured one.
TEST_F(ModelRenderersGpuTest, ANatureModelDrawsWithItsPartsTextures) {
    Model oak("Models/Nature/oak_tree.obj", content);
    ASSERT_TRUE(oak.isValid());
    const std::wstring bark = config.getAssetPath(L"Textures/Nature/bark.tga");
    const std::wstring leaves = config.getAssetPath(L"Textures/Nature/leaves.tga");
    // The return value is the texture's index among those set so far: bark gets 0, leaves 1, and
    // the second use of the leaves gives 1 again instead of a new entry.
    ASSERT_EQ(oak.setTexture(bark, 0, L"trunk"), 0);
    ASSERT_EQ(oak.setTexture(leaves, 0, L"crown"), 1);
    ASSERT_EQ(oak.setTexture(leaves, 0, L"crown_top"), 1);
    oak.buildTextureArrays();
    // Trunk from y -3.5 to -0.5, crown from -0.9 to 1.1, in front of the camera.
    std::vector<ModelInstance> group = {instanceOf(oak, {0, -3.5, -12})};
    // Relative to the instance's position: the sphere reaches from 0.4 below it to 5.6 above, and
    // the crown's top at y 1.1 is 4.6 above.
    group[0].boundingSphere = glm::vec4(0, 2.6f, 0, 3.0f);
    frame([&] { staticModels->render(group); });
    const glm::vec3 trunk = lit(pixelOf({0.0f, -2.5f, -11.75f}));
    const glm::vec3 crown = lit(pixelOf({0.0f, 0.1f, -10.6f}));
    EXPECT_GT(trunk.r, trunk.b * 1.5f) << "bark is brown";
    EXPECT_GT(trunk.r, trunk.g);
    EXPECT_GT(crown.g, crown.r * 1.5f) << "leaves are green";
    EXPECT_GT(crown.g, crown.b * 1.5f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ModelRenderersGpuTest, SkinnedVerticesFollowARotatedBone) {
    PosedModel quad("quad_skinned.fbx", content);
    ASSERT_TRUE(quad.isValid());
    ASSERT_EQ(quad.getBoneIndex("Spine"), 1);
    std::vector<ModelInstance> group = {instanceOf(quad, {0, -0.5, -5})};
    // The right quad belongs to the second bone; turned a quarter about z
    // it swings up and over to the left of the first quad.
    const glm::vec3 rightQuad{1.8f, 0.0f, -5.0f}, swungQuad{-0.125f, 0.875f, -5.0f};
    frame([&] { animatedModels->render(group, false); });
    EXPECT_FALSE(isSky(pixelOf(rightQuad)));
    EXPECT_TRUE(isSky(pixelOf(swungQuad)));
    // A quarter turn about z takes (x, y) to (-y, x). The model-space point (1.375, 0.125) of the
    // right quad goes to (-0.125, 1.375), and with the instance's y of -0.5 that is swungQuad's
    // (-0.125, 0.875).
    quad.pose(1, glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1)));
    frame([&] { animatedModels->render(group, false); });
    EXPECT_TRUE(isSky(pixelOf(rightQuad)));
    EXPECT_FALSE(isSky(pixelOf(swungQuad)));
    EXPECT_FALSE(isSky(pixelOf({0.15f, 0.0f, -5.0f}))) << "the first bone's quad stays";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A skinned model with diffuse, normal and specular textures gets all three
// arrays, and draws with its diffuse one.
TEST_F(ModelRenderersGpuTest, ASkinnedModelGetsItsDiffuseNormalAndSpecularArrays) {
    PosedModel quad("quad_skinned.fbx", content);
    ASSERT_TRUE(quad.isValid());
    // Each texture kind numbers its own entries, so the first of each returns 0.
    EXPECT_EQ(quad.addTexture(copied(L"Textures/Nature/leaves.tga"), 0, L"0"), 0);
    EXPECT_EQ(quad.addTexture(copied(L"Textures/Nature/bark.tga"), 1, L"0"), 0);
    EXPECT_EQ(quad.addTexture(copied(L"Textures/Nature/stone.tga"), 3, L"0"), 0);
    quad.buildTextureArrays();
    for (int kind : {0, 1, 3}) {
        TextureArray* array = quad.getMesh()->textureArray(kind);
        EXPECT_TRUE(array && array->getSRV()) << "texture kind " << kind;
    }
    std::vector<ModelInstance> group = {instanceOf(quad, {0, -0.5, -5})};
    frame([&] { animatedModels->render(group, false); });
    const glm::vec3 c = lit(pixelOf({1.8f, 0.0f, -5.0f}));
    EXPECT_GT(c.g, c.r * 1.5f) << "the leaves' green, not the palette's beige";
    EXPECT_GT(c.g, c.b * 1.5f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ModelRenderersGpuTest, HeldModeDrawsOverNearerGeometry) {
    Model cube("cube.obj", content);
    PosedModel quad("quad_skinned.fbx", content);
    ASSERT_TRUE(cube.isValid() && quad.isValid());
    // At twice its size the cube has its front at z -2 and its back at -4, both nearer than the
    // quad at -6.
    std::vector<ModelInstance> wall = {instanceOf(cube, {0.5, 0, -3})};
    wall[0].scale = 2.0f;
    std::vector<ModelInstance> held = {instanceOf(quad, {0, -0.5, -6})};
    const glm::ivec2 at = pixelOf({0.5f, 0.0f, -6.0f});
    frame([&] { staticModels->render(wall); });
    const glm::vec3 wallOnly = lit(at);
    for (bool heldMode : {false, true}) {
        frame([&] {
            staticModels->render(wall);
            animatedModels->render(held, heldMode);
        });
        const glm::vec3 c = lit(at);
        // Distance between the two colours over all channels: normal mode may differ by less than
        // 0.005, little more than one 8-bit step, while held mode must exceed 0.02.
        const float difference = glm::length(c - wallOnly);
        if (heldMode)
            EXPECT_GT(difference, 0.02f) << "held: the farther quad shows through the wall";
        else
            EXPECT_LT(difference, 0.005f) << "normal: the wall hides the quad";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
