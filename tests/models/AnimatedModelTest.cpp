#include "BlendFixtures.h"
#include "ModelFixtures.h"
#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "models/AnimatedMesh.h"
#include "models/AnimatedModel.h"
#include "models/BlendTree.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "core/StringUtils.h"
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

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
    // The clip from the mesh's own file: the content manager keeps the mesh
    // and the clip apart by kind.
    std::string clip = fixture("quad_skinned.fbx");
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

namespace {
// The quad with its clip from its own file, and optionally a tree whose
// root is a slot over a leaf of the clip.
void defineQuad(AnimatedModel& model, bool withSlot) {
    DataFile file;
    std::string text = "AnimationData\n{\n\tAnimations\n\t{\n\t\tWave\n\t\t{\n\t\t\tpath = \"" +
                       fixture("quad_skinned.fbx") + "\"\n\t\t}\n\t}\n";
    if (withSlot)
        text +=
            "\tBlendTree\n\t{\n\t\troot = \"FullBody\"\n\t\tNodes\n\t\t{\n\t\t\tBlendSlot\n\t\t\t{\n"
            "\t\t\t\tname = \"FullBody\"\n\t\t\t\tChildren\n\t\t\t\t{\n\t\t\t\t\t0 = \"wave\"\n"
            "\t\t\t\t}\n\t\t\t}\n\t\t\tBlendLeaf\n\t\t\t{\n\t\t\t\tname = \"wave\"\n"
            "\t\t\t\tanimation = \"Wave\"\n\t\t\t}\n\t\t}\n\t}\n";
    ASSERT_TRUE(file.loadFromString(text + "}\n"));
    model.loadDefinition(*file.root);
}
}  // namespace

// A definition without a tree still animates: the clips the object plays
// pose the model (the tree alone would leave it in its bind pose).
TEST(AnimatedModelRig, WithoutATreeThePlayedClipPosesTheModel) {
    LogCapture log;
    TestClock clock;
    ContentManager content;
    AnimatedModel model(fixture("quad_skinned.fbx"), &content);
    ASSERT_TRUE(model.isValid());
    defineQuad(model, false);
    IAnimatedObjectModel& rig = model;
    ASSERT_TRUE(rig.hasClip(L"Wave"));
    EXPECT_NEAR(rig.getClipLength(L"Wave"), 0.3, 0.02);
    rig.playAnimation(L"Wave");
    clock.at(0.2);
    model.update();
    EXPECT_EQ(model.getSkinningMatrices()[0], glm::mat4(1.0f));
    EXPECT_NE(model.getSkinningMatrices()[1], glm::mat4(1.0f)) << "the second bone turns";
    EXPECT_EQ(rig.getBoneIndex("Spine"), 1);
    EXPECT_EQ(rig.getBoneIndex("Tail"), -1);
    glm::dvec3 p(0.0);
    glm::quat q(1, 0, 0, 0);
    float s = 1.0f;
    EXPECT_FALSE(rig.getBoneTransform(2, p, q, s)) << "no third bone (attachments would fall back to bone 0)";
    EXPECT_TRUE(rig.getBoneTransform(1, p, q, s));
    // Parts by name; variants stay what the definition gave while the
    // lists take the chosen pair.
    rig.setMeshPartVisible(L"Body", false);
    EXPECT_FALSE(model.isSubmeshVisible(0));
    rig.setMeshPartVisible(L"Nothing", true);
    EXPECT_FALSE(model.isSubmeshVisible(0));
}

TEST(AnimatedModelRig, SlotsPlayClipsAndCallBack) {
    LogCapture log;
    TestClock clock;
    ContentManager content;
    AnimatedModel model(fixture("quad_skinned.fbx"), &content);
    ASSERT_TRUE(model.isValid());
    defineQuad(model, true);
    IAnimatedObjectModel& rig = model;
    EXPECT_TRUE(rig.hasSlot(L"FullBody"));
    EXPECT_FALSE(rig.hasSlot(L"wave")) << "a leaf is no slot";
    EXPECT_EQ(rig.getSlotClip(L"FullBody"), L"");
    clock.at(1.0);
    rig.playOnSlot(L"FullBody", L"Wave", 0.05);
    EXPECT_EQ(rig.getSlotClip(L"FullBody"), L"Wave");
    clock.at(1.1);
    EXPECT_NEAR(rig.getSlotElapsed(L"FullBody"), 0.1, 1e-4);
    rig.clearSlot(L"FullBody");
    EXPECT_EQ(rig.getSlotClip(L"FullBody"), L"");
    rig.playOnSlot(L"Missing", L"Wave", 0.05);
    rig.playOnSlot(L"FullBody", L"Nope", 0.05);
    EXPECT_EQ(rig.getSlotClip(L"FullBody"), L"");
    EXPECT_TRUE(log.contains(L"has no animation named Nope!"));

    int completed = 0;
    std::vector<std::wstring> passed;
    rig.setSlotAnimation(L"FullBody", L"Wave", 0.0, [&] {
        ++completed;
        return true;
    });
    rig.addSlotCallback(L"FullBody", 0.1, [&](const std::wstring& clip) {
        passed.push_back(clip);
        return true;
    });
    for (double t = 1.1; t < 2.0; t += 1.0 / 60.0) {
        clock.at(t);
        model.update();
    }
    EXPECT_EQ(passed, std::vector<std::wstring>{L"Wave"}) << "the timed callback once, with the clip's name";
    EXPECT_EQ(completed, 1);
}

namespace {
// An object's clips as an animated placeable's definition gives them: its
// resting "Idle" and an "Open" clip (another file of the same skeleton).
void defineCrateClips(AnimatedModel& model) {
    DataFile file;
    std::string text = "AnimationData\n{\n\tAnimations\n\t{\n\t\tIdle\n\t\t{\n\t\t\tpath = \"" +
                       fixture("quad_skinned.fbx") + "\"\n\t\t}\n\t\tOpen\n\t\t{\n\t\t\tpath = \"" +
                       fixture("arm_content_axes.fbx") + "\"\n\t\t}\n\t}\n}\n";
    ASSERT_TRUE(file.loadFromString(text));
    model.loadDefinition(*file.root);
}
float poseDifference(const AnimatedModel& a, const AnimatedModel& b) {
    float most = 0.0f;
    for (size_t m = 0; m < a.getSkinningMatrices().size(); ++m)
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                most = std::max(most, std::abs(a.getSkinningMatrices()[m][c][r] - b.getSkinningMatrices()[m][c][r]));
    return most;
}
}  // namespace

// An object's script plays a clip once with a blend (as the crate's "Open"):
// the model crossfades from the clip it rests in (a transition node), plays
// the clip through, and blends back into its resting clip (a once node).
TEST(AnimatedModelRig, AClipPlayedOnceCrossfadesInAndBackToTheRestingClip) {
    LogCapture log;
    TestClock clock;
    ContentManager content;
    AnimatedModel played(fixture("quad_skinned.fbx"), &content), resting(fixture("quad_skinned.fbx"), &content),
        opening(fixture("quad_skinned.fbx"), &content), settled(fixture("quad_skinned.fbx"), &content);
    for (AnimatedModel* m : {&played, &resting, &opening, &settled}) {
        ASSERT_TRUE(m->isValid());
        defineCrateClips(*m);
    }
    IAnimatedObjectModel& rig = played;
    ASSERT_TRUE(rig.hasClip(L"Open"));
    const double openLength = rig.getClipLength(L"Open");
    ASSERT_GT(openLength, 0.1);
    clock.at(1.0);
    rig.playAnimation(L"Idle");
    resting.playAnimation(L"Idle");
    clock.at(2.0);
    rig.blendToAnimationOnce(L"Open", L"Idle", 0.05);
    opening.playAnimation(L"Open");
    settled.playAnimation(L"Idle");
    EXPECT_EQ(played.getCurrentAnimationName(), L"Idle");
    auto at = [&](double t) {
        clock.at(t);
        for (AnimatedModel* m : {&played, &resting, &opening, &settled})
            m->update();
    };
    at(2.0);
    EXPECT_LT(poseDifference(played, resting), 1e-4f) << "the blend starts from the resting pose";
    ASSERT_GT(poseDifference(opening, resting), 0.05f) << "the two clips differ";
    at(2.025);
    EXPECT_GT(poseDifference(played, resting), 1e-3f);
    EXPECT_GT(poseDifference(played, opening), 1e-3f) << "half way in";
    at(2.08);
    EXPECT_LT(poseDifference(played, opening), 1e-4f) << "the clip itself once blended in";
    at(2.0 + openLength + 0.2);
    EXPECT_LT(poseDifference(played, settled), 1e-4f) << "back in the resting clip, on its own clock";
    EXPECT_EQ(log.count(L"has no animation named"), 0);
}
