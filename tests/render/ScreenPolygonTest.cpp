#include <gtest/gtest.h>

#include "render/ScreenPolygon.h"

namespace {

struct Line {
    const char* name;
    float a, b, c;
    float insideArea;  // of the square's 4
    int insideCorners, outsideCorners;
};

class ScreenPolygonSplit : public ::testing::TestWithParam<Line> {};

// Each side holds its corners only, the two fill the square between them
// and meet on the line.
TEST_P(ScreenPolygonSplit, TheSidesFillTheSquareBetweenThem) {
    const Line& line = GetParam();
    ScreenPolygon inside, outside;
    ScreenPolygon::split(line.a, line.b, line.c, inside, outside);
    EXPECT_EQ(inside.count, line.insideCorners);
    EXPECT_EQ(outside.count, line.outsideCorners);
    EXPECT_NEAR(inside.area(), line.insideArea, 1e-5f);
    EXPECT_NEAR(inside.area() + outside.area(), 4.0f, 1e-5f);
    for (int i = 0; i < inside.count; ++i)
        EXPECT_GE(line.a * inside.corners[i].x + line.b * inside.corners[i].y + line.c, -1e-6f) << i;
    for (int i = 0; i < outside.count; ++i)
        EXPECT_LE(line.a * outside.corners[i].x + line.b * outside.corners[i].y + line.c, 1e-6f) << i;
    EXPECT_EQ(inside.listVertexCount(), inside.count >= 3 ? (inside.count - 2) * 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScreenPolygonSplit,
    ::testing::Values(Line{"everything", 0, 0, 1, 4.0f, 4, 0}, Line{"nothing", 0, 0, -1, 0.0f, 0, 4},
                      Line{"upperHalf", 0, 1, 0, 2.0f, 4, 4}, Line{"tiltedAcross", 0.3f, 1, 0.2f, 2.4f, 4, 4},
                      Line{"oneCornerCut", 1, 1, 1.5f, 3.875f, 5, 3}, Line{"onlyOneCorner", -1, -1, -1.5f, 0.125f, 3, 5},
                      Line{"throughTwoCorners", 1, -1, 0, 2.0f, 3, 3}, Line{"alongAnEdge", 0, 1, -1, 0.0f, 0, 4}),
    [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });

// A corner the line passes through is a corner of both sides, the same
// point: the pixels along the line are drawn once.
TEST(ScreenPolygon, TheSidesShareTheirCornersOnTheLine) {
    ScreenPolygon inside, outside;
    ScreenPolygon::split(0.5f, 1, -0.1f, inside, outside);
    int shared = 0;
    for (int i = 0; i < inside.count; ++i)
        for (int j = 0; j < outside.count; ++j)
            shared += inside.corners[i] == outside.corners[j];
    EXPECT_EQ(shared, 2);
}

}
