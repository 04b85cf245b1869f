#include "BlendFixtures.h"
#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "models/AnimatedMesh.h"
#include "models/AnimatedModel.h"
#include "models/BlendTree.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "core/StringUtils.h"
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {
std::string fixture(const std::string& name) {
    return std::string(VORRICK_SOURCE_DIR) + "/tests/models/fixtures/" + name;
}
}  // namespace

TEST(AnimatedModelDefinition, TexturesClipsEventsAndTheTree) {
    LogCapture log;
    TestClock clock;
    ContentManager content;
    TempFolder folder;
    std::string tex = (folder.path / "skin.tga").string();
    std::ofstream(tex) << "x";
    AnimatedModel model(fixture("quad_skinned.fbx"), &content);
    ASSERT_TRUE(model.isValid());
    EXPECT_EQ(model.getSkinningMatrices().size(), 2u);
    // The clip from a file of its own: the content manager keys assets by path alone.
    std::string clip = (folder.path / "wave.fbx").string();
    std::filesystem::copy_file(fixture("quad_skinned.fbx"), clip);
    DataFile file;
    ASSERT_TRUE(file.loadFromString(
        "AnimationData\n{\n\tscale = 2\n\tOffset = <0, 1, 0>\n\tDiffuse\n\t{\n\t\tBody = \"" + tex + "\"\n\t\t1 = \"" +
        tex + "\"\n\t\tBody\n\t\t{\n\t\t\t1 = \"" + tex + "\"\n\t\t\ta1 = \"" + tex +
        "\"\n\t\t}\n\t}\n\tAnimations\n\t{\n\t\tWave\n\t\t{\n\t\t\tpath = \"" + clip +
        "\"\n\t\t\tFrameEvents\n\t\t\t{\n\t\t\t\t12 = \"step\"\n\t\t\t\tx = \"odd\"\n\t\t\t}\n\t\t}\n\t}\n"
        "\tBlendTree\n\t{\n\t\troot = \"wave\"\n\t\tNodes\n\t\t{\n\t\t\tBlendLeaf\n\t\t\t{\n"
        "\t\t\t\tname = \"wave\"\n\t\t\t\tanimation = \"Wave\"\n\t\t\t\tloop = 0\n\t\t\t}\n\t\t}\n\t}\n}\n"));
    model.loadDefinition(*file.root);
    EXPECT_FLOAT_EQ(model.scale, 2.0f);
    EXPECT_EQ(model.getOffset(), glm::vec3(0, 1, 0));
    EXPECT_EQ(model.getSubmeshValueCount(L"Body"), 2);  // slots 0 and 1; "a1" ignored
    EXPECT_EQ(model.getSubmeshValue(L"Body", 1), 0u);
    EXPECT_EQ(model.getSubmeshValue(L"Body", 2), UINT32_MAX);
    EXPECT_EQ(model.addTexture(toWide(tex), 0, 0, L"1"), -1);  // submesh index equal to the count
    ASSERT_EQ(model.getFrameEvents().size(), 2u);
    EXPECT_EQ(model.getFrameEvents()[0].frame, 12);
    EXPECT_EQ(model.getFrameEvents()[1].frame, 0);
    EXPECT_TRUE(log.contains(L"has no animation named Idle!"));
    EXPECT_TRUE(model.getCurrentAnimationName().empty());
    EXPECT_FALSE(model.isSubmeshVisible(-1));
    EXPECT_FALSE(model.isSubmeshVisible(1));
    EXPECT_TRUE(model.isSubmeshVisible(0));

    // The leaf rotates Spine 81 degrees about z by the last key (its
    // translation is not keyed, so 0): a vertex weighted fully to Spine
    // (control point 4 at (2, 0, 0), bound one unit below Spine's bind
    // position) lands at the rotated (2, -1, 0).
    clock.at(1.0);
    model.update();
    const AnimatedMesh& mesh = *model.getMesh();
    const glm::mat4& spine = model.getSkinningMatrices()[1];
    glm::vec4 moved = spine * glm::vec4(mesh.vertices[4].position, 1.0f);
    float angle = glm::radians(81.0f);
    EXPECT_NEAR(moved.x, 2.0f * std::cos(angle) + std::sin(angle), 1e-4f);
    EXPECT_NEAR(moved.y, 2.0f * std::sin(angle) - std::cos(angle), 1e-4f);
    EXPECT_EQ(model.getSkinningMatrices()[0], glm::mat4(1.0f));  // Hips has no keys

    // Attachment: the offset of one unit up; the bone's own translation is 0.
    glm::dvec3 p(0.0);
    glm::quat q(1, 0, 0, 0);
    float s = 1.0f;
    ASSERT_TRUE(model.getAttachmentTransform(1, p, q, s));
    EXPECT_NEAR(p.y, 1.0, 1e-5);
    EXPECT_NEAR(std::abs(glm::dot(q, model.getLocalTransforms()[1].rotation)), 1.0f, 1e-5f);  // the bone's turn
}

TEST(AnimatedModelPlayback, MissingClipsAndZeroLengthClipsAreHarmless) {
    LogCapture log;
    TestClock clock;
    ContentManager content;
    AnimatedModel model(fixture("quad_skinned.fbx"), &content);
    ASSERT_TRUE(model.isValid());
    Animation still;
    still.setChannelCount(2);
    still.setName(L"Still");
    model.getMesh()->addAnimation(L"Still", &still);
    model.playAnimation(L"Still");
    int calls = 0;
    model.addFrameCallback(L"Still", 0, [&](const std::wstring&, int32_t) { ++calls; });
    for (double t : {0.5, 1.0, 2.0}) {
        clock.at(t);
        model.update();
        EXPECT_EQ(model.getCurrentFrame(), 0);
    }
    model.playAnimationOnce(L"Still", L"Gone", 0.1f);
    EXPECT_EQ(log.count(L"has no animation named Gone!"), 1);
    EXPECT_EQ(model.getCurrentAnimationName(), L"Still");
    model.playAnimation(L"Nope");
    EXPECT_EQ(model.getCurrentAnimationName(), L"Still");

    AnimatedModel missing(fixture("none.fbx"), &content);
    EXPECT_FALSE(missing.isValid());
    EXPECT_TRUE(log.contains(L"failed to load"));
    EXPECT_EQ(missing.getSubmeshValue(L"Body", 0), UINT32_MAX);
    glm::dvec3 p(0.0);
    glm::quat q(1, 0, 0, 0);
    float s = 1;
    EXPECT_FALSE(missing.getAttachmentTransform(0, p, q, s));
}
