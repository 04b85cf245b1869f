#include <gtest/gtest.h>

#include <filesystem>

#include "models/ModelInstance.h"
#include "models/ModelLoader.h"
#include "models/MorphDeformManager.h"
#include "models/MorphMesh.h"
#include "models/MorphModel.h"
#include "models/MorphModelRenderer.h"
#include "models/MorphTargets.h"
#include "render/IWorldRenderable.h"
#include "support_gpu/FrameGpuTest.h"

namespace {

// A renderer frame and a morph model of the blend-shape fixture: a triangle
// (0,0,0), (1,0,0), (0,1,0) with targets lifting it by 0.5 ("SmileHalf",
// in-between at 50) and by 1 ("Smile").
class MorphGpuTest : public FrameGpuTest {
protected:
    void SetUp() override {
        FrameGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::copy_file(VORRICK_SOURCE_DIR "/tests/models/fixtures/blend_shape.fbx", folder / "face.fbx");
        ASSERT_NO_FATAL_FAILURE(startRenderer());
        morphs = std::make_unique<MorphModelRenderer>(*renderer);
        ASSERT_TRUE(morphs->initialize());
        ModelLoader loader(content);
        model.reset(static_cast<MorphModel*>(loader.loadMorphModel("face.fbx")));
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->getModelKind(), eModelKindMorph);
        ASSERT_NE(model->getDeformedVertices(), nullptr);
    }
    void TearDown() override {
        model.reset();
        morphs.reset();
        FrameGpuTest::TearDown();
    }

    std::vector<MorphVertex> deformedVertices() {
        StructuredBuffer<MorphVertex>* buffer = model->getDeformedVertices();
        std::vector<MorphVertex> out(buffer->getCount());
        context()->readBuffer(buffer->getBuffer(), 0, uint32_t(out.size() * sizeof(MorphVertex)), out.data());
        return out;
    }

    std::unique_ptr<MorphModelRenderer> morphs;
    std::unique_ptr<MorphModel> model;
};

TEST_F(MorphGpuTest, DeformedPartIsBasePlusWeightedDifferencesAndUnchangedWeightsDispatchNothing) {
    MorphDeformManager& pass = morphs->getDeformManager();
    MorphChannelSet& set = model->getChannelSets()[0];
    set.setWeight(0, 0.75f);  // SmileHalf 0.5 and Smile 0.5
    morphs->deformAll();
    EXPECT_EQ(pass.getDispatchCount(), 1u);
    EXPECT_EQ(pass.getDeformedVertexCount(), 3u);
    const SubmeshMorph& part = *model->getMorphMesh()->parts()[0];
    std::vector<MorphVertex> expected = MorphTargets::deform(part.targetData, 3, {0.0f, 0.5f, 0.5f});
    std::vector<MorphVertex> got = deformedVertices();
    ASSERT_EQ(got.size(), 3u);
    for (size_t v = 0; v < 3; ++v) {
        EXPECT_NEAR(got[v].py, part.targetData[v].py + 0.75f, 1e-5f) << v;
        EXPECT_NEAR(glm::distance(got[v].position(), expected[v].position()), 0.0f, 1e-5f) << v;
        EXPECT_NEAR(glm::distance(got[v].normal(), expected[v].normal()), 0.0f, 1e-5f) << v;
    }

    // Nothing moved: nothing is dispatched and the vertices stay.
    morphs->deformAll();
    EXPECT_EQ(pass.getDispatchCount(), 0u);
    set.setWeight(0, 0.75f);
    morphs->deformAll();
    EXPECT_EQ(pass.getDispatchCount(), 0u);
    EXPECT_NEAR(deformedVertices()[2].py, part.targetData[2].py + 0.75f, 1e-5f);

    set.setWeight(0, 0.0f);
    morphs->deformAll();
    EXPECT_EQ(pass.getDispatchCount(), 1u);
    EXPECT_NEAR(deformedVertices()[2].py, part.targetData[2].py, 1e-5f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The group as the container hands it over, through the renderer's frame.
struct MorphGroupDraw : IWorldRenderable {
    MorphModelRenderer& renderer;
    std::vector<ModelInstance> group;
    bool held = false;
    MorphGroupDraw(MorphModelRenderer& r, std::vector<ModelInstance> g) : renderer(r), group(std::move(g)) {}
    void draw(const glm::mat4&, const glm::mat4&) override {
        renderer.renderMorph(group, held);
        renderer.renderMorphGroup(group, held);
    }
};

TEST_F(MorphGpuTest, DrawnShapeFollowsTheWeights) {
    ModelInstance face;
    face.model = model.get();
    face.position = {-0.5, -1.0, -3.0};
    MorphGroupDraw draw(*morphs, {face});
    renderer->addRenderable(&draw);
    renderer->getLightManager().ambientIntensity = 1.0f;
    renderer->Render(&camera);
    // (0.2, 1.5) lies outside the base triangle and inside the one "Smile" lifts by one.
    const glm::ivec2 lifted = pixelOf(glm::vec3(face.position) + glm::vec3(0.2f, 1.5f, 0.0f));
    const glm::ivec2 base = pixelOf(glm::vec3(face.position) + glm::vec3(0.2f, 0.2f, 0.0f));
    auto drawn = [](const glm::vec3& c) { return c.r > c.b; };  // the sky is blue, the face's colour warm
    EXPECT_TRUE(drawn(lit(base.x, base.y)));
    EXPECT_FALSE(drawn(lit(lifted.x, lifted.y)));
    const uint32_t calls = morphs->drawCalls;
    EXPECT_GT(calls, 0u);

    model->getChannelSets()[0].setWeight(0, 1.0f);
    renderer->Render(&camera);
    EXPECT_TRUE(drawn(lit(lifted.x, lifted.y)));
    EXPECT_FALSE(drawn(lit(base.x, base.y)));

    EXPECT_TRUE(errors.empty()) << errors.front();
    renderer->clearRenderables();
}

// The shipped first-person hands as their definition dresses them, with
// normal and specular arrays beside the diffuse one: every array is built,
// and what is drawn takes the skin of hands_diffuse.png (warm, red far over
// blue) rather than the untextured palette's beige.
TEST_F(MorphGpuTest, TheShippedHandsDrawWithTheirDiffuseTexture) {
    ModelLoader loader(content);
    std::unique_ptr<MorphModel> hands(static_cast<MorphModel*>(loader.loadMorphModel("Models/Hands/hands.fbx")));
    ASSERT_NE(hands, nullptr);
    ASSERT_NE(hands->getMorphMesh(), nullptr);
    EXPECT_EQ(hands->addTexture(copied(L"Models/Hands/hands_diffuse.png"), 0, L"Hands"), 0);
    EXPECT_EQ(hands->addTexture(copied(L"Textures/Nature/bark.tga"), 1, L"Hands"), 0);
    EXPECT_EQ(hands->addTexture(copied(L"Textures/Nature/stone.tga"), 3, L"Hands"), 0);
    hands->buildTextureArrays();
    for (int kind : {0, 1, 3}) {
        TextureArray* array = hands->getMorphMesh()->textureArray(kind);
        EXPECT_TRUE(array && array->getSRV()) << "texture kind " << kind;
    }

    ModelInstance instance;
    instance.model = hands.get();
    instance.position = {0.0, -0.3, -1.6};  // the hands reach along +z from their wrists
    MorphGroupDraw draw(*morphs, {instance});
    renderer->addRenderable(&draw);
    renderer->getLightManager().ambientIntensity = 1.0f;
    renderer->Render(&camera);
    renderer->clearRenderables();
    const std::vector<uint8_t> picture = litPicture();
    glm::vec3 sum(0.0f);
    int drawn = 0;
    for (size_t i = 0; i < size_t(kFrameWidth) * kFrameHeight; ++i) {
        const glm::vec3 c = litPixel(picture, i);
        if (c.r > c.b) {  // not the blue of the sky
            sum += c;
            ++drawn;
        }
    }
    ASSERT_GT(drawn, 200) << "the hands are in view";
    const glm::vec3 mean = sum / float(drawn);
    EXPECT_GT(mean.r, mean.b * 2.2f) << "skin from the texture, not the palette: " << mean.r << " " << mean.g << " "
                                     << mean.b;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
