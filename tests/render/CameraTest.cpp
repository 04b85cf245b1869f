/*
 * Checks the frustum planes and the cameras with numbers worked out by hand. The camera tests
 * share a fixture that installs a hand-driven timer in EngineGlobals, so a test first advances the
 * clock with frame(), then calls update() and reads the camera's fields. The player-following
 * cameras take their position and look from a FakePlayer instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "core/EngineGlobals.h"
#include "core/Timer.h"
#include "render/BaseCamera.h"
#include "render/FirstPersonCamera.h"
#include "render/FreeCamera.h"
#include "render/Frustum.h"
#include "render/ICameraTarget.h"
#include "render/ThirdPersonCamera.h"

namespace {

// A timer whose frame time the test sets.
struct FakeClock {
    int64_t ticks = 0;
    // At 1000 ticks a second one tick is a millisecond. The lambda holds this object's address, so
    // a FakeClock must not be copied or moved.
    Timer timer{[this] { return ticks; }, 1000};
    void frame(int64_t ms) {
        ticks += ms;
        timer.tick();
    }
};

struct FakePlayer : ICameraTarget {
    // Three different coordinates, so that mixed-up axes would show.
    glm::dvec3 position{10.0, 20.0, 30.0};
    float eye = 1.6f, lookPitch = 0.0f, lookYaw = 0.0f;
    glm::dvec3 getPosition() const override { return position; }
    float getEyeHeight() const override { return eye; }
    float getLookPitch() const override { return lookPitch; }
    float getLookYaw() const override { return lookYaw; }
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.timer.start();
        EngineGlobals::getInstance()->timer = &clock.timer;
    }
    // The globals outlive the fixture, and the clock dies with it; without this they would keep a
    // dangling pointer.
    void TearDown() override { EngineGlobals::getInstance()->timer = nullptr; }
    FakeClock clock;
};

}  // namespace

TEST(FrustumTest, IdentityPlanesAndSpheres) {
    Frustum f;
    f.setFromMatrix(glm::mat4(1.0f));
    // In pairs along x, y and z, with the normals pointing inwards: {1, 0, 0, 1} reads x + 1,
    // which is positive inside the cube from -1 to 1.
    const glm::vec4 expected[6] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                   {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(f.planes[i][c], expected[i][c]) << "plane " << i;
    // Against the plane 1 - x the centre lies at -0.6, further out than the radius 0.5. At 1.4 it
    // lies at -0.4, so the sphere reaches in.
    EXPECT_FALSE(f.intersectsSphere({1.6f, 0, 0}, 0.5f));
    EXPECT_TRUE(f.intersectsSphere({1.4f, 0, 0}, 0.5f));
    // Touching a plane from outside exactly is outside.
    EXPECT_FALSE(f.intersectsSphere({0, -1.5f, 0}, 0.5f));
    EXPECT_TRUE(f.intersectsSphere({0, 0, 0}, 0.0f));
}

// The identity matrix gives unit normals by itself, so only a projection like this one shows the
// scaling. Without it the plane distances could not be compared with a sphere's radius.
TEST(FrustumTest, PlanesAreNormalisedForAPerspective) {
    Frustum f;
    f.setFromMatrix(glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 100.0f));
    for (const glm::vec4& p : f.planes)
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-5f);
    EXPECT_TRUE(f.intersectsSphere({0, 0, -50}, 1.0f));
    EXPECT_FALSE(f.intersectsSphere({0, 0, 5}, 1.0f)) << "behind the camera";
    EXPECT_FALSE(f.intersectsSphere({0, 0, -200}, 1.0f)) << "beyond the far plane";
}

TEST_F(CameraTest, SetYawWrapsIntoOneTurn) {
    // -0.5 + 2 pi = 5.78319 and 7 - 2 pi = 0.71681, while 1.0 is already in range. The changed
    // flag is raised in all three cases.
    for (auto [in, out] : {std::pair{-0.5f, 5.7831855f}, std::pair{7.0f, 0.7168145f}, std::pair{1.0f, 1.0f}}) {
        BaseCamera c;
        c.setYaw(in);
        EXPECT_NEAR(c.yaw, out, 1e-6f) << in;
        EXPECT_TRUE(c.changed);
    }
}

TEST_F(CameraTest, MouseLookClampsPitchAndWrapsYaw) {
    BaseCamera c;
    c.mouseLook(0.0f, 200.0f);  // 0.01 x 200 = 2 rad, above pi/2
    // The limit lies 0.001 short of pi/2, so the view never gets to point straight up or down.
    EXPECT_FLOAT_EQ(c.pitch, 1.5697963f);
    EXPECT_TRUE(c.changed);
    // Minus 4 rad, enough to pass the lower limit even from the upper one: 1.57 - 4 = -2.43.
    c.mouseLook(0.0f, -400.0f);
    EXPECT_FLOAT_EQ(c.pitch, -1.5697963f);
    // A fresh camera, because the clamped looks have already set the changed flag on the first
    // one.
    BaseCamera d;
    d.mouseLook(-10.0f, 0.0f);  // yaw -0.1 wraps once
    EXPECT_NEAR(d.yaw, 6.1831855f, 1e-6f);
    EXPECT_FALSE(d.changed) << "an unclamped look raises nothing";
}

TEST_F(CameraTest, AxesAndViewAtRest) {
    BaseCamera c;
    clock.frame(100);
    c.update();
    // Exact comparison works here because the sine and cosine of 0 are exactly 0 and 1.
    EXPECT_EQ(c.forward, glm::vec3(0, 0, -1));
    EXPECT_EQ(c.right, glm::vec3(1, 0, 0));
    EXPECT_EQ(c.up, glm::vec3(0, 1, 0));
    EXPECT_EQ(c.viewMatrix, glm::mat4(1.0f));
    // A quarter turn to the right looks along +x.
    c.setYaw(1.5707964f);
    // The axes are read only after an update, which works them out from the new yaw.
    c.update();
    EXPECT_NEAR(c.forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.forward.z, 0.0f, 1e-6f);
}

TEST_F(CameraTest, VelocityPointsAgainstMotionAndSurvivesZeroFrameTime) {
    BaseCamera c;
    c.position = {0, 0, 0};
    clock.frame(100);
    c.update();
    EXPECT_EQ(c.velocity, glm::vec3(0.0f)) << "did not move";
    c.position.x += 1.0;
    clock.frame(100);
    c.update();
    // Old position minus new, over the frame time: (0 - 1) / 0.1 = -10.
    EXPECT_NEAR(c.velocity.x, -10.0f, 1e-4f);
    EXPECT_EQ(c.velocity.y, 0.0f);
    EXPECT_EQ(c.velocity.z, 0.0f);
    // Frame time 0 (time scale 0): the previous velocity stays, never inf or NaN.
    c.position.x += 1.0;
    // The clock still moves on by 100 ms, but scaled by 0 the frame lasts no time, and dividing by
    // it would give infinity.
    clock.timer.timeScale = 0.0f;
    clock.frame(100);
    c.update();
    EXPECT_NEAR(c.velocity.x, -10.0f, 1e-4f);
    clock.timer.timeScale = 1.0f;
    // The other way to a frame time of 0: normal scale, but no ticks passed.
    clock.frame(0);
    c.position.x += 1.0;
    c.update();
    EXPECT_TRUE(std::isfinite(c.velocity.x));
}

TEST_F(CameraTest, FirstAndThirdPersonFollowThePlayer) {
    FakePlayer player;
    // Just above the pitch limit, so the camera has to clamp what it takes from the player.
    player.lookPitch = 1.6f;
    FirstPersonCamera first(&player);
    clock.frame(16);
    first.update();
    EXPECT_FLOAT_EQ(first.pitch, 1.5697963f);
    // The eye height is a float, and 1.6f widened to double is not 1.6, so the expected value has
    // to widen it in the same way.
    EXPECT_DOUBLE_EQ(first.position.y, 20.0 + double(1.6f));

    player.lookPitch = 0.0f;
    ThirdPersonCamera third(&player);
    EXPECT_EQ(third.distance, 8.0);
    third.update();  // the first update has no forward vector yet
    // The camera is placed by the forward vector of the update before, so only the second one puts
    // it behind the player.
    third.update();
    EXPECT_NEAR(third.position.x, 10.0, 1e-6);
    EXPECT_NEAR(third.position.z, 30.0 + 8.0, 1e-5) << "8 units behind, against the view along -z";
    // One and a half eye heights above the player's position: 20 + 1.5 * 1.6 = 22.4.
    EXPECT_NEAR(third.position.y, 20.0 + 1.5 * double(1.6f), 1e-6);
}

TEST_F(CameraTest, FreeCameraFliesAtSpeedAlongTheNormalisedSum) {
    FreeCamera c;
    // Taken from the camera, so the test does not depend on where a new one starts.
    const glm::dvec3 start = c.position;
    clock.frame(100);
    c.update();
    EXPECT_EQ(c.position, start) << "no key held";
    c.moveForward(true);
    c.strafeRight(true);
    c.moveUp(false);
    clock.frame(100);
    c.update();
    // At 25 units a second, 0.1 s covers 2.5 units along the diagonal, about 1.77 on each axis.
    // Without normalising, each axis would get the full 2.5.
    const double step = 25.0 * 0.1 / std::sqrt(2.0);
    EXPECT_NEAR(c.position.x, start.x + step, 1e-5);
    EXPECT_NEAR(c.position.z, start.z - step, 1e-5);
    // Back at zero after the update, so the sum of directions does not grow from frame to frame.
    EXPECT_EQ(c.moveVelocity, glm::vec3(0.0f));
}
