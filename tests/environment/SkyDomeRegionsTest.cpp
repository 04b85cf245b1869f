#include "environment/SkyDomeRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace {

constexpr uint32_t kWidth = 320, kHeight = 180;

glm::mat4 viewProjection(float yaw, float pitch) {
    const glm::mat4 view =
        glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0)) * glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 1, 0));
    return glm::perspective(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 353.0f) * view;
}

// The dome shader's direction at a pixel's centre, row 0 at the top of
// clip space, in its single precision.
glm::vec3 shaderDirection(const glm::mat4& inverse, uint32_t column, uint32_t row) {
    const glm::vec4 far = inverse * glm::vec4((column + 0.5f) / kWidth * 2.0f - 1.0f,
                                              1.0f - (row + 0.5f) / kHeight * 2.0f, 1.0f, 1.0f);
    return glm::normalize(glm::vec3(far) / far.w);
}

// Where the shader samples the moon's picture.
bool onMoon(const glm::vec3& dir, const glm::vec3& toMoon, float width) {
    const glm::vec3 side = glm::normalize(std::fabs(toMoon.y) < 0.99f ? glm::cross(glm::vec3(0, 1, 0), toMoon)
                                                                      : glm::vec3(1, 0, 0));
    const glm::vec3 up = glm::cross(toMoon, side);
    const glm::vec2 uv = glm::vec2(glm::dot(dir, side), -glm::dot(dir, up)) / width + 0.5f;
    return glm::dot(dir, toMoon) > 0 && uv.x >= 0 && uv.y >= 0 && uv.x <= 1 && uv.y <= 1;
}

glm::vec3 toward(float yaw, float pitch) {
    // The camera's forward direction for that yaw and pitch.
    return glm::normalize(glm::vec3(std::sin(yaw), -std::tan(pitch), -std::cos(yaw)));
}

// Every pixel that looks above the horizon lies in the rows given, and the
// rows end within a few of the last such pixel: a band on the wrong side of
// the screen or one that always covers it all fails.
TEST(SkyDomeRegionsTest, TheStarRowsHoldEveryPixelAboveTheHorizonAndLittleMore) {
    const struct {
        float yaw, pitch;
    } views[] = {{0.0f, 0.0f}, {2.4f, 0.05f}, {-0.8f, 0.3f}, {4.0f, -0.6f}, {1.0f, 0.9f}, {0.3f, -1.2f}, {5.0f, 1.3f}};
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << "yaw " << v.yaw << " pitch " << v.pitch);
        const glm::mat4 vp = viewProjection(v.yaw, v.pitch);
        const glm::mat4 inverse = glm::inverse(vp);
        int32_t lastAbove = -1;
        for (uint32_t row = 0; row < kHeight; ++row)
            for (uint32_t column = 0; column < kWidth; ++column)
                if (shaderDirection(inverse, column, row).y > 0.0f)
                    lastAbove = std::max(lastAbove, int32_t(row));
        const int32_t rows = SkyDomeRegions(vp, kWidth, kHeight).rowsAboveHorizon();
        EXPECT_GT(rows, lastAbove);
        EXPECT_LE(rows, lastAbove + 4);
    }
}

// Every pixel on the moon's square lies in its box, and the box hugs them
// (a few pixels of margin); a moon behind the camera or above a level view
// gives no box at all.
TEST(SkyDomeRegionsTest, TheMoonBoxHoldsEveryPixelOnTheMoonAndLittleMore) {
    const float width = 2.0f / 50.5f * 2.0f;
    const struct {
        const char* name;
        float yaw, pitch;            // the camera
        float moonYaw, moonPitch;    // the moon, as a camera looking at it would stand
        float discWidth;
    } cases[] = {
        {"in the middle", 0.6f, -0.4f, 0.6f, -0.4f, width},
        {"towards a corner", 0.0f, -0.2f, 0.45f, -0.45f, width},
        {"half off the left edge", 0.0f, 0.0f, -0.8f, 0.0f, width},
        {"high up, large", 2.0f, -1.0f, 2.1f, -1.1f, width * 4.0f},
        {"near the zenith", 1.0f, -1.25f, 1.0f, -1.35f, width},
        // Beyond 0.99 up the shader takes a fixed side axis.
        {"overhead", 1.0f, -1.4f, 1.0f, -1.48f, width},
        {"almost straight overhead", 0.3f, -1.45f, 0.3f, -1.5f, width},
        {"low in the east", -1.6f, 0.05f, -1.5f, -0.05f, width},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::mat4 vp = viewProjection(c.yaw, c.pitch);
        const glm::mat4 inverse = glm::inverse(vp);
        const glm::vec3 toMoon = toward(c.moonYaw, c.moonPitch);
        const SkyDomeRegions::Box box = SkyDomeRegions(vp, kWidth, kHeight).moonBox(toMoon, c.discWidth);
        int32_t x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
        for (uint32_t row = 0; row < kHeight; ++row)
            for (uint32_t column = 0; column < kWidth; ++column)
                if (onMoon(shaderDirection(inverse, column, row), toMoon, c.discWidth)) {
                    EXPECT_TRUE(int32_t(column) >= box.x0 && int32_t(column) < box.x1 && int32_t(row) >= box.y0 &&
                                int32_t(row) < box.y1)
                        << "pixel " << column << ", " << row;
                    x0 = std::min(x0, int32_t(column));
                    y0 = std::min(y0, int32_t(row));
                    x1 = std::max(x1, int32_t(column) + 1);
                    y1 = std::max(y1, int32_t(row) + 1);
                }
        ASSERT_LT(x0, x1) << "the case shows no moon";
        EXPECT_GE(box.x0, x0 - 4);
        EXPECT_GE(box.y0, y0 - 4);
        EXPECT_LE(box.x1, x1 + 4);
        EXPECT_LE(box.y1, y1 + 4);
    }
    const glm::mat4 vp = viewProjection(0.0f, 0.0f);
    EXPECT_TRUE(SkyDomeRegions(vp, kWidth, kHeight).moonBox(-toward(0.0f, 0.0f), width).empty());
    // A level view at midnight does not see the moon overhead.
    EXPECT_TRUE(SkyDomeRegions(vp, kWidth, kHeight).moonBox(glm::vec3(0.0f, 1.0f, 0.0f), width).empty());
}

}  // namespace
