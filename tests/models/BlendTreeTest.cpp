/*
 * Checks how blend nodes share out bone weights, change state over time and combine clips into a
 * pose, using a three-bone fake mesh and a clock moved by hand. Trees are either parsed from
 * data-file text or wired node by node. The state tests write to the tree's inputs or stateValues,
 * move the clock, advance a node and then read its weights or state. The pose tests call
 * evaluatePose, which fills local transforms and skinning matrices. The clock has to move before a
 * node is advanced, because its time is what the node is given.
 */
#include "BlendFixtures.h"
#include "models/BlendByBoneControl.h"
#include "models/BlendByBoneMask.h"
#include "models/BlendByDirection.h"
#include "models/BlendByFall.h"
#include "models/BlendByState.h"
#include "models/BlendLeaf.h"
#include "models/BlendSlot.h"
#include "models/BlendTree.h"
#include "support/LogCapture.h"
#include "core/StringUtils.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {
// The share of a node's weight for a bone, after normalisation.
float weightOf(BlendTree& tree, BlendNode* root, BlendNode* node, size_t bone, float time) {
    // Sized for the three bones of FakeMesh, so bone must be 0, 1 or 2.
    BlendWeights w(3);
    // The root starts with a full share of 1 and passes parts of it down, so a node's raw entry
    // depends on the path that reached it.
    root->collectWeights(time, w, bone, 1.0f);
    float sum = 0, mine = 0;
    // The sum runs over the entries of all nodes, but mine keeps just the last entry found for the
    // node asked about.
    for (auto& e : w.entries) {
        sum += e.bones[bone];
        if (e.node == node)
            mine = e.bones[bone];
    }
    // With no weight at all the share is 0 instead of the NaN that 0 / 0 would give.
    return sum > 0 ? mine / sum : 0;
}
}  // namespace

TEST(BlendTreeLoad, MessagesForBadRootsChildrenAndDuplicates) {
    LogCapture log;
    // Declared before the tree, so it is destroyed after it and the published timer outlives the
    // nodes.
    TestClock clock;
    FakeMesh mesh;
    mesh.addClip(L"Idle", 1.0f, 1.0f);
    DataFile file;
    // The order of the nodes matters here: "slot" names "idle" before that leaf is read, so the
    // lookup fails, although the same name would resolve further down.
    DataBlock& block = parseBlock(file, R"(BlendTree
{
	root = "missing"
	Nodes
	{
		BlendSlot
		{
			name = "slot"
			Children
			{
				0 = "idle"
			}
		}
		BlendLeaf
		{
			name = "idle"
			animation = "Idle"
		}
		BlendLeaf
		{
			name = "idle"
			animation = "Nope"
		}
		Wobble
		{
			name = "w"
		}
		BlendSlot
		{
			name = "self"
			Children
			{
				0 = "self"
				x = "idle"
			}
		}
	}
}
)");
    BlendTree tree(&mesh);
    tree.load(block);
    EXPECT_TRUE(log.contains(L"Error parsing BlendNode 'slot', bad child name 'idle'"));  // defined later
    EXPECT_TRUE(log.contains(L"Attempting to add duplicate BlendNode idle to BlendTree."));
    EXPECT_TRUE(log.contains(L"Error parsing BlendNode 'idle'."));
    EXPECT_TRUE(log.contains(L"Bad BlendNode type specified: 'Wobble'."));
    EXPECT_TRUE(log.contains(L"bad child name 'self'"));  // a node cannot be its own child
    EXPECT_TRUE(log.contains(L"bad child index x."));
    EXPECT_TRUE(log.contains(L"Bad BlendTree root node specified 'missing'."));
    // The failed root lookup leaves root null but keeps the nodes that did parse, which is why
    // getNode still works below.
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(static_cast<BlendLeaf*>(tree.getNode(L"idle"))->animation, nullptr);  // the second one

    // No root: the skinning matrices stay as they were.
    std::vector<BoneTransform> local(3);
    // Filled with 2 on the diagonal so that untouched matrices can be told from identity or zero
    // ones.
    std::vector<glm::mat4> skinning(3, glm::mat4(2.0f));
    tree.evaluatePose(0.0f, &mesh.skeleton, local, skinning);
    EXPECT_EQ(skinning[0], glm::mat4(2.0f));
}

TEST(BlendTreePose, LeafSamplingComposesDownTheSkeleton) {
    TestClock clock;
    FakeMesh mesh;
    mesh.addClip(L"Walk", 2.0f, 2.0f);
    DataFile file;
    DataBlock& block = parseBlock(file, R"(BlendTree
{
	root = "walk"
	Nodes
	{
		BlendLeaf
		{
			name = "walk"
			animation = "Walk"
			loop = 0
			start_offset = "0.5"
		}
	}
}
)");
    BlendTree tree(&mesh);
    tree.load(block);
    // Needed before posing: without a root, evaluatePose would leave the arrays as they are and
    // the checks below would fail for a misleading reason.
    ASSERT_NE(tree.root, nullptr);
    std::vector<BoneTransform> local(3);
    std::vector<glm::mat4> skinning(3);
    clock.at(0.5);  // half a second in plus the offset: one unit per bone
    tree.evaluatePose(clock.now(), &mesh.skeleton, local, skinning);
    EXPECT_NEAR(local[0].translation.x, 1.0f, 1e-5f);
    // evaluatePose leaves composed transforms in local, not the sampled ones: 1 + 1 + 1 = 3 for
    // the arm.
    EXPECT_NEAR(local[2].translation.x, 3.0f, 1e-5f);  // root + spine + arm
    // glm matrices are indexed by column first, so [3][0] is the x translation.
    EXPECT_NEAR(skinning[2][3][0], 3.0f, 1e-5f);
    clock.at(10.0);  // not looping: holds the last frame
    tree.evaluatePose(clock.now(), &mesh.skeleton, local, skinning);
    EXPECT_NEAR(local[0].translation.x, 2.0f, 1e-5f);
}

TEST(BlendSlotPlayback, PlayOnceRampsAndHandsBack) {
    TestClock clock;
    FakeMesh mesh;
    // The mesh owns the clip through a unique_ptr, so this reference stays valid when "Idle" is
    // added. Adding another clip named "Swing" would destroy it.
    Animation& swing = mesh.addClip(L"Swing", 1.0f, 1.0f);
    mesh.addClip(L"Idle", 1.0f, 0.0f);
    BlendTree tree(&mesh);
    BlendLeaf* idle = tree.createLeaf(L"idle");
    idle->animation = mesh.getAnimation(L"Idle");
    // createNode takes the kind as a number and returns a base pointer, so the number and the cast
    // must agree. Kind 1 is a slot.
    auto* slot = static_cast<BlendSlot*>(tree.createNode(1, L"slot"));
    slot->children[0] = idle;
    // Never started: the input drives.
    slot->animation = &swing;
    // Setting the animation field directly starts nothing, so the slot's share stays 0 until
    // playOnce or setAnimation is called.
    EXPECT_FLOAT_EQ(weightOf(tree, slot, slot, 0, 0.3f), 0.0f);
    slot->animation = nullptr;

    // The start time comes from the clock, still at 0, so the times in the table are also seconds
    // into the clip.
    slot->playOnce(&swing, 0.1f, 0.1f);
    // With a one-second clip and 0.1 s blends, 0.05 is half way up (0.05 / 0.1) and 0.95 is half
    // way down (0.05 left of 0.1). At 1.2 the pass is over and the input has the full weight.
    struct Case {
        float t, share;
    } cases[] = {{0.05f, 0.5f}, {0.1f, 1.0f}, {0.5f, 1.0f}, {0.95f, 0.5f}, {1.2f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(weightOf(tree, slot, slot, 1, c.t), c.share, 1e-4f) << c.t;
    clock.at(1.2);
    // collectWeights only fades the slot out; it takes an advance beyond the end to clear the
    // animation.
    slot->advance(clock.now());
    EXPECT_EQ(slot->animation, nullptr);  // dropped after its pass

    // Zero blend times switch at once, never NaN.
    slot->playOnce(&swing, 0.0f, 0.0f);
    // The clock stands at 1.2, so this pass runs until 2.2 and the last time tested lies just
    // inside it.
    for (float t : {1.2f, 1.5f, 2.19f}) {
        float s = weightOf(tree, slot, slot, 0, t);
        EXPECT_FALSE(std::isnan(s));
        EXPECT_FLOAT_EQ(s, 1.0f);
    }
    // setAnimation with 0.3 s blend-in: rises, then holds.
    slot->stop();
    slot->setAnimation(&swing, 0.3f);
    EXPECT_NEAR(weightOf(tree, slot, slot, 0, 1.2f + 0.15f), 0.5f, 1e-4f);
    // Five seconds is far beyond the one-second clip, yet the slot keeps its full share: unlike
    // playOnce, setAnimation does not hand back to the input after a pass.
    EXPECT_NEAR(weightOf(tree, slot, slot, 0, 1.2f + 5.0f), 1.0f, 1e-4f);
}

TEST(BlendSlotPlayback, TimedCallbacksFireOnceAndRemoval) {
    LogCapture log;
    TestClock clock;
    FakeMesh mesh;
    Animation& swing = mesh.addClip(L"Swing", 1.0f, 1.0f);
    BlendSlot slot(L"slot");
    int early = 0, late = 0, done = 0;
    // The comma operator counts the call first and then returns the value after it. The two timed
    // callbacks return different values, and both are expected to run once.
    slot.addAnimationCallback(0.2f, [&](BlendSlot&, Animation*) { return ++early, false; });
    slot.addAnimationCallback(0.8f, [&](BlendSlot&, Animation*) { return ++late, true; });
    // A time of 0 is refused with the logged error, while 0.2 and 0.8 are accepted.
    slot.addAnimationCallback(0.0f, [&](BlendSlot&, Animation*) { return false; });
    slot.setOnCompleteCallback([&](BlendSlot&, Animation*) { return ++done, false; });
    EXPECT_TRUE(log.contains(L"Error setting an animation callback at time 0.000000."));
    // Called after the callbacks are added, so starting a clip must not drop them.
    slot.setAnimation(&swing, 0.0f);
    for (int frame = 1; frame <= 150; ++frame) {  // 2.5 passes at 60 fps
        clock.at(frame / 60.0);
        slot.advance(clock.now());
    }
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
    EXPECT_EQ(done, 1);
}

TEST(BlendTreeCopy, CopiesKindsAndThrowsForOneItCannotMake) {
    TestClock clock;
    FakeMesh mesh;
    BlendTree source(&mesh);
    source.addNode(new BlendByFall(L"fall"));
    BlendTree copy(source, &mesh);
    // The copy rebuilds nodes from their kind number, so a fall node must come back as kind 6.
    EXPECT_EQ(copy.getNode(L"fall")->getKind(), 6);
    // A node of kind 7 (no type name) cannot be re-created as itself.
    struct Stranger : BlendNode {
        using BlendNode::BlendNode;
        void collectWeights(float, BlendWeights&, size_t, float) override {}
    };
    source.addNode(new Stranger(L"x"));
    EXPECT_THROW(BlendTree again(source, &mesh), InvalidCloneException);
}

TEST(BlendByStateAdvance, HalfSecondTransitionTakesAboutThirtyFrames) {
    TestClock clock;
    FakeMesh mesh;
    BlendTree tree(&mesh);
    auto* state = static_cast<BlendByState*>(tree.createNode(0, L"state"));
    state->stateName = L"PlayerState";
    state->transitionTime = 0.5f;
    state->setChild(0, tree.createLeaf(L"a"));
    state->setChild(1, tree.createLeaf(L"b"));
    // The node looks up its target under its stateName, so this key must match the name set above.
    tree.stateValues[L"PlayerState"] = 1;
    int frames = 0;
    // The limit of 120 frames ends the loop if the blend stalls. Otherwise 0.5 s at 60 frames a
    // second gives about 30 steps, with half the weight moved by frame 15.
    for (int f = 1; f <= 120 && state->weights[1] < 1.0f; ++f, ++frames) {
        clock.at(f / 60.0);
        state->advance(clock.now());
        EXPECT_NEAR(state->weights[0] + state->weights[1], 1.0f, 1e-5f);
        if (f == 15)
            EXPECT_NEAR(state->weights[1], 0.5f, 0.02f);  // still blending, not settled at once
    }
    EXPECT_NEAR(frames, 30, 2);
    // Equal to the current state, or out of range: nothing happens.
    tree.stateValues[L"PlayerState"] = 7;
    // State 7 has no child behind it, as the node has two, so the current state stays 1.
    state->advance(clock.now());
    EXPECT_EQ(state->currentState, 1);
    // A zero sum renormalises to equal weights, not NaN.
    state->weights = {0.0f, 0.0f};
    // stateValues still holds the out-of-range 7, so the change to state 0 has to be requested
    // directly.
    state->setState(0, 1.0f);
    clock.at(3.0);
    state->activeBlendTime = 10.0f;
    state->advance(clock.now());
    EXPECT_FALSE(std::isnan(state->weights[0]));
}

TEST(BlendByDirectionAdvance, WeightsSettleOnTheMovementDirection) {
    TestClock clock;
    FakeMesh mesh;
    BlendTree tree(&mesh);
    auto* dir = static_cast<BlendByDirection*>(tree.createNode(4, L"dir"));
    struct Case {
        glm::vec3 move;
        int expected;
    } cases[] = {
        {{0, 0, 0}, BlendByDirection::kIdle},
        {{0, 0, 1}, BlendByDirection::kForward},
        {{0.70710677f, 0, 0.70710677f}, BlendByDirection::kForwardLeft},
        {{1, 0, 0}, BlendByDirection::kLeft},
        {{0, 0, -1}, BlendByDirection::kBackward},
    };
    // Time runs on across the cases, so the clock does not go back and each direction starts from
    // the weights the previous one settled on.
    double t = 0;
    for (const Case& c : cases) {
        tree.inputs.facing = {0, 0, 1};
        tree.inputs.moveDirection = c.move;
        // Ten seconds of frames let the smoothing settle to within the 1e-3 tolerance.
        for (int f = 0; f < 600; ++f) {
            t += 1.0 / 60.0;
            clock.at(t);
            dir->advance(clock.now());
        }
        for (int i = 0; i < BlendByDirection::kCount; ++i)
            EXPECT_NEAR(dir->weights[i], i == c.expected ? 1.0f : 0.0f, 1e-3f)
                << BlendByDirection::kNames[i] << " for " << BlendByDirection::kNames[c.expected];
    }
}

TEST(BlendByFallAdvance, JumpRisesLoopsAndLands) {
    TestClock clock;
    FakeMesh mesh;
    BlendTree tree(&mesh);
    auto* fall = static_cast<BlendByFall*>(tree.createNode(6, L"fall"));
    for (size_t i = 0; i < 4; ++i)
        fall->setChild(i, tree.createLeaf(L"s" + std::to_wstring(i)));
    // Each call builds on the state and times left by the one before, so the steps cannot be
    // reordered.
    auto step = [&](double t, bool ground, float up) {
        tree.inputs.onGround = ground;
        tree.inputs.moveDirection = {0, up, 0};
        clock.at(t);
        fall->advance(clock.now());
        return fall->currentState;
    };
    EXPECT_EQ(step(0.1, true, 0), BlendByFall::kGround);
    // Leaving the ground while moving up counts as a jump. The Up period is measured from here:
    // 0.9 is 0.7 s later and still inside it, 1.2 is 1.0 s later and past it.
    EXPECT_EQ(step(0.2, false, 1), BlendByFall::kUp);
    EXPECT_EQ(step(0.9, false, 0), BlendByFall::kUp);  // within 0.8666667 s of leaving
    EXPECT_EQ(step(1.2, false, 0), BlendByFall::kLoop);
    EXPECT_EQ(step(1.3, true, 0), BlendByFall::kGround);
    // The blend time depends on the change made: 0.3 s for landing, 0.2 s for going from the
    // ground into Loop.
    EXPECT_FLOAT_EQ(fall->activeBlendTime, 0.3f);
    // Walking off a ledge: straight to Loop.
    EXPECT_EQ(step(2.0, false, 0), BlendByFall::kLoop);
    EXPECT_FLOAT_EQ(fall->activeBlendTime, 0.2f);
}

TEST(BlendBoneNodes, MaskSplitsAndControlOverridesHalfway) {
    TestClock clock;
    FakeMesh mesh;
    mesh.addClip(L"A", 1.0f, 0.0f);
    mesh.addClip(L"B", 1.0f, 4.0f);
    DataFile file;
    // Children are listed before the nodes that use them, since names resolve in reading order.
    DataBlock& block = parseBlock(file, R"(BlendTree
{
	root = "control"
	Nodes
	{
		BlendLeaf
		{
			name = "a"
			animation = "A"
		}
		BlendLeaf
		{
			name = "b"
			animation = "B"
			loop = 0
		}
		BlendByBoneMask
		{
			name = "mask"
			Children
			{
				0 = "a"
				1 = "b"
			}
			Mask
			{
				spine = 0.5
				arm
				ghost
			}
		}
		BlendByBoneControl
		{
			name = "control"
			translation = <10, 0, 0>
			Children
			{
				0 = "mask"
			}
			Bones
			{
				root
			}
		}
	}
}
)");
    BlendTree tree(&mesh);
    tree.load(block);
    auto* mask = static_cast<BlendByBoneMask*>(tree.getNode(L"mask"));
    // A mask weight is the share of child 1. The unlisted root gets 0, spine its given 0.5, arm
    // without a value gets 1, and "ghost", which is no bone, is ignored.
    EXPECT_EQ(mask->maskWeights, (std::vector<float>{0, 0.5f, 1}));
    BlendNode* a = tree.getNode(L"a");
    EXPECT_FLOAT_EQ(weightOf(tree, mask, a, 1, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(weightOf(tree, mask, a, 2, 0.0f), 0.0f);
    BlendNode* control = tree.getNode(L"control");
    ASSERT_EQ(tree.root, control);
    // The control node takes half the weight on its listed bone, and its input keeps the other
    // half.
    EXPECT_FLOAT_EQ(weightOf(tree, control, control, 0, 0.0f), 0.5f);
    std::vector<BoneTransform> local(3);
    std::vector<glm::mat4> skinning(3);
    clock.at(5.0);  // "b" holds its last frame at x = 4
    tree.evaluatePose(clock.now(), &mesh.skeleton, local, skinning);
    EXPECT_NEAR(local[0].translation.x, 5.0f, 1e-4f);  // halfway between 10 and A's 0
    // spine: A (0) and B (4) at half each = 2, plus root's 5.
    EXPECT_NEAR(local[1].translation.x, 7.0f, 1e-4f);

    BlendTree copy(tree, &mesh);
    // Compares with the copy's own mask, so a link still pointing into the source tree would fail.
    EXPECT_EQ(copy.root->children[0], copy.getNode(L"mask"));  // the copy keeps its input
}

// Slots over a shared input (an upper-body slot over the full-body one, both
// under a mask) reach it along two paths; it must still smooth at one step a
// frame, as a lone direction node does.
TEST(BlendTreeAdvance, ANodeReachedTwiceAdvancesOncePerFrame) {
    TestClock clock;
    FakeMesh mesh;
    BlendTree tree(&mesh);
    auto* dir = static_cast<BlendByDirection*>(tree.createNode(4, L"dir"));
    auto* full = tree.createNode(1, L"full");
    auto* upper = tree.createNode(1, L"upper");
    // The mask reaches "full" directly and again through "upper", so a plain walk would advance
    // the direction node twice.
    auto* mask = tree.createNode(3, L"mask");
    full->children[0] = dir;
    upper->children[0] = full;
    mask->children[0] = full;
    mask->children[1] = upper;
    BlendTree loneTree(&mesh);
    auto* lone = static_cast<BlendByDirection*>(loneTree.createNode(4, L"lone"));
    for (BlendTree* t : {&tree, &loneTree})
        t->inputs.moveDirection = {0, 0, 1};
    for (int f = 1; f <= 5; ++f) {
        clock.at(f / 60.0);
        mask->advanceOnce(clock.now());
        mask->advanceOnce(clock.now());  // a second update in the same frame changes nothing
        lone->advance(clock.now());
        EXPECT_NEAR(dir->smoothedDirection.z, lone->smoothedDirection.z, 1e-6f) << "frame " << f;
    }
    EXPECT_GT(dir->smoothedDirection.z, 0.0f);
    // After five frames the smoothing must still be under way. Had it settled, both nodes would
    // agree even if one had taken extra steps.
    EXPECT_LT(dir->smoothedDirection.z, 0.9f);
}
