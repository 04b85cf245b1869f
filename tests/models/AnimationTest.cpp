#include "models/Animation.h"
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace {
// Bone 0: keys at 0, 1, 2 s moving along x; bone 1: no keys; bone 2: only one key.
void fillThreeKeys(Animation& clip) {
    clip.setChannelCount(4);
    AnimationChannel& c = clip.ensureChannel(0);
    for (int i = 0; i < 3; ++i) {
        AnimationKeyframe k;
        k.translation = {float(i * 10), 0, 0};
        k.time = float(i);
        c.keys.push_back(k);
    }
    clip.ensureChannel(2).keys.push_back(c.keys[2]);
    clip.setReferenceChannel(0);
    clip.setKeyCount(3);
    clip.setDuration(2.0);
}
}  // namespace

TEST(AnimationSample, KeyTimesEndsAndEmptySlots) {
    Animation clip;
    fillThreeKeys(clip);
    struct Case {
        float time;
        int segment;
        float x;
    } cases[] = {
        {0.5f, 0, 5.0f},  {1.0f, 0, 10.0f},  // on key 1: the earlier segment at t = 1
        {1.5f, 1, 15.0f}, {-1.0f, 0, 0.0f},  // before the first key: key 0
        {5.0f, 0, 10.0f},                    // past the last key: key 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clip.findKeySegment(c.time), c.segment) << c.time;
        EXPECT_FLOAT_EQ(clip.sample(c.time, 0).translation.x, c.x) << c.time;
    }
    EXPECT_EQ(clip.findKeySegment(std::nanf("")), 0);
    EXPECT_EQ(clip.sample(0.5f, 1).translation, glm::vec3(0.0f));
    EXPECT_EQ(clip.sample(0.5f, 99).scale, glm::vec3(1.0f));
    // A channel shorter than the reference holds its last key, never reading past it.
    EXPECT_FLOAT_EQ(clip.sample(1.5f, 2).translation.x, 20.0f);
}

TEST(AnimationSample, SingleKeyAndEmptyClips) {
    Animation clip;
    fillThreeKeys(clip);
    clip.setKeyCount(1);
    EXPECT_FLOAT_EQ(clip.sample(1.7f, 0).translation.x, 0.0f);
    clip.setKeyCount(0);
    EXPECT_EQ(clip.findKeySegment(1.0f), 0);
    EXPECT_FLOAT_EQ(clip.sample(1.7f, 0).translation.x, 0.0f);
    Animation empty;
    empty.setChannelCount(2);
    EXPECT_EQ(empty.sample(0.0f, 0).translation, glm::vec3(0.0f));
}

TEST(BoneTransforms, SlerpEndsNegativeDotAndNearEqual) {
    glm::quat a = glm::angleAxis(0.2f, glm::vec3(0, 1, 0));
    glm::quat b = -glm::angleAxis(1.2f, glm::vec3(0, 1, 0));  // same rotation, negative dot
    glm::quat atOne = slerpRotation(a, b, 1.0f);
    EXPECT_EQ(atOne.w, b.w);
    EXPECT_EQ(atOne.y, b.y);
    glm::quat half = slerpRotation(a, b, 0.5f);
    glm::quat expected = glm::angleAxis(0.7f, glm::vec3(0, 1, 0));
    EXPECT_NEAR(half.w, expected.w, 1e-5f);
    EXPECT_NEAR(half.y, expected.y, 1e-5f);
    glm::quat same = slerpRotation(a, a, 0.3f);  // linear weights, not normalised
    EXPECT_NEAR(same.w, a.w, 1e-6f);
}

TEST(BoneTransforms, BlendAtZeroAndComposition) {
    BoneTransform a{{2, 2, 2}, {1, 2, 3}, glm::angleAxis(0.5f, glm::vec3(1, 0, 0))};
    BoneTransform b{{1, 1, 1}, {0, 0, 0}, glm::quat(1, 0, 0, 0)};
    BoneTransform r = blendTransforms(a, b, 0.0f);
    EXPECT_EQ(r.rotation, a.rotation);
    EXPECT_EQ(r.translation, a.translation);
    EXPECT_EQ(r.scale, a.scale);

    // Parent turned 90 degrees about y and scaled 2: a child one unit along
    // x lands two units along -z.
    BoneTransform parent{{2, 2, 2}, {0, 1, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))};
    BoneTransform child{{1, 1, 1}, {1, 0, 0}, glm::quat(1, 0, 0, 0)};
    BoneTransform c = composeTransforms(child, parent);
    EXPECT_NEAR(c.translation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.translation.y, 1.0f, 1e-5f);
    EXPECT_NEAR(c.translation.z, -2.0f, 1e-5f);
    EXPECT_EQ(c.scale, glm::vec3(2.0f));
}

TEST(AnimationSanitize, EmptySlotsGetChannelsAndNaNsBecomeZero) {
    Animation clip;
    fillThreeKeys(clip);
    clip.ensureChannel(0).keys[1].rotation.x = std::nanf("");
    clip.sanitize();
    ASSERT_NE(clip.getChannel(1), nullptr);
    EXPECT_TRUE(clip.getChannel(1)->keys.empty());
    EXPECT_EQ(clip.getChannel(0)->keys[1].rotation.x, 0.0f);
}
